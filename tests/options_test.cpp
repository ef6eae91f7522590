// The command line as users type it, through the real binary: argument
// vectors and where standard output goes, against the exit status, the
// bytes on standard output and standard error, and what is left of the
// input for whoever reads it next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "run_helpers.h"
#include "screen/display_kinds.h"
#include "support/child.h"
#include "transcript.h"

namespace zcurve {
namespace {

const std::string kUsage =
    "usage: zcurve [-hV] [--display auto|window|terminal|canvas|none] [--save-picture FILE] [--save-animation FILE]\n";

// A bad command line: the problem, the usage line and the pointer to the help.
std::string refused(const std::string& problem) { return "zcurve: " + problem + "\n" + kUsage + "Try 'zcurve --help'.\n"; }

// What --help must say, beyond the usage line it starts with: every option,
// every display and every exit status.
bool isHelp(const std::string& out) {
    static const std::regex help(
        "[\\s\\S]*127\\s+bytes\\s+at\\s+most[\\s\\S]*--display MODE[\\s\\S]*auto[\\s\\S]*first[\\s\\S]*display\\s+server\\s+that\\s+"
        "answers[\\s\\S]*terminal[\\s\\S]*TERM[\\s\\S]*dumb[\\s\\S]*memory[\\s\\S]*"
        "window[\\s\\S]*terminal[\\s\\S]*none[\\s\\S]*--save-picture FILE[\\s\\S]*--save-animation FILE[\\s\\S]*-h, --help[\\s\\S]*"
        "-V, --version[\\s\\S]*Exit status:\n  0 [\\s\\S]*\n  1 [\\s\\S]*\n  2 [\\s\\S]*\n  3 [\\s\\S]*");
    return out.rfind(kUsage + "\n", 0) == 0 && std::regex_match(out, help);
}

TEST(Options, TheCommandLine) {
    enum class Out { help, version, transcript, exact };
    struct Case {
        std::vector<const char*> arguments;
        const char* sink;  // standard output's redirection
        int status;
        Out out;
        std::string err;
    };
    const std::string refusedOutput = "zcurve: cannot write to standard output: ";
    const Case cases[] = {
        {{"--help"}, ">out", 0, Out::help, ""},
        {{"-h"}, ">out", 0, Out::help, ""},
        {{"--he"}, ">out", 0, Out::help, ""},  // an unambiguous abbreviation
        {{"--display=none", "-h", "bogus"}, ">out", 0, Out::help, ""},
        {{"--version"}, ">out", 0, Out::version, ""},
        {{"-V"}, ">out", 0, Out::version, ""},
        {{"--help"}, ">/dev/full", 1, Out::exact, refusedOutput + "No space left on device\n"},
        {{"--version"}, ">/dev/full", 1, Out::exact, refusedOutput + "No space left on device\n"},
        {{"-h"}, ">&-", 1, Out::exact, refusedOutput + "Bad file descriptor\n"},
        {{"--bogus"}, ">out", 2, Out::exact, refused("unknown option: --bogus")},
        {{"--bogus=1"}, ">out", 2, Out::exact, refused("unknown option: --bogus=1")},
        {{"-x"}, ">out", 2, Out::exact, refused("unknown option: -x")},
        {{"-hx"}, ">out", 0, Out::help, ""},
        {{"--save"}, ">out", 2, Out::exact, refused("ambiguous option: --save")},
        {{"--help=yes"}, ">out", 2, Out::exact, refused("--help takes no value")},
        {{"--display"}, ">out", 2, Out::exact, refused("--display needs a value")},
        {{"--display=sometimes"}, ">out", 2, Out::exact,
         refused("--display takes auto, window, terminal, canvas or none, not: sometimes")},
        {{"--display", "Window"}, ">out", 2, Out::exact, refused("--display takes auto, window, terminal, canvas or none, not: Window")},
        {{"--save-picture"}, ">out", 2, Out::exact, refused("--save-picture needs a file")},
        {{"--save-animation="}, ">out", 2, Out::exact, refused("--save-animation needs a file")},
        {{"--save-picture", "a.png", "--save-animation=a.png"}, ">out", 2, Out::exact,
         refused("--save-picture and --save-animation name the same file: a.png")},
        {{"extra"}, ">out", 2, Out::exact, refused("unexpected operand: extra")},
        {{"--", "--help"}, ">out", 2, Out::exact, refused("unexpected operand: --help")},
        {{"--display", "none", "extra", "--help"}, ">out", 2, Out::exact, refused("unexpected operand: extra")},
        // "/?" asks for the help on Windows alone.
        {{"/?"}, ">out", 2, Out::exact, refused("unexpected operand: /?")},
        // Runs: the value after "=", after a blank, or in an abbreviation.
        {{"--display=none"}, ">out", 0, Out::transcript, ""},
        {{"--disp", "none", "--"}, ">out", 0, Out::transcript, ""},
    };
    for (const Case& c : cases) {
        std::string line = "(\"$Z\"";
        std::string name;
        for (const char* argument : c.arguments) {
            line += std::string(" '") + argument + "'";
            name += std::string(" ") + argument;
        }
        name += std::string(" ") + c.sink;
        TempDir dir;
        dir.write("in", kSixLines);
        // What zcurve leaves of the input, cat takes: all of it when the
        // command line is refused before anything is read.
        line += std::string(" ") + c.sink + " 2>err; echo $? >status; cat >left) <in";
        const Outcome run = shell(dir, line);
        EXPECT_EQ(readFile(dir.file("status")), std::to_string(c.status) + "\n") << name;
        switch (c.out) {
        case Out::help: EXPECT_TRUE(isHelp(run.out)) << name << "\n" << run.out; break;
        case Out::version:
            // The version of the build, the holder of the copyright and the licence.
            EXPECT_EQ(run.out, "zcurve " ZCURVE_VERSION "\nCopyright (c) 2026 The zcurve developers\n"
                               "This is free software under the MIT License: it may be used, copied,\n"
                               "changed and shared freely. There is NO WARRANTY.\n")
                << name;
            break;
        case Out::transcript: EXPECT_TRUE(run.out == testing::modelTranscript(false)) << name; break;
        case Out::exact: EXPECT_EQ(run.out, "") << name; break;
        }
        EXPECT_EQ(run.err, c.err) << name;
        EXPECT_EQ(readFile(dir.file("left")), c.out == Out::transcript ? "" : kSixLines) << name;
    }
}

// A closed pipe: its read end is gone before zcurve starts, so that every
// write meets it. zcurve starts with SIGPIPE at its default, as a shell
// starts it, and must not die of it.
TEST(Options, HelpAndVersionIntoAClosedPipeFailSilently) {
    for (const char* argument : {"--help", "-h", "--version", "-V"}) {
        TempDir dir;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ::close(pipe[0]);
        const int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        testing::Launch launch;
        launch.out = pipe[1];
        launch.err = err;
        launch.arguments = {argument};
        const sighandler_t before = ::signal(SIGPIPE, SIG_DFL);
        testing::Child child(launch);
        ::signal(SIGPIPE, before);
        ::close(pipe[1]);
        ::close(err);
        const testing::Ending& ending = child.waitForEnd();
        EXPECT_EQ(ending.signal, 0) << argument;
        EXPECT_EQ(ending.status, 1) << argument;
        EXPECT_EQ(readFile(dir.file("err")), "") << argument;
    }
}

// Every display kind of the table is offered by --display, told in --help
// and in the usage line, and described in the README and the manual page.
TEST(Options, EveryDisplayKindIsOfferedAndDescribed) {
    TempDir dir;
    const Outcome help = shell(dir, "\"$Z\" --help >out");
    const std::string readme = readFile(ZCURVE_SOURCE_DIR "/README.md");
    const std::string manual = readFile(ZCURVE_SOURCE_DIR "/docs/zcurve.1.in");
    for (const screen::DisplayKind& kind : screen::displayKinds()) {
        const std::string word = kind.word;
        std::string line = "                           " + word;
        line.resize(line.size() < 37 ? 37 : line.size() + 1, ' ');
        EXPECT_NE(help.out.find("\n" + line + kind.help + "\n"), std::string::npos) << word << "\n" << help.out;
        EXPECT_NE(help.out.find("|" + word + "|"), std::string::npos) << word << "\n" << help.out;
        EXPECT_NE(readme.find("`" + word + "`"), std::string::npos) << word << " is not in README.md";
        EXPECT_NE(readme.find(kind.program), std::string::npos) << kind.program << " is not in README.md";
        // The manual's roff: the word in italics, a hyphen escaped.
        std::string program;
        for (const char* c = kind.program; *c != '\0'; ++c) (*c == '-' ? program += "\\-" : program += *c);
        EXPECT_NE(manual.find("\\fI" + word + "\\fR"), std::string::npos) << word << " is not in docs/zcurve.1.in";
        EXPECT_NE(manual.find(program), std::string::npos) << program << " is not in docs/zcurve.1.in";
    }
}

}  // namespace
}  // namespace zcurve
