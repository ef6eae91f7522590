#include "entry/options.h"

#include <cstdio>
#include <cstring>

namespace zcurve {

namespace {

constexpr const char* kUsage = "usage: zcurve [--display auto|window|none] [--save-picture FILE] [--save-animation FILE]\n";

constexpr const char* kHelp =
    "zcurve evaluates V = exp(exp(log(log(log Z) + (log Z)*Z))) at 50 points,\n"
    "prints three reports with a pause after each, and draws a 30-frame picture.\n"
    "\n"
    "It reads six lines from standard input: the frame colour, the point colour,\n"
    "a reply to each of the three pauses (empty, or a command to run), and the\n"
    "line that ends the picture.\n"
    "\n"
    "Options:\n"
    "  --display auto|window|none  where the picture is shown: a window when a\n"
    "                              display is reachable (auto, the default), a\n"
    "                              window or nothing (window), memory only (none)\n"
    "  --save-picture FILE         write the finished picture as a PNG file\n"
    "  --save-animation FILE       write the 30 frames as an animated GIF file\n"
    "  --help                      show this text\n"
    "  --version                   show the version\n"
    "\n"
    "Exit status: 0 after the stop, 1 after a run-time error, 2 for a bad option.\n";

ParseOutcome usage(const char* problem, const char* argument) {
    std::fprintf(stderr, "zcurve: %s%s%s\n%s", problem, argument ? ": " : "", argument ? argument : "", kUsage);
    return ParseOutcome::invalid;
}

}  // namespace

ParseOutcome parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // "--name=value" and "--name value" both give the value.
        const char* equals = std::strchr(argument, '=');
        const std::size_t nameLength = equals ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
        auto is = [&](const char* name) {
            return std::strlen(name) == nameLength && std::strncmp(argument, name, nameLength) == 0;
        };
        auto value = [&]() -> const char* {
            if (equals != nullptr) return equals + 1;
            return i + 1 < argc ? argv[++i] : nullptr;
        };

        if (is("--help") && equals == nullptr) {
            std::fputs(kUsage, stdout);
            std::fputs("\n", stdout);
            std::fputs(kHelp, stdout);
            return ParseOutcome::done;
        }
        if (is("--version") && equals == nullptr) {
            std::printf("zcurve %s\n", ZCURVE_VERSION);
            return ParseOutcome::done;
        }
        if (is("--display")) {
            const char* mode = value();
            if (mode == nullptr) return usage("--display needs a value", nullptr);
            if (std::strcmp(mode, "auto") == 0) {
                options.display = platform::DisplayMode::automatic;
            } else if (std::strcmp(mode, "window") == 0) {
                options.display = platform::DisplayMode::window;
            } else if (std::strcmp(mode, "none") == 0) {
                options.display = platform::DisplayMode::none;
            } else {
                return usage("--display takes auto, window or none, not", mode);
            }
        } else if (is("--save-picture") || is("--save-animation")) {
            const bool picture = is("--save-picture");
            const char* file = value();
            if (file == nullptr || file[0] == '\0') {
                return usage(picture ? "--save-picture needs a file" : "--save-animation needs a file", nullptr);
            }
            (picture ? options.savePicture : options.saveAnimation) = file;
        } else {
            return usage("unknown option", argument);
        }
    }
    return ParseOutcome::run;
}

}  // namespace zcurve
