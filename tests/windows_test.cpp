// zcurve.exe, the Windows build of the same sources, run under wine from the
// Linux tests: its redirected transcript, its pause commands through
// cmd.exe, its saved files and its window, each held against the models of
// transcript.h and picture_model.h and against the Linux build's own run.
//
// The program is ZCURVE_WINDOWS_BUILD_DIR/zcurve.exe (cmake --preset
// windows); it runs through tools/windows/wine-run in wine prefixes of these
// tests' own. Wine's console is not the byte stream a Windows console is, so
// the byte-exact runs read files and pipes. Without wine or the cross build
// every test skips itself, saying so.
//
// In this file, in order:
//   the programs, the wine prefixes and the five lines of a run; why the
//     tests cannot run here; a run of a shell command line under wine, and
//     the ways to redirect its input and output;
//   the runs without a window: the transcript, the output errors, the null
//     device, a pause reply's interpreter, the saved files and their names,
//     the help, a missing window program, the stripped executables, the
//     terminal display refused;
//   the rigs of the window's runs: the wine session of an X server,
//     zcurve.exe with its window, and cmd.exe at wine's console;
//   the runs at the console and in the window: the typed lines, the
//     picture and the keys that end the closing wait, and the console after
//     the window ended it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"
#include "file_checks.h"
#include "picture_model.h"
#include "png_reader.h"
#include "run_helpers.h"
#include "transcript.h"
#include "support/x_server.h"

