#include "entry/entry.h"

#include <cstdio>

#include "console/input.h"
#include "console/output.h"
#include "platform/animation_file.h"
#include "platform/chosen_display.h"
#include "platform/host.h"
#include "platform/picture_file.h"
#include "plot/surface.h"
#include "entry/options.h"
#include "run/sequence.h"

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
    PictureFiles(const Options& options, const platform::FrameRecorder& recorder, ConsoleOutput& output)
        : options_(options), recorder_(recorder), output_(output) {}

    void plotDrawn(const GraphicsSurface& surface) override {
        char why[256] = "";
        if (options_.savePicture != nullptr &&
            !platform::writePalettePng(options_.savePicture, surface.pixels(), palette8(), why, sizeof why)) {
            std::fprintf(stderr, "zcurve: cannot write the picture to %s: %s\n", options_.savePicture, why);
            output_.setStopStatus(kStatusNotSaved);
        }
        if (options_.saveAnimation != nullptr &&
            !platform::writeAnimatedGif(options_.saveAnimation, recorder_, kFrameDelay, kLastFrameDelay, why,
                                        sizeof why)) {
            std::fprintf(stderr, "zcurve: cannot write the animation to %s: %s\n", options_.saveAnimation, why);
            output_.setStopStatus(kStatusNotSaved);
        }
    }

private:
    const Options& options_;
    const platform::FrameRecorder& recorder_;
    ConsoleOutput& output_;
};

ProgramState state;  // the program's static state, zero at start

}  // namespace

int runProgram(int argc, char** argv) {
    Options options;
    switch (parseOptions(argc, argv, options)) {
    case ParseOutcome::done: return 0;
    case ParseOutcome::unwritten: return 1;
    case ParseOutcome::invalid: return kStatusUsage;
    case ParseOutcome::run: break;
    }

    platform::prepareProcess();
    platform::ChosenDisplay chosen(options.display, palette8());
    platform::FrameRecorder recorder(chosen);
    // Frames are kept only when the animation is to be saved.
    platform::Display& display = options.saveAnimation != nullptr ? static_cast<platform::Display&>(recorder) : chosen;
    // The console's wait hears the display program itself, not the recorder.
    const std::unique_ptr<platform::Io> io = platform::makeHostIo(&chosen);
    const std::unique_ptr<platform::Processes> processes = platform::makeHostProcesses();
    ConsoleOutput output(*io);
    ConsoleInput input(*io, *processes, output);
    GraphicsSurface surface(display);
    PictureFiles pictures(options, recorder, output);
    input.setUp();
    runSequence(state, output, input, surface, &pictures);
}

}  // namespace zcurve
