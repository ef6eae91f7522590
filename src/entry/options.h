// The command line. With no arguments the program behaves exactly as the
// original; the options only choose how the picture is shown and saved.
#pragma once

#include "screen/display_kinds.h"

namespace zcurve {

struct Options {
    screen::DisplayRequest display;  // auto unless --display says otherwise
    const char* savePicture = nullptr;    // PNG of the screen after the 30th frame
    const char* saveAnimation = nullptr;  // animated GIF of the 30 frames
};

// The exit statuses beyond the console's own (0 after the stop, 1 after a
// fatal input/output error).
inline constexpr int kStatusUsage = 2;      // a bad command line
inline constexpr int kStatusNotSaved = 3;   // the stop was reached, but a file asked for was not saved

enum class ParseOutcome {
    run,        // go on with the options
    done,       // --help or --version was printed: exit 0
    unwritten,  // --help or --version could not be written (said on standard error, but for a closed pipe): exit 1
    invalid,    // a usage message went to standard error: exit kStatusUsage
};

// Parses argv with getopt_long: -h/--help, -V/--version, --display MODE
// (auto, none, or the word of a display kind),
// --save-picture FILE, --save-animation FILE; "--name=value" and
// "--name value" alike, unambiguous abbreviations of the long names, and
// "--" ending the options; on Windows, "/?" as the first operand asks for
// the help too, as of Windows' own programs. An unknown option, a missing
// or bad value, an operand, or one file named for both the picture and the
// animation is invalid. Prints the help, the version or the usage message
// itself.
ParseOutcome parseOptions(int argc, char** argv, Options& options);

}  // namespace zcurve
