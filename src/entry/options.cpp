#include "entry/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/saved_file.h"

namespace zcurve {

namespace {

// The usage line: every --display word, the kinds' in the table's order.
std::string usageLine() {
    std::string line = "usage: zcurve [-hV] [--display auto";
    for (const screen::DisplayKind& kind : screen::displayKinds()) {
        if (screen::inThisBuild(kind)) line += std::string("|") + kind.word;
    }
    return line + "|none] [--save-picture FILE] [--save-animation FILE]\n";
}

// The version, who holds the copyright, and the licence it is under.
constexpr const char* kVersion =
    "zcurve " ZCURVE_VERSION "\n"
    ZCURVE_COPYRIGHT "\n"
    "This is free software under the MIT License: it may be used, copied,\n"
    "changed and shared freely. There is NO WARRANTY.\n";

constexpr const char* kTryHelp = "Try 'zcurve --help'.\n";

constexpr const char* kHelpBeforeKinds =
    "zcurve evaluates V = exp(exp(log(log(log Z) + (log Z)*Z))) at 50 points,\n"
    "prints three reports with a pause after each, and draws a 30-frame picture.\n"
    "\n"
    "It reads six lines from standard input: the frame colour, the point colour,\n"
    "a reply to each of the three pauses (empty, or a command to run, of 127\n"
    "bytes at most: a longer line is cut), and the line that ends the picture.\n"
    "\n"
    "Options:\n"
    "  --display MODE         where the picture is shown:\n"
#ifdef _WIN32
    "                           auto      (the default) a window on the desktop,\n"
    "                                     else memory only\n";
#else
    "                           auto      (the default) the first that can be\n"
    "                                     had: a window (a display server that\n"
    "                                     answers, zcurve-window there), else the\n"
    "                                     terminal (standard input and output\n"
    "                                     both a terminal, TERM set and not dumb),\n"
    "                                     else memory only\n";
#endif
constexpr const char* kHelpAfterKinds =
    "                           none      memory only\n"
    "  --save-picture FILE    write the finished picture as a PNG file\n"
    "  --save-animation FILE  write the 30 frames as an animated GIF file\n"
#ifdef _WIN32
    "  -h, --help, /?         show this text\n"
#else
    "  -h, --help             show this text\n"
#endif
    "  -V, --version          show the version\n"
    "\n"
    "A file is saved whole or not at all; one that exists and is not a regular\n"
    "file is left alone.\n"
    "\n"
    "Exit status:\n"
    "  0  the run reached its stop (and --help, --version)\n"
    "  1  a run-time error ended the run, standard output lost part of the\n"
    "     run's text, or --help or --version could not be written\n"
    "  2  a bad command line\n"
    "  3  the run reached its stop, but a picture or animation asked for could\n"
    "     not be saved\n";

// The help: the text above, a line for each display kind between them.
std::string help() {
    std::string text = kHelpBeforeKinds;
    for (const screen::DisplayKind& kind : screen::displayKinds()) {
        if (!screen::inThisBuild(kind)) continue;
        std::string word = kind.word;
        word.resize(word.size() < 10 ? 10 : word.size() + 1, ' ');
#ifdef _WIN32
        // Windows has no terminal display: the choice says so when asked.
        const char* line = kind.wiring == platform::DisplayWiring::terminal ? "not on Windows" : kind.help;
#else
        const char* line = kind.help;
#endif
        text += "                           " + word + line + "\n";
    }
    return text + kHelpAfterKinds;
}

// The --display words, as the usage message lists them: "auto, window, terminal or none".
std::string displayWords() {
    std::string words = "auto";
    for (const screen::DisplayKind& kind : screen::displayKinds()) {
        if (screen::inThisBuild(kind)) words += std::string(", ") + kind.word;
    }
    return words + " or none";
}

// The long options' codes beyond the short letters.
enum : int { optionDisplay = 256, optionSavePicture, optionSaveAnimation };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"display", required_argument, nullptr, optionDisplay},
    {"save-picture", required_argument, nullptr, optionSavePicture},
    {"save-animation", required_argument, nullptr, optionSaveAnimation},
    {nullptr, 0, nullptr, 0},
};

// The long name of an option code.
const char* nameOf(int code) {
    for (const option& entry : kOptions) {
        if (entry.name != nullptr && entry.val == code) return entry.name;
    }
    return "";
}

// The problem, the usage line and where to find more, on standard error.
ParseOutcome usage(const char* problem, const char* subject = "", const char* detail = "") {
    std::fprintf(stderr, "zcurve: %s%s%s\n%s%s", problem, subject, detail, usageLine().c_str(), kTryHelp);
    return ParseOutcome::invalid;
}

