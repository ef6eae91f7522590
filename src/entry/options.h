// The command line. With no arguments the program behaves exactly as the
// original; the options only choose how the picture is shown and saved.
#pragma once

#include "platform/display_mode.h"

namespace zcurve {

struct Options {
    platform::DisplayMode display = platform::DisplayMode::automatic;
    const char* savePicture = nullptr;    // PNG of the screen after the 30th frame
    const char* saveAnimation = nullptr;  // animated GIF of the 30 frames
};

enum class ParseOutcome {
    run,      // go on with the options
    done,     // --help or --version was printed: exit 0
    invalid,  // a usage message went to standard error: exit 2
};

// Parses argv; prints help, version or usage itself.
ParseOutcome parseOptions(int argc, char** argv, Options& options);

}  // namespace zcurve