namespace zcurve::testing {
namespace {

const std::string kBuild = ZCURVE_WINDOWS_BUILD_DIR;
const std::string kProgram = kBuild + "/zcurve.exe";
const std::string kWindowProgram = kBuild + "/zcurve-window.exe";
const std::string kWineRun = ZCURVE_SOURCE_DIR "/tools/windows/wine-run";
const std::string kWineSetup = ZCURVE_SOURCE_DIR "/tools/windows/wine-setup";
// The runs without a window share one prefix, with no X server named.
const std::string kPrefix = kBuild + "/wine-zcurve-test";
// The window's run has a prefix of its own, whose wine server starts afresh
// on the test's X server.
const std::string kWindowPrefix = kBuild + "/wine-zcurve-window-test";

const std::string kFiveLines = "3\n14\n\n\n\n";

// Why these tests cannot run here, or nothing.
std::string missing(bool window = false) {
    for (const char* tool : {"wine", "wineserver"}) {
        if (!onPath(tool)) return std::string("needs ") + tool + " for the Windows build's tests";
    }
    if (::access(kProgram.c_str(), R_OK) != 0) {
        return "needs the Windows build " + kProgram + " (cmake --preset windows && cmake --build --preset windows)";
    }
    if (window) {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (!onPath(tool)) return std::string("needs ") + tool + " for the window";
        }
        if (::access(kWindowProgram.c_str(), R_OK) != 0) return "needs the Windows build " + kWindowProgram;
    }
    return "";
}

// The Windows name wine gives a Unix path: drive Z: is the root.
std::string windowsPath(const std::string& path) {
    std::string out = "Z:" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Runs the shell command line in dir, where W runs zcurve.exe under wine,
// WINE runs wine's own programs (cmd), and Z the Linux build; the command
// line redirects out and err and writes the status of the run that counts
// to the file status. No X server is named, so no window can be had.
Outcome run(const TempDir& dir, const std::string& command) {
    const std::string wine = "timeout 60 '" + kWineRun + "' '" + kPrefix + "'";
    const std::string line = "cd '" + dir.path() + "' && unset DISPLAY WAYLAND_DISPLAY && " +
                             "W() { " + wine + " '" + kProgram + "' \"$@\"; } && " +
                             "WINE() { " + wine + " \"$@\"; } && " +
                             "Z() { timeout 60 '" ZCURVE_BINARY "' \"$@\"; } && " + command;
    std::system(line.c_str());
    Outcome outcome;
    const std::string status = readFile(dir.file("status"));
    outcome.status = status.empty() ? -1 : std::atoi(status.c_str());
    outcome.out = readFile(dir.file("out"));
    outcome.err = readFile(dir.file("err"));
    return outcome;
}

// Ways to hand the input to the program and take its output; "P" stands for
// the program (W or Z) and its options.
struct Redirection {
    const char* what;
    const char* command;
};
const Redirection kRedirections[] = {
    {"from a file to a file", "P <in >out 2>err; echo $? >status"},
    {"from a pipe to a file", "cat in | P >out 2>err; echo $? >status"},
    {"from a file to a pipe", "{ P <in 2>err; echo $? >status; } | cat >out"},
};

std::string commandFor(const Redirection& redirection, const std::string& program) {
    std::string command = redirection.command;
    command.replace(command.find('P'), 1, program);
    return command;
}

TEST(WindowsBuild, TheRedirectedTranscriptIsTheLinuxBuildsByteForByte) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    const Console redirected{false, false};
    struct Case {
        const char* what;
        std::string input;
        const char* options;
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {"six lines", kSixLines, "--display none", modelTranscript(redirected), "", 0},
        // Without an X server the window cannot be had: the picture stays
        // in memory, with not a word.
        {"six lines, the display left to auto", kSixLines, "", modelTranscript(redirected), "", 0},
        {"five lines", kFiveLines, "--display none", modelTranscriptUntilRead(5, redirected),
         errorReport("6501", "READ", "end of input"), 1},
        {"a colour that is no integer", "A\n", "--display none", "", errorReport("6101", "READ", "integer expected"), 1},
    };
    for (const Case& c : cases) {
        for (const Redirection& redirection : kRedirections) {
            SCOPED_TRACE(std::string(c.what) + ", " + redirection.what);
            TempDir dir;
            dir.write("in", c.input);
            const Outcome windows = run(dir, commandFor(redirection, std::string("W ") + c.options));
            EXPECT_EQ(windows.status, c.status);
            EXPECT_EQ(windows.out, c.out);
            EXPECT_EQ(windows.err, c.err);
            const Outcome onLinux = run(dir, commandFor(redirection, std::string("Z ") + c.options));
            EXPECT_EQ(windows.status, onLinux.status);
            EXPECT_EQ(windows.out, onLinux.out);
            EXPECT_EQ(windows.err, onLinux.err);
        }
    }
}

// What the Windows errors of a write become: a full device F6422, a refused
// write F6421, a pipe whose reader is gone nothing at all; as on Linux.
TEST(WindowsBuild, OutputErrorsAreTheLinuxBuilds) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* what;
        const char* command;  // P: the program and its options
        std::string err;
        int status;
    };
    const Case cases[] = {
        {"a full device", "P <in >/dev/full 2>err; echo $? >status", errorReport("6422", "WRITE", "output device full"),
         1},
        {"a device opened for reading", "P <in 1</dev/null 2>err; echo $? >status",
         errorReport("6421", "WRITE", "access to the output denied"), 1},
        {"no standard output", "P <in >&- 2>err; echo $? >status",
         errorReport("6421", "WRITE", "access to the output denied"), 1},
        {"a pipe whose reader is gone", "{ P <in 2>err; echo $? >status; } | true", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("in", kSixLines);
        const Redirection redirection{c.what, c.command};
        const Outcome windows = run(dir, commandFor(redirection, "W --display none"));
        EXPECT_EQ(windows.status, c.status);
        EXPECT_EQ(windows.err, c.err);
        const Outcome onLinux = run(dir, commandFor(redirection, "Z --display none"));
        EXPECT_EQ(windows.status, onLinux.status);
        EXPECT_EQ(windows.err, onLinux.err);
    }
}

// The null device is a character device, as the console is: its reads end
// at once, so the first colour read meets the end of input.
TEST(WindowsBuild, TheNullDeviceIsACharacterDeviceThatHasEnded) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const Outcome windows = run(dir, "W --display none </dev/null >out 2>err; echo $? >status");
    EXPECT_EQ(windows.status, 1);
    EXPECT_EQ(windows.out, "");
    EXPECT_EQ(windows.err, errorReport("6501", "READ", "end of input"));
}