// An argument getopt_long did not recognise: "--ab" that begins two long
// names is ambiguous, anything else unknown.
ParseOutcome unrecognised(const char* argument) {
    if (std::strncmp(argument, "--", 2) == 0) {
        const char* name = argument + 2;
        const std::size_t length = std::strcspn(name, "=");
        int matches = 0;
        for (const option& entry : kOptions) {
            if (entry.name != nullptr && std::strncmp(entry.name, name, length) == 0) ++matches;
        }
        if (matches > 1) return usage("ambiguous option: ", argument);
    }
    return usage("unknown option: ", argument);
}

// Writes text to standard output in full; false when it cannot, with the
// reason on standard error unless standard output is a pipe whose reader
// has gone, as a run says nothing of one either.
bool print(const char* first, const char* second) {
    errno = 0;
    if (std::fputs(first, stdout) >= 0 && std::fputs(second, stdout) >= 0 && std::fflush(stdout) == 0 &&
        std::ferror(stdout) == 0) {
        return true;
    }
    const int error = errno;
    if (error != EPIPE) std::fprintf(stderr, "zcurve: cannot write to standard output: %s\n", std::strerror(error));
    return false;
}

// The usage line and the help on standard output: done, or unwritten.
ParseOutcome printHelp() {
    return print(usageLine().c_str(), "\n") && print(help().c_str(), "") ? ParseOutcome::done : ParseOutcome::unwritten;
}

// Whether the first operand, argv[index], is "/?", which asks a Windows
// program for its help; after "--" it is an operand as any other.
bool helpSwitch(char** argv, int index) {
#ifdef _WIN32
    return std::strcmp(argv[index], "/?") == 0 && std::strcmp(argv[index - 1], "--") != 0;
#else
    (void)argv;
    (void)index;
    return false;
#endif
}

}  // namespace

ParseOutcome parseOptions(int argc, char** argv, Options& options) {
    // Options end at the first operand; ':' first: a missing value is
    // told apart from an unknown option, and getopt_long prints nothing.
    opterr = 0;
    for (;;) {
        const int code = getopt_long(argc, argv, "+:hV", kOptions, nullptr);
        if (code == -1) break;
        switch (code) {
        case 'h':
            return printHelp();
        case 'V':
            return print(kVersion, "") ? ParseOutcome::done : ParseOutcome::unwritten;
        case optionDisplay:
            if (std::strcmp(optarg, "auto") == 0) {
                options.display = {screen::DisplayRequest::Mode::automatic, nullptr};
            } else if (std::strcmp(optarg, "none") == 0) {
                options.display = {screen::DisplayRequest::Mode::none, nullptr};
            } else if (const screen::DisplayKind* kind = screen::findDisplayKind(optarg);
                       kind != nullptr && screen::inThisBuild(*kind)) {
                options.display = {screen::DisplayRequest::Mode::kind, kind};
            } else {
                return usage(("--display takes " + displayWords() + ", not: ").c_str(), optarg);
            }
            break;
        case optionSavePicture:
        case optionSaveAnimation:
            if (optarg[0] == '\0') return usage("--", nameOf(code), " needs a file");
            (code == optionSavePicture ? options.savePicture : options.saveAnimation) = optarg;
            break;
        case ':':
            // mingw's getopt_long says ':' of "--help=x" as well.
            if (optopt == 'h' || optopt == 'V') return usage("--", nameOf(optopt), " takes no value");
            return usage("--", nameOf(optopt), optopt == optionDisplay ? " needs a value" : " needs a file");
        default:
            // A known option given a value it does not take, an unknown
            // short letter, or an unknown or ambiguous long name.
            if (optopt == 'h' || optopt == 'V') return usage("--", nameOf(optopt), " takes no value");
            if (optopt != 0) {
                const char letter[] = {'-', static_cast<char>(optopt), '\0'};
                return usage("unknown option: ", letter);
            }
            return unrecognised(argv[optind - 1]);
        }
    }
    if (optind < argc) return helpSwitch(argv, optind) ? printHelp() : usage("unexpected operand: ", argv[optind]);
    // A save over what the run reads or has written would lose it.
    constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
    for (const int code : {optionSavePicture, optionSaveAnimation}) {
        const char* name = code == optionSavePicture ? options.savePicture : options.saveAnimation;
        if (const int stream = name != nullptr ? platform::standardStreamNamed(name) : -1; stream >= 0) {
            const std::string detail = std::string(" names the file of ") + kStreams[stream] + ": " + name;
            return usage("--", nameOf(code), detail.c_str());
        }
    }
    if (options.savePicture != nullptr && options.saveAnimation != nullptr &&
        platform::nameSameFile(options.savePicture, options.saveAnimation)) {
        return usage("--save-picture and --save-animation name the same file: ", options.savePicture);
    }
    return ParseOutcome::run;
}

}  // namespace zcurve
