// zcurve and a display program of its own, end to end: the real zcurve
// with the fake display program (tests/fake_display_program.cpp) beside it,
// which keeps what it is sent and misbehaves on request.
//
// In this file, in order:
//   the helpers: the model's screen after n frames and the pixels message
//     of a frame, the messages the fake received, a run whose picture was
//     drawn in memory, and a run left to --display auto;
//   a run shown whole: every frame, the screen given back, and what the
//     program starts with (its pipes, the null device, clean signals);
//   the terminal given back by zcurve, and the window's program started
//     while the last pause waits;
//   the failures: a fatal error while the picture shows, a window that
//     cannot be had, a display lost during the frames;
//   the closing wait ended from the picture, during the frames and after;
//   what --display auto takes, and where it goes on when the window cannot
//     be had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "staged_zcurve.h"
#include "picture_model.h"
#include "png_reader.h"
#include "run_helpers.h"
#include "transcript.h"

namespace zcurve::testing {
namespace {

using namespace rig;

const std::string kFiveLines = "3\n14\n\n\n\n";  // the closing wait's line is left to the display
const Session::Environment kX11 = {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", nullptr}};

// The screen after the first n frames with frame colour 3 and point colour
// 14, drawn by the rules the picture model follows: frame i adds the right
// and bottom edges of its corner at 200 + 2i (red every tenth frame) and its
// point.
std::vector<std::uint8_t> screenAfter(int n) {
    std::vector<std::uint8_t> screen(640 * 480, 0);
    for (int i = 1; i <= n; ++i) {
        const std::uint8_t colour = i % 10 == 0 ? 4 : 3;
        const int corner = 200 + 2 * i;
        for (int k = 2 * i; k <= corner; ++k) {
            screen[static_cast<std::size_t>(k * 640 + corner)] = colour;
            screen[static_cast<std::size_t>(corner * 640 + k)] = colour;
        }
        const Pixel p = kPointPixels[static_cast<std::size_t>(i - 1)];
        screen[static_cast<std::size_t>(p.y * 640 + p.x)] = 14;
    }
    return screen;
}

// The log line of the pixels message of frame n: the smallest rectangle of
// the pixels that changed since frame n − 1; for the first, of those that
// differ from the black screen that ready stands for.
std::string pixelsLine(int n) {
    const std::vector<std::uint8_t> before = screenAfter(n - 1);
    const std::vector<std::uint8_t> after = screenAfter(n);
    int left = 640, top = 480, right = -1, bottom = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (before[static_cast<std::size_t>(y * 640 + x)] == after[static_cast<std::size_t>(y * 640 + x)]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return "pixels " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right - left + 1) +
           " " + std::to_string(bottom - top + 1);
}

// The messages the fake display received, in order, without what it noted
// about its start.
std::vector<std::string> messages(const Stage& stage) {
    std::vector<std::string> lines;
    for (const std::string& line : stage.logLines()) {
        if (line.rfind("pid ", 0) == 0 || line.rfind("name ", 0) == 0 || line.rfind("fd ", 0) == 0 ||
            line.rfind("sig", 0) == 0) {
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

// What a run leaves when its picture was drawn whole in memory: the
// transcript, the saved picture equal to the model.
void expectDrawnRun(const Stage& stage, int status, const std::string& label) {
    EXPECT_EQ(status, 0) << label;
    EXPECT_EQ(readFile(stage.dir.file("out")), modelTranscript(false)) << label;
    Image image;
    ASSERT_TRUE(readPng(stage.dir.file("pic.png"), image)) << label;
    EXPECT_TRUE(image.rgb == toRgb(modelPicture(3, 14))) << label << ": the saved picture is not the drawn one";
}

// A run left to --display auto, with standard input and output each a
// terminal or not, and the display program it started (the fake's "name"
// line; nullptr: none of the fakes).
void runAuto(const Stage& stage, const char* name, bool inputTerminal, bool outputTerminal, const char* term,
             const char* display, const char* started) {
    RawTerminal console;
    console.takeLines();
    Wiring wiring;
    wiring.input = inputTerminal ? console.slave : -1;
    wiring.output = outputTerminal ? console.slave : -1;
    Session run(stage, {}, {{"TERM", term}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", nullptr}}, wiring);
    if (inputTerminal) {
        ASSERT_EQ(::write(console.master, kSixLines.data(), kSixLines.size()), static_cast<ssize_t>(kSixLines.size()));
    } else {
        run.type(kSixLines);
    }
    EXPECT_EQ(run.status(), 0) << name;
    const std::vector<std::string> lines = stage.logLines();
    if (started == nullptr) {
        EXPECT_TRUE(lines.empty()) << name << ": a display program was started";
    } else {
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("name ") + started), lines.end()) << name;
    }
    const std::string shown = outputTerminal ? console.drain() : readFile(stage.dir.file("out"));
    EXPECT_NE(shown.find(kStop), std::string::npos) << name;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << name << ": terminal graphics were written";
}

TEST(DisplayProgram, ShowsEveryFrameAndGivesTheScreenBack) {
    Stage stage;
    Session run(stage, {"--display", "window", "--save-picture", "pic.png"}, kX11);
    run.type(kSixLines);
    expectDrawnRun(stage, run.status(), "window");
    EXPECT_EQ(readFile(stage.dir.file("err")), "");

    std::vector<std::string> expected = {"hello"};
    for (int n = 1; n <= 30; ++n) {
        expected.push_back(pixelsLine(n));
        expected.push_back("present " + std::to_string(n));
    }
    expected.push_back("close");
    EXPECT_EQ(messages(stage), expected);
    EXPECT_TRUE(stage.fakeScreen() == modelPicture(3, 14)) << "the display was not sent the picture";
    const pid_t fake = stage.fakePid();
    ASSERT_GT(fake, 0);
    EXPECT_TRUE(processEnded(fake)) << "the display program outlived zcurve";
}

// The descriptors and signals a display program starts with: for the
// window the two pipes and the null device and nothing else, not even a
// descriptor zcurve inherited; for the terminal display zcurve's standard
// error in place of the null device and its standard output as descriptor 3
// besides; no signal blocked or ignored, though
// zcurve itself ignores SIGPIPE. The terminal display gives the screen back
// before the stop message is written.
TEST(DisplayProgram, StartsWithItsPipesTheNullDeviceAndCleanSignals) {
    for (const bool terminal : {false, true}) {
        const std::string label = terminal ? "terminal" : "window";
        Stage stage;
        RawTerminal console;
        ASSERT_GE(console.slave, 0);
        Session::Environment environment = {{"DISPLAY", ":7"}, {"TERM", "xterm"}};
        if (terminal) environment.push_back({"ZCURVE_FAKE_MARK", "1"});
        Wiring wiring;
        wiring.output = terminal ? console.slave : -1;
        wiring.stray = true;
        Session run(stage, {"--display", terminal ? "terminal" : "window"}, environment, wiring);
        run.type(kSixLines);
        EXPECT_EQ(run.status(), 0) << label;

        std::vector<std::string> descriptors;
        std::string blocked, ignored;
        for (const std::string& line : stage.logLines()) {
            std::istringstream words(line);
            std::string key, number, target;
            words >> key >> number >> target;
            if (key == "fd") descriptors.push_back(number + " " + (target.rfind("pipe:", 0) == 0 ? "pipe" : target));
            if (key == "sigblk") blocked = number;
            if (key == "sigign") ignored = number;
        }
        std::vector<std::string> expected = {"0 pipe", "1 pipe",
                                             "2 " + (terminal ? stage.dir.file("err") : std::string("/dev/null"))};
        if (terminal) expected.push_back("3 " + console.name);
        EXPECT_EQ(descriptors, expected) << label;
        EXPECT_EQ(blocked, "0000000000000000") << label;
        EXPECT_EQ(ignored, "0000000000000000") << label;

        if (terminal) {
            std::string shown = console.drain();
            const std::size_t given = shown.find("[given back]");
            const std::size_t stop = shown.find(kStop);
            ASSERT_NE(given, std::string::npos);
            EXPECT_LT(given, stop) << "the stop message was written before the screen was given back";
            EXPECT_GT(shown.find("[shown]"), shown.rfind(kPause)) << "the picture was shown before the last pause";
            shown.erase(given, std::strlen("[given back]"));
            shown.erase(shown.find("[shown]"), std::strlen("[shown]"));
            EXPECT_EQ(shown, modelTranscript(false));
        }
    }
}

// A terminal display that ends with the terminal taken (after ready, with no
// closed) has it given back by zcurve, once, before anything more is
// written: a string the program was cut short in ended (ST), the terminal's
// own colours (SGR 0), the whole screen scrolling (DECSTBM), lines wrapping
// (DECAWM), the screen cleared, the main screen with its cursor back, the
// cursor shown. One that gives it back itself, or never took it, has
// nothing written for it.
TEST(DisplayProgram, ATerminalLeftTakenIsGivenBackByZcurve) {
    const std::string givenBack = "\033\\\033[0m\033[r\033[?7h\033[2J\033[?1049l\033[?25h";
    struct Case {
        const char* name;
        const char* mode;
        bool shown;  // the fake marks the screen taken
        bool given;  // zcurve gives it back
    };
    const Case cases[] = {
        {"closed in turn", "normal", true, false},
        {"ended during the frames", "die", true, true},
        {"refused", "fail", false, false},
        {"crashed at hello", "crash", false, false},
    };
    for (const Case& c : cases) {
        Stage stage;
        RawTerminal console;
        ASSERT_GE(console.slave, 0);
        Wiring wiring;
        wiring.output = console.slave;
        Session run(stage, {"--display", "terminal"},
                    {{"DISPLAY", nullptr},
                     {"TERM", "xterm"},
                     {"ZCURVE_FAKE_MARK", "1"},
                     {"ZCURVE_FAKE_MODE", c.mode},
                     {"ZCURVE_FAKE_AT", "10"}},
                    wiring);
        run.type(kSixLines);
        EXPECT_EQ(run.status(), 0) << c.name;
        std::string shown = console.drain();
        const std::size_t taken = shown.find("[shown]");
        const std::size_t given = shown.find(givenBack);
        const std::size_t stop = shown.find(kStop);
        if (c.shown) {
            ASSERT_NE(taken, std::string::npos) << c.name;
            shown.erase(taken, std::strlen("[shown]"));
        }
        if (c.given) {
            ASSERT_NE(given, std::string::npos) << c.name << ": not given back";
            EXPECT_LT(given, stop) << c.name << ": the stop message was written before the terminal was given back";
            shown.erase(shown.find(givenBack), givenBack.size());
        }
        if (const std::size_t own = shown.find("[given back]"); own != std::string::npos) {
            shown.erase(own, std::strlen("[given back]"));
        }
        EXPECT_EQ(shown, modelTranscript(false)) << c.name;
    }
}

// True while zcurve waits for a console line with no display shown: in
// read(2), or in poll(2) with no timeout.
bool inLineRead(pid_t pid) {
    const std::vector<long long> call = blockedCall(pid);
    return !call.empty() && (call[0] == kKernelCalls.read || inConsoleWait(pid));
}

// The window's program is started while the last pause waits, so that it
// can connect to its server meanwhile, and hears hello only at the switch
// to graphics; the terminal display's, which would share the terminal with
// the pause's read, only at the switch. A run that ends in the last pause
// ends the waiting program with it.
TEST(DisplayProgram, TheWindowProgramStartsWhileTheLastPauseWaits) {
    for (const bool terminal : {false, true}) {
        const std::string label = terminal ? "terminal" : "window";
        Stage stage;
        RawTerminal console;
        ASSERT_GE(console.slave, 0);
        Wiring wiring;
        wiring.output = terminal ? console.slave : -1;
        Session run(stage, {"--display", terminal ? "terminal" : "window"}, {{"DISPLAY", ":7"}, {"TERM", "xterm"}},
                    wiring);
        run.type("3\n14\n\n\n");
        ASSERT_TRUE(waitFor([&] { return inLineRead(run.pid()); })) << label;
        // The third report and its pause are written: the last pause waits,
        // and whatever zcurve started before it is among its children.
        std::string written;
        const auto pauses = [&] {
            written += terminal ? console.drain() : "";
            const std::string text = terminal ? written : readFile(stage.dir.file("out"));
            std::size_t count = 0;
            for (std::size_t at = text.find(kPause); at != std::string::npos; at = text.find(kPause, at + 1)) ++count;
            return count == 3;
        };
        ASSERT_TRUE(waitFor(pauses)) << label;
        const std::string children =
            readFile("/proc/" + std::to_string(run.pid()) + "/task/" + std::to_string(run.pid()) + "/children");
        if (!terminal) {
            EXPECT_NE(children, "") << "the window's program was not started";
            ASSERT_TRUE(waitFor([&] { return stage.fakePid() > 0; }));
            EXPECT_TRUE(messages(stage).empty()) << "the window's program heard something before the switch";
        } else {
            EXPECT_EQ(children, "") << "the terminal display was started before the switch";
        }
        run.type("\n\n");
        EXPECT_EQ(run.status(), 0) << label;
        const std::vector<std::string> heard = messages(stage);
        ASSERT_FALSE(heard.empty()) << label;
        EXPECT_EQ(heard.front(), "hello") << label;
    }
    // The input ends in the last pause: zcurve ends there with its report
    // of the end of input, and its waiting window program with it, having
    // shown nothing.
    Stage stage;
    Session run(stage, {"--display", "window"}, kX11);
    run.type("3\n14\n\n\n");
    ASSERT_TRUE(waitFor([&] { return stage.fakePid() > 0; }));
    const pid_t fake = stage.fakePid();
    run.endInput();
    EXPECT_EQ(run.status(), 1);
    EXPECT_EQ(readFile(stage.dir.file("err")), errorReport("6501", "READ", "end of input"));
    EXPECT_TRUE(waitFor([&] { return processEnded(fake); })) << "the window's program outlived zcurve";
    EXPECT_EQ(messages(stage), std::vector<std::string>{"eof"});
    EXPECT_EQ(readFile(stage.dir.file("out")), modelTranscriptUntilRead(4, Console{false, false}));
}

// A fatal error while the picture shows: the screen is given back before
// the report is written, which would otherwise land on the terminal
// display's alternate screen and go with it when the program ends.
TEST(DisplayProgram, AFatalErrorInThePictureIsReportedOnTheScreenGivenBack) {
    Stage stage;
    RawTerminal console;
    ASSERT_GE(console.slave, 0);
    Wiring wiring;
    wiring.output = console.slave;
    wiring.error = console.slave;
    Session run(stage, {"--display", "terminal"}, {{"DISPLAY", nullptr}, {"TERM", "xterm"}, {"ZCURVE_FAKE_MARK", "1"}},
                wiring);
    run.type(kFiveLines);
    run.endInput();
    EXPECT_EQ(run.status(), 1);
    const std::string shown = console.drain();
    const std::size_t given = shown.find("[given back]");
    const std::size_t report = shown.find(errorReport("6501", "READ", "end of input"));
    ASSERT_NE(given, std::string::npos) << shown;
    ASSERT_NE(report, std::string::npos) << shown;
    EXPECT_LT(given, report) << "the report was written on the picture";
}

// A window that cannot be had, for any reason: --display window says why in
// one line on standard error, auto says nothing; either way the run goes on
// and the picture is drawn in memory whole. A program that was started has
// ended by the end of the run. (One that never answers: DisplayClient's
// in-process tests.)
TEST(DisplayProgram, AWindowThatCannotBeHadFallsBackToTheDrawnPicture) {
    enum class Program { fake, missing, notExecutable, truncatedHeader, truncatedBody };
    struct Case {
        const char* name;
        Program program;
        Session::Environment environment;
        const char* why;  // in the line of --display window
    };
    const Case cases[] = {
        {"no X server named", Program::fake, {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}}, "DISPLAY is not set"},
        {"Wayland alone", Program::fake, {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", "wayland-0"}}, "XWayland"},
        {"no window program", Program::missing, kX11, "zcurve-window was found neither"},
        {"not executable", Program::notExecutable, kX11, "Permission denied"},
        // Ten bytes are no executable header at all; a whole header whose
        // segments lie beyond the end of the file runs, and faults.
        {"truncated in its header", Program::truncatedHeader, kX11, "Exec format error"},
        {"truncated in its body", Program::truncatedBody, kX11, "ended before it answered, killed by signal"},
        {"failed", Program::fake, {{"ZCURVE_FAKE_MODE", "fail"}, {"ZCURVE_FAKE_REASON", "no X server\x1b[2J here"}},
         "no X server?[2J here"},
        {"crashed", Program::fake, {{"ZCURVE_FAKE_MODE", "crash"}}, "killed by signal 6"},
        {"answered with garbage", Program::fake, {{"ZCURVE_FAKE_MODE", "garbage"}}, "malformed"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"window", "auto"}) {
            const std::string label = std::string(c.name) + ", --display " + mode;
            Stage stage(c.program == Program::missing ? nullptr : ZCURVE_FAKE_DISPLAY);
            if (c.program == Program::notExecutable) ::chmod(stage.program("zcurve-window").c_str(), 0644);
            if (c.program == Program::truncatedHeader || c.program == Program::truncatedBody) {
                copyFile(ZCURVE_FAKE_DISPLAY, stage.program("zcurve-window"), 0755,
                         c.program == Program::truncatedHeader ? 10 : 4096);
            }
            Session::Environment environment = kX11;
            environment.insert(environment.end(), c.environment.begin(), c.environment.end());
            Session run(stage, {"--display", mode, "--save-picture", "pic.png"}, environment);
            run.type(kSixLines);
            expectDrawnRun(stage, run.status(), label);
            const std::string err = readFile(stage.dir.file("err"));
            if (std::string(mode) == "window") {
                EXPECT_EQ(err.rfind("zcurve: no window could be opened: ", 0), 0U) << label << ": " << err;
                EXPECT_NE(err.find(c.why), std::string::npos) << label << ": " << err;
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << label << ": " << err;
            } else {
                EXPECT_EQ(err, "") << label;
            }
            const pid_t fake = stage.fakePid();
            if (fake > 0) {
                EXPECT_TRUE(processEnded(fake)) << label << ": the display program outlived zcurve";
            }
        }
    }
}

// A display that goes in the middle of the frames, however it goes, leaves
// the run going silently with the picture drawn whole in memory; the program
// is sent nothing more, and ended. (A program that goes silent, and one that
// never says closed, are DisplayClient's in-process tests, with their limits
// injected; a child that ignores its end of file is killed: ChildProcess.)
TEST(DisplayProgram, ADisplayLostDuringTheFramesLeavesThePictureDrawn) {
    struct Case {
        const char* mode;
        const char* lastMessage;  // the last the program received before its end of file, if it had one
    };
    const Case cases[] = {
        {"wrong-serial", "present 10"},  // presented 11 for present 10
        {"die", "present 10"},           // ends without an answer
        {"garbage-at", "present 10"},    // a message of length 1 and type 0x7F
    };
    for (const Case& c : cases) {
        Stage stage;
        Session::Environment environment = kX11;
        environment.push_back({"ZCURVE_FAKE_MODE", c.mode});
        environment.push_back({"ZCURVE_FAKE_AT", "10"});
        Session run(stage, {"--display", "window", "--save-picture", "pic.png"}, environment);
        run.type(kSixLines);
        expectDrawnRun(stage, run.status(), c.mode);
        EXPECT_EQ(readFile(stage.dir.file("err")), "") << c.mode;
        EXPECT_TRUE(waitFor([&] { return processEnded(stage.fakePid()); })) << c.mode;
        std::vector<std::string> received = messages(stage);
        if (!received.empty() && received.back() == "eof") received.pop_back();
        ASSERT_FALSE(received.empty()) << c.mode;
        EXPECT_EQ(received.back(), c.lastMessage) << c.mode;
    }
}

// Enter pressed in the picture, or the window closed, while the frames are
// drawn: the closing wait ends as soon as it begins, with no line typed.
TEST(DisplayProgram, ALineEndedInThePictureDuringTheFramesEndsTheClosingWait) {
    for (const char* mode : {"enter-at", "closed-at"}) {
        Stage stage;
        Session::Environment environment = kX11;
        environment.push_back({"ZCURVE_FAKE_MODE", mode});
        environment.push_back({"ZCURVE_FAKE_AT", "10"});
        Session run(stage, {"--display", "window", "--save-picture", "pic.png"}, environment);
        run.type(kFiveLines);
        expectDrawnRun(stage, run.status(), mode);
        EXPECT_EQ(readFile(stage.dir.file("err")), "") << mode;
        // A window that stays is asked to give the screen back.
        const std::vector<std::string> received = messages(stage);
        EXPECT_EQ(received.back(), std::string(mode) == "enter-at" ? "close" : "present 10") << mode;
    }
}

// While the closing wait blocks, with no timeout, in its poll of standard
// input and the display's channel, a key in the picture or its closing ends
// it just as a typed line would.
TEST(DisplayProgram, KeysInThePictureEndTheClosingWait) {
    for (const char* key : {"1", "2", "3"}) {  // Enter, Escape, the window closed
        Stage stage;
        Session::Environment environment = kX11;
        environment.push_back({"ZCURVE_FAKE_MODE", "key-on-signal"});
        environment.push_back({"ZCURVE_FAKE_KEY", key});
        Session run(stage, {"--display", "window", "--save-picture", "pic.png"}, environment);
        run.type(kFiveLines);
        ASSERT_TRUE(waitFor([&] { return inConsoleWait(run.pid()); })) << key;
        ASSERT_GT(stage.fakePid(), 0);
        ::kill(stage.fakePid(), SIGUSR1);
        expectDrawnRun(stage, run.status(), key);
        EXPECT_EQ(readFile(stage.dir.file("err")), "") << key;
    }
}

// auto draws on the terminal only when the console is a terminal on both
// sides and TERM can draw, and takes a window first where an X server is
// named; a run with either side redirected starts no display program, and
// not a byte of terminal graphics is written.
TEST(DisplayProgram, AutoTakesTheTerminalOnlyForAConsoleThatIsOne) {
    struct Case {
        const char* name;
        bool inputTerminal, outputTerminal;
        const char* term;
        const char* display;
        const char* started;  // the display program started, or nullptr
    };
    const Case cases[] = {
        {"a terminal console", true, true, "xterm-256color", nullptr, "zcurve-terminal"},
        {"TERM dumb", true, true, "dumb", nullptr, nullptr},
        {"TERM unset", true, true, nullptr, nullptr, nullptr},
        {"output redirected", true, false, "xterm", nullptr, nullptr},
        {"input redirected", false, true, "xterm", nullptr, nullptr},
        {"an X server named", true, true, "xterm", ":7", "zcurve-window"},
    };
    for (const Case& c : cases) {
        Stage stage;
        runAuto(stage, c.name, c.inputTerminal, c.outputTerminal, c.term, c.display, c.started);
    }
}

// A window that cannot be had after all (a DISPLAY whose server does not
// answer, or garbage; no window program beside zcurve; one that ends before
// it answers) sends auto on to the terminal, where the console is one,
// silently; and to memory where it is not.
TEST(DisplayProgram, AutoGoesOnToTheTerminalWhenTheWindowCannotBeHad) {
    const std::string window = ZCURVE_BUILD_DIR "/zcurve-window";
    const bool haveWindow = ::access(window.c_str(), X_OK) == 0;
    struct Case {
        const char* name;
        const char* windowProgram;  // nullptr: none beside zcurve
        const char* display;
        bool terminal;              // the console is a terminal
        const char* started;        // the last display program started, or nullptr
    };
    const Case cases[] = {
        // Display numbers that no test server takes (they count up from 0).
        {"no server at :64999", window.c_str(), ":64999", true, "zcurve-terminal"},
        {"a DISPLAY that is garbage", window.c_str(), "no such display", true, "zcurve-terminal"},
        {"a forward that is gone", window.c_str(), "localhost:4999", true, "zcurve-terminal"},
        {"no window program", nullptr, ":7", true, "zcurve-terminal"},
        {"a window program that ends before it answers", "/bin/false", ":7", true, "zcurve-terminal"},
        {"no window program, a console that is no terminal", nullptr, ":7", false, nullptr},
    };
    int leftOut = 0;
    for (const Case& c : cases) {
        if (!haveWindow && c.windowProgram == window.c_str()) {
            ++leftOut;
            continue;
        }
        Stage stage(c.windowProgram);
        runAuto(stage, c.name, c.terminal, c.terminal, "xterm", c.display, c.started);
        EXPECT_EQ(readFile(stage.dir.file("err")), "") << c.name;
    }
    // The cases that ran have been checked; a failure among them stands.
    if (leftOut > 0) GTEST_SKIP() << leftOut << " cases need zcurve-window, which is not built";
}

}  // namespace
}  // namespace zcurve::testing