// The reply of the first pause, through the interpreters the Windows side
// names: COMSPEC, else command.com along PATH, else nothing. zcurve.exe
// itself stands in for a command.com: run as "command.com /c REPLY" it
// says that /c is no option of its own, and so shows that it ran, and how.
TEST(WindowsBuild, APauseReplyRunsThroughTheInterpreterTheWindowsSideNames) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    const std::string reply = "echo zcurve-marker";
    const std::string plain = modelTranscript(Console{false, false});
    const std::string pause = modelReports(1);
    std::string withMarker = plain;
    withMarker.insert(pause.size(), "zcurve-marker\r\n");
    struct Case {
        const char* what;
        const char* settings;  // cmd's set commands; BIN is a folder holding command.com
        std::string out;
        const char* errHolds;  // nullptr: nothing on standard error
    };
    const Case cases[] = {
        {"COMSPEC names cmd.exe", "set COMSPEC=C:\\windows\\system32\\cmd.exe", withMarker, nullptr},
        // From a folder of drive C:, so that only a split at the ';' finds
        // command.com in BIN, on drive Z:.
        {"COMSPEC names no file: command.com along PATH",
         "cd /d C:\\windows&& set COMSPEC=C:\\nowhere\\cmd.exe&& set PATH=C:\\nowhere;BIN", plain,
         "zcurve: unexpected operand: /c\r\n"},
        {"no COMSPEC, no command.com: nothing runs, and that is told", "set COMSPEC=&& set PATH=C:\\nowhere", plain,
         "zcurve: the command was not run: No such file or directory\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("in", "3\n14\n" + reply + "\n\n\n\n");
        ::mkdir(dir.file("bin").c_str(), 0755);
        ASSERT_EQ(std::system(("cp '" + kProgram + "' '" + dir.file("bin/command.com") + "'").c_str()), 0);
        std::string settings = c.settings;
        if (const std::size_t at = settings.find("BIN"); at != std::string::npos) {
            settings.replace(at, 3, windowsPath(dir.file("bin")));
        }
        // Wine takes no COMSPEC from the Unix environment; cmd sets the
        // Windows one before it starts zcurve.exe.
        const std::string command = "WINE cmd /c \"" + settings + "&& " + windowsPath(kProgram) +
                                    " --display none\" <in >out 2>err; echo $? >status";
        const Outcome outcome = run(dir, command);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, c.out);
        if (c.errHolds == nullptr) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_NE(outcome.err.find(c.errHolds), std::string::npos) << outcome.err;
        }
    }
}

TEST(WindowsBuild, SavedFilesAreTheLinuxBuildsFiles) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    const std::pair<int, int> colours[] = {{3, 14}, {0, 16}};
    for (const auto& [frame, point] : colours) {
        SCOPED_TRACE("colours " + std::to_string(frame) + ", " + std::to_string(point));
        TempDir dir;
        dir.write("in", std::to_string(frame) + "\n" + std::to_string(point) + "\n\n\n\n\n");
        // Files there already are replaced whole.
        dir.write("w.png", "an older picture");
        dir.write("w.gif", "an older animation");
        const Outcome windows =
            run(dir, "W --display none --save-picture w.png --save-animation w.gif <in >out 2>err; echo $? >status");
        EXPECT_EQ(windows.status, 0);
        EXPECT_EQ(windows.err, "");
        EXPECT_EQ(windows.out, modelTranscript(Console{false, false}));
        EXPECT_TRUE(showsPicture(dir.file("w.png"), frame, point));
        const Outcome onLinux =
            run(dir, "Z --display none --save-picture l.png --save-animation l.gif <in >out 2>err; echo $? >status");
        ASSERT_EQ(onLinux.status, 0);
        EXPECT_EQ(readFile(dir.file("w.png")), readFile(dir.file("l.png")));
        EXPECT_EQ(readFile(dir.file("w.gif")), readFile(dir.file("l.gif")));
        // No temporary file is left beside them.
        const std::set<std::string> expected = {"in", "out", "err", "status", "w.png", "w.gif", "l.png", "l.gif"};
        EXPECT_EQ(filesIn(dir.path()), expected);
    }
}

TEST(WindowsBuild, OnlyARegularFileIsReplaced) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* what;
        const char* target;
    };
    const Case cases[] = {
        {"the null device", "NUL"},
        {"the console", "CON"},
        {"a folder", "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("in", kSixLines);
        ::mkdir(dir.file("folder").c_str(), 0755);
        const Outcome windows =
            run(dir, std::string("W --display none --save-picture ") + c.target + " <in >out 2>err; echo $? >status");
        EXPECT_EQ(windows.status, 3);
        EXPECT_EQ(windows.out, modelTranscript(Console{false, false}));
        // The C runtime writes the line in text mode, as Windows ends lines.
        EXPECT_EQ(windows.err, std::string("zcurve: cannot write the picture to ") + c.target +
                                   ": not a regular file\r\n");
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in", "out", "err", "status", "folder"}));
    }
}

