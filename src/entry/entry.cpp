#include "entry/entry.h"

#include <cstdio>

#include "console/input.h"
#include "console/output.h"
#include "entry/options.h"
#include "platform/host.h"
#include "plot/surface.h"
#include "run/sequence.h"
#include "screen/animation_file.h"
#include "screen/chosen_display.h"
#include "screen/picture_file.h"

namespace zcurve {

namespace {

// Each frame of the animation is shown this long, in hundredths of a second
// (viewers slow down anything shorter); the finished picture stays longer.
constexpr int kFrameDelay = 2;
constexpr int kLastFrameDelay = 300;

// Saves the finished picture and the animation where the options ask; a
// file that cannot be written is told on standard error, and the run goes
// on to its stop, which then ends with kStatusNotSaved.
class PictureFiles final : public PlotObserver {
public:
    PictureFiles(const Options& options, const screen::FrameRecorder& recorder, ConsoleOutput& output)
        : options_(options), recorder_(recorder), output_(output) {}

    void plotDrawn(const GraphicsSurface& surface) override {
        Failure failure;
        if (options_.savePicture != nullptr &&
            !screen::writePalettePng(options_.savePicture, surface.pixels(), palette8(), failure)) {
            std::fprintf(stderr, "zcurve: cannot write the picture to %s: %s\n", options_.savePicture, failure.what());
            output_.setStopStatus(kStatusNotSaved);
        }
        if (options_.saveAnimation != nullptr &&
            !screen::writeAnimatedGif(options_.saveAnimation, recorder_, kFrameDelay, kLastFrameDelay, failure)) {
            std::fprintf(stderr, "zcurve: cannot write the animation to %s: %s\n", options_.saveAnimation,
                         failure.what());
            output_.setStopStatus(kStatusNotSaved);
        }
    }

private:
    const Options& options_;
    const screen::FrameRecorder& recorder_;
    ConsoleOutput& output_;
};

ProgramState state;  // the program's static state, zero at start

}  // namespace

int runProgram(int argc, char** argv) {
    // First of all: the help into a closed pipe is a failed write too, not
    // a kill by SIGPIPE.
    platform::prepareProcess();
    argv = platform::commandLineArguments(argc, argv);
    Options options;
    switch (parseOptions(argc, argv, options)) {
    case ParseOutcome::done: return 0;
    case ParseOutcome::unwritten: return 1;
    case ParseOutcome::invalid: return kStatusUsage;
    case ParseOutcome::run: break;
    }

    screen::ChosenDisplay chosen(options.display, palette8());
    screen::FrameRecorder recorder(chosen, palette8());
    // Frames are kept only when the animation is to be saved.
    screen::Display& display = options.saveAnimation != nullptr ? static_cast<screen::Display&>(recorder) : chosen;
    const std::unique_ptr<platform::Io> io = platform::makeHostIo();
    const std::unique_ptr<platform::Processes> processes = platform::makeHostProcesses();
    ConsoleOutput output(*io);
    // A fatal error report is written on the screen given back, as the end
    // of the process would give it a moment later: on the terminal display
    // it would land on the alternate screen and go with it.
    output.setBeforeFatalReport([&chosen] {
        if (chosen.showing()) chosen.close();
    });
    // The console's wait hears the display program itself, not the recorder.
    ConsoleInput input(*io, *processes, output, &chosen);
    GraphicsSurface surface(display);
    PictureFiles pictures(options, recorder, output);
    input.setUp();
    runSequence(state, output, input, surface, &pictures);
}

}  // namespace zcurve
