#include "run/entry.h"

#include <cstdio>

#include "console/console.h"
#include "platform/chosen_display.h"
#include "platform/picture_file.h"
#include "platform/posix.h"
#include "plot/surface.h"
#include "run/options.h"
#include "run/sequence.h"

namespace zcurve {

namespace {

// Saves the finished picture where the options ask; a file that cannot be
// written is told on standard error and the run goes on.
class PictureFiles final : public PlotObserver {
public:
    explicit PictureFiles(const Options& options) : options_(options) {}

    void plotDrawn(const GraphicsSurface& surface) override {
        if (options_.savePicture == nullptr) return;
        char why[256] = "";
        if (!platform::writePalettePng(options_.savePicture, surface.pixels(), palette8(), why, sizeof why)) {
            std::fprintf(stderr, "zcurve: cannot write the picture to %s: %s\n", options_.savePicture, why);
        }
    }

private:
    const Options& options_;
};

ProgramState state;  // the program's static state, zero at start

}  // namespace

int runProgram(int argc, char** argv) {
    Options options;
    switch (parseOptions(argc, argv, options)) {
    case ParseOutcome::done: return 0;
    case ParseOutcome::invalid: return 2;
    case ParseOutcome::run: break;
    }

    platform::ignoreBrokenPipes();
    platform::ChosenDisplay display(options.display);
    platform::PosixIo io(&display);
    platform::PosixProcesses processes;
    Console console(io, processes);
    GraphicsSurface surface(display);
    PictureFiles pictures(options);
    console.setUp();
    runSequence(state, console, surface, &pictures);
}

}  // namespace zcurve