// A saved file's name is taken from the wide command line, so that a name
// outside the ANSI code page is saved as it was given; two names for one
// file, told apart by case or separator alone, are refused; a name Windows
// does not take is told so.
TEST(WindowsBuild, SavedFileNamesAreTakenAsWindowsTakesThem) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* what;
        const char* options;
        int status;
        std::string errStart;
        std::set<std::string> files;  // beside in, out, err, status and the folder t
    };
    const std::string same = "zcurve: --save-picture and --save-animation name the same file: ";
    const Case cases[] = {
        {"a name outside the ANSI code page", "--save-picture 'ж.png'", 0, "", {"ж.png"}},
        {"case and separators", "--save-picture t/Same.png --save-animation 't\\same.PNG'", 2, same, {}},
        {"a folder in another case, a trailing dot", "--save-picture t/a.png --save-animation 't/../T/A.PNG.'", 2, same, {}},
        {"two names", "--save-picture t/a.png --save-animation t/b.gif", 0, "", {"t/a.png", "t/b.gif"}},
        {"a name Windows does not take", "--save-picture 'a<b>.png'", 3,
         "zcurve: cannot write the picture to a<b>.png: not a valid file name on Windows\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("in", kSixLines);
        ::mkdir(dir.file("t").c_str(), 0755);
        const Outcome windows =
            run(dir, std::string("W --display none ") + c.options + " <in >out 2>err; echo $? >status");
        EXPECT_EQ(windows.status, c.status);
        EXPECT_EQ(windows.err.substr(0, c.errStart.size()), c.errStart) << windows.err;
        if (c.errStart.empty()) {
            EXPECT_EQ(windows.err, "");
        }
        std::set<std::string> here = {"in", "out", "err", "status", "t"};
        std::set<std::string> inT;
        for (const std::string& file : c.files) {
            (file.rfind("t/", 0) == 0 ? inT : here).insert(file.rfind("t/", 0) == 0 ? file.substr(2) : file);
        }
        EXPECT_EQ(filesIn(dir.path()), here);
        EXPECT_EQ(filesIn(dir.file("t")), inT);
    }
}

// The help describes the Windows build: its auto, no terminal display, no
// TERM; a value given to --help is refused as the Linux build refuses it.
TEST(WindowsBuild, TheHelpIsWindowsOwn) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const Outcome help = run(dir, "W --help >out 2>err; echo $? >status");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("auto      (the default) a window on the desktop,"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("terminal  not on Windows"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("of 127"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("TERM"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("display server"), std::string::npos) << help.out;
    // The canvas is a browser's page's alone: neither the usage nor the
    // help lists it, and --display does not take it.
    EXPECT_EQ(help.out.rfind("usage: zcurve [-hV] [--display auto|window|terminal|none] [", 0), 0U) << help.out;
    EXPECT_EQ(help.out.find("canvas"), std::string::npos) << help.out;
    const Outcome canvas = run(dir, "W --display canvas >out 2>err; echo $? >status");
    EXPECT_EQ(canvas.status, 2);
    EXPECT_EQ(canvas.err.rfind("zcurve: --display takes auto, window, terminal or none, not: canvas\r\n", 0), 0U)
        << canvas.err;
    // "/?" asks for the same help, where an operand would stand, as of
    // Windows' own programs; after "--" it is an operand.
    EXPECT_NE(help.out.find("\r\n  -h, --help, /?         show this text\r\n"), std::string::npos) << help.out;
    for (const char* line : {"W '/?'", "W --display none '/?'"}) {
        const Outcome asked = run(dir, std::string(line) + " >out 2>err; echo $? >status");
        EXPECT_EQ(asked.status, 0) << line;
        EXPECT_EQ(asked.out, help.out) << line;
        EXPECT_EQ(asked.err, "") << line;
    }
    const Outcome operand = run(dir, "W -- '/?' >out 2>err; echo $? >status");
    EXPECT_EQ(operand.status, 2);
    EXPECT_EQ(operand.err.rfind("zcurve: unexpected operand: /?\r\n", 0), 0U) << operand.err;
    for (const char* option : {"--help=x", "--version=x"}) {
        const Outcome refused = run(dir, std::string("W ") + option + " >out 2>err; echo $? >status");
        EXPECT_EQ(refused.status, 2) << option;
        const std::string name = std::string(option).substr(0, std::string(option).find('='));
        EXPECT_EQ(refused.err.rfind("zcurve: " + name + " takes no value\r\n", 0), 0U) << refused.err;
    }
}

// zcurve.exe copied alone into a folder names where the window program was
// looked for, as a Windows path.
TEST(WindowsBuild, AMissingWindowProgramIsNamedWhereItBelongs) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    dir.write("in", kSixLines);
    dir.write("zcurve.exe", readFile(kProgram));
    const Outcome windows = run(dir, "WINE ./zcurve.exe --display window <in >out 2>err; echo $? >status");
    EXPECT_EQ(windows.status, 0);
    EXPECT_EQ(windows.err, "zcurve: no window could be opened: zcurve-window.exe is not in " + windowsPath(dir.path()) +
                               ", beside zcurve.exe\r\n");
}

// The release executables carry no debug sections.
TEST(WindowsBuild, TheExecutablesAreStripped) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    if (!onPath("x86_64-w64-mingw32-objdump")) GTEST_SKIP() << "needs x86_64-w64-mingw32-objdump";
    for (const std::string& program : {kProgram, kWindowProgram}) {
        TempDir dir;
        const Outcome sections = run(dir, "x86_64-w64-mingw32-objdump -h '" + program + "' >out 2>err; echo $? >status");
        EXPECT_EQ(sections.status, 0) << program;
        EXPECT_NE(sections.out.find(".text"), std::string::npos) << program;
        EXPECT_EQ(sections.out.find(".debug"), std::string::npos) << program;
    }
}

TEST(WindowsBuild, TheTerminalDisplayIsRefused) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    dir.write("in", kSixLines);
    const Outcome windows = run(dir, "W --display terminal <in >out 2>err; echo $? >status");
    EXPECT_EQ(windows.status, 0);
    EXPECT_EQ(windows.out, modelTranscript(Console{false, false}));
    EXPECT_EQ(windows.err, "zcurve: the terminal cannot show the picture: there is no terminal display on Windows\r\n");
}

// The window prefix, the test's alone while it lasts (a lock), with a wine
// server started for this X server and ended with the session.
class WineSession {
public:
    explicit WineSession(const XServer& x) {
        lock_ = ::open((kWindowPrefix + ".tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        ready_ = x.run("'" + kWineSetup + "' '" + kWindowPrefix + "' >/dev/null 2>&1") == 0;
    }
    ~WineSession() {
        std::system(("export WINEPREFIX='" + kWindowPrefix + "'; wineserver --kill; wineserver --wait").c_str());
        if (lock_ >= 0) ::close(lock_);
    }
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;
    bool ready() const { return ready_; }

private:
    int lock_ = -1;
    bool ready_ = false;
};

// zcurve.exe under wine on the X server, its standard input a pipe that the
// test holds open, its output and error in files of dir.
class WindowsRun {
public:
    WindowsRun(const XServer& x, const TempDir& dir) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ::dup2(fds[0], 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::setenv("DISPLAY", x.display().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            ::execl(kWineRun.c_str(), kWineRun.c_str(), kWindowPrefix.c_str(), kProgram.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        input_ = fds[1];
    }
    ~WindowsRun() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WindowsRun(const WindowsRun&) = delete;
    WindowsRun& operator=(const WindowsRun&) = delete;

    bool type(const std::string& text) const {
        return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // The exit status once the run has ended, within the limit; -1 before.
    int status(std::chrono::milliseconds limit) {
        waitFor(
            [&] {
                int raw = 0;
                if (::waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
                return status_ >= 0;
            },
            limit);
        return status_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = -1;
};

Geometry windowGeometry(const XServer& x) { return findZcurveWindow(x).geometry; }

// cmd.exe under wine at a console of its own: wine's console on a pseudo
// terminal that the test types at and reads, as a user at a Windows
// console would. The line that cmd runs starts zcurve.exe (Z) and then
// reads one more console line, as the next program at the prompt would:
// the prompt "next>" says that it reads, and "got[LINE]" shows what it got.
// Then cmd stays at its own prompt, where the user types the next command.
class ConsoleRun {
public:
    // display: the X server for the window, or nullptr for none.
    ConsoleRun(const std::string& prefix, const TempDir& dir, const std::string& options, const XServer* display) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            if (display != nullptr) {
                ::setenv("DISPLAY", display->display().c_str(), 1);
            } else {
                ::unsetenv("DISPLAY");
            }
            ::unsetenv("WAYLAND_DISPLAY");
            ::setenv("TERM", "xterm", 1);
            const std::string line =
                "echo console ready& " + windowsPath(kProgram) + " " + options + " & set /p X=next^>& echo got[!X!]";
            ::execl(kWineRun.c_str(), kWineRun.c_str(), prefix.c_str(), "cmd", "/v:on", "/k", line.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ConsoleRun() {
        if (master_ >= 0) ::close(master_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // Waits for wine's console to take the terminal (its own line editing,
    // no echo by the terminal): what is typed before is the terminal's to
    // edit, and CR would come as LF.
    bool ready() {
        return waitFor("console ready") && testing::waitFor(
                                               [&] {
                                                   termios modes{};
                                                   return ::tcgetattr(master_, &modes) == 0 &&
                                                          (modes.c_lflag & (ICANON | ECHO)) == 0;
                                               },
                                               std::chrono::minutes(2));
    }

    bool type(const std::string& text) const {
        return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Reads the console until text has come after what earlier waits took;
    // false when the console ends first or two minutes pass.
    bool waitFor(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            if (const std::size_t at = seen_.find(text, from_); at != std::string::npos) {
                from_ = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd entry{master_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // What the console showed after the last wait's text, up to the next
    // line end that has come.
    std::string lineAfter() {
        waitFor("\n");
        return seen_;
    }
    const std::string& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string seen_;
    std::size_t from_ = 0;
};

// Whether a command typed at cmd's prompt after the run runs: its echo
// prints "after", which the console's echo of the typed line does not show.
bool thePromptRunsACommand(ConsoleRun& console) {
    return console.type("echo af^ter\r") && console.waitFor("after");
}

// What the line after the last zcurve.exe read got: the console's "got[...]".
std::string gotLine(ConsoleRun& console) {
    if (!console.waitFor("got[")) return "(no got[ on the console)";
    const std::string& seen = console.seen();
    const std::size_t start = seen.rfind("got[") + 4;
    console.waitFor("]");
    return seen.substr(start, seen.find(']', start) - start);
}

// At wine's console: a reply with a character beyond ASCII reaches cmd as
// typed (decoded in the console's input code page); the rest of a line too
// long for the read (F6407) is not left for the next program to read.
TEST(WindowsBuild, AtTheConsoleTheTypedLinesAreTheProgramsAlone) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    {
        SCOPED_TRACE("a reply beyond ASCII");
        TempDir dir;
        ConsoleRun console(kPrefix, dir, "--display none", nullptr);
        ASSERT_TRUE(console.ready());
        ASSERT_TRUE(console.type("3\r14\r"));
        ASSERT_TRUE(console.waitFor("or a DOS command.")) << console.seen();
        ASSERT_TRUE(console.type("echo [h\xc3\xa9llo]\r"));
        ASSERT_TRUE(console.waitFor("echo [h\xc3\xa9llo]"));  // the console's echo of the line typed
        EXPECT_TRUE(console.waitFor("[h\xc3\xa9llo]")) << console.seen();
        ASSERT_TRUE(console.type("\r\r\r"));
        ASSERT_TRUE(console.waitFor("Stop - Program terminated."));
        ASSERT_TRUE(console.waitFor("next>"));
        ASSERT_TRUE(console.type("after\r"));
        EXPECT_EQ(gotLine(console), "after");
        EXPECT_TRUE(thePromptRunsACommand(console)) << console.seen();
    }
    {
        SCOPED_TRACE("a line too long");
        TempDir dir;
        ConsoleRun console(kPrefix, dir, "--display none", nullptr);
        ASSERT_TRUE(console.ready());
        ASSERT_TRUE(console.type(std::string(140, '1') + "echo LEFT OVER\r"));
        ASSERT_TRUE(console.waitFor("- input line too long"));
        ASSERT_TRUE(console.waitFor("next>"));
        ASSERT_TRUE(console.type("after\r"));
        EXPECT_EQ(gotLine(console), "after");
        EXPECT_TRUE(thePromptRunsACommand(console)) << console.seen();
    }
}

// The window shows the finished picture pixel for pixel at its scale, and
// Enter, Escape or closing it (Alt+F4) ends the closing wait while standard
// input, a pipe, stays open: the console's wait hears the window.
TEST(WindowsBuild, TheWindowShowsThePictureAndItsKeysEndTheClosingWait) {
    if (const std::string why = missing(true); !why.empty()) GTEST_SKIP() << why;
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WineSession wine(x);
    ASSERT_TRUE(wine.ready()) << "the wine prefix could not be set up";
    for (const char* key : {"Return", "Escape", "alt+F4"}) {
        SCOPED_TRACE(key);
        TempDir dir;
        WindowsRun zcurve(x, dir);
        ASSERT_TRUE(zcurve.type(kFiveLines));
        ASSERT_EQ(x.run("timeout 30 xdotool search --sync --onlyvisible --name '^zcurve$' >/dev/null"), 0)
            << "no window";
        const Geometry g = windowGeometry(x);
        // 1280 × 1024 holds 640 × 480 twice over, but not with the window's frame.
        EXPECT_EQ(g.width, 640);
        EXPECT_EQ(g.height, 480);
        const std::vector<std::uint8_t> expected = windowRgb(modelPicture(3, 14), g.width, g.height);
        EXPECT_TRUE(waitFor([&] { return screenshot(x, g) == expected; })) << "the window does not show the picture";
        // A key lost to a window already going is sent again: whether the
        // run ended is what counts.
        int status = -1;
        waitFor([&] {
            x.run(std::string("xdotool search --name '^zcurve$' windowfocus --sync key ") + key + " >/dev/null 2>&1");
            status = zcurve.status(std::chrono::seconds(2));
            return status >= 0;
        });
        ASSERT_EQ(status, 0) << key << " did not end the closing wait";
        EXPECT_EQ(readFile(dir.file("out")), modelTranscript(Console{false, false}));
        EXPECT_EQ(readFile(dir.file("err")), "");
    }
}

// A key in the window ends the closing wait while zcurve waits for a line
// at the console, once the whole picture shows and the wait has surely
// begun; the console is left as it was: the next line typed is the next
// program's, and cmd's prompt runs the command typed after it.
TEST(WindowsBuild, AfterTheWindowEndsTheClosingWaitTheConsoleIsTheNextProgramsAndThePrompts) {
    if (const std::string why = missing(true); !why.empty()) GTEST_SKIP() << why;
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WineSession wine(x);
    ASSERT_TRUE(wine.ready()) << "the wine prefix could not be set up";
    for (const char* key : {"Return", "Escape", "alt+F4"}) {
        SCOPED_TRACE(key);
        TempDir dir;
        ConsoleRun console(kWindowPrefix, dir, "", &x);
        ASSERT_TRUE(console.ready());
        ASSERT_TRUE(console.type("3\r14\r\r\r\r"));
        ASSERT_EQ(x.run("timeout 60 xdotool search --sync --onlyvisible --name '^zcurve$' >/dev/null"), 0)
            << "no window";
        const Geometry g = windowGeometry(x);
        const std::vector<std::uint8_t> expected = windowRgb(modelPicture(3, 14), g.width, g.height);
        ASSERT_TRUE(waitFor([&] { return screenshot(x, g) == expected; })) << "the window does not show the picture";
        // A key lost to a window already going is sent again: the stop is what counts.
        bool stopped = false;
        for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
            x.run(std::string("xdotool search --name '^zcurve$' windowfocus --sync key ") + key + " >/dev/null 2>&1");
            stopped = console.waitFor("Stop - Program terminated.");
        }
        ASSERT_TRUE(stopped) << console.seen();
        ASSERT_TRUE(console.waitFor("next>"));
        ASSERT_TRUE(console.type("after\r"));
        EXPECT_EQ(gotLine(console), "after");
        EXPECT_TRUE(thePromptRunsACommand(console)) << console.seen();
    }
}

}  // namespace
}  // namespace zcurve::testing
