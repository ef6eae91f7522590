// The picture in a real window: the real zcurve and the real zcurve-window
// beside it, under an X server of the test's own (Xvfb), with screenshots,
// keys sent to the window, and the server or the window taken away; and the
// cases every display program shares, each run against the fake display
// program and the real window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "staged_zcurve.h"
#include "picture_model.h"
#include "png_reader.h"
#include "transcript.h"
#include "support/x_server.h"

namespace zcurve::testing {
namespace {

using namespace rig;

const std::string kWindowProgram = ZCURVE_BUILD_DIR "/zcurve-window";
const std::string kFiveLines = "1\n14\n\n\n\n";  // the sixth, the closing wait's, is left to the window

bool haveWindowProgram() { return ::access(kWindowProgram.c_str(), X_OK) == 0; }

bool haveServerTools() { return onPath("Xvfb") && onPath("xdotool") && onPath("import"); }

bool windowShown(const XServer& x) {
    return x.run("xdotool search --onlyvisible --name '^zcurve$' >/dev/null 2>&1") == 0;
}

bool windowThere(const XServer& x) { return x.run("xdotool search --name '^zcurve$' >/dev/null 2>&1") == 0; }

Geometry windowGeometry(const XServer& x) { return findZcurveWindow(x).geometry; }

// The children of a process, from /proc.
std::vector<pid_t> children(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> found;
    for (pid_t child; in >> child;) found.push_back(child);
    return found;
}

TEST(Window, ShowsThePictureAndTakesTheClosingKey) {
    if (!haveWindowProgram()) GTEST_SKIP() << "zcurve-window is not built";
    if (!haveServerTools()) GTEST_SKIP() << "needs Xvfb, xdotool and import";

    for (const char* key : {"Return", "Escape"}) {
        XServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        const Stage stage(kWindowProgram.c_str(), nullptr);
        Session run(stage, {}, {{"DISPLAY", x.display().c_str()}, {"WAYLAND_DISPLAY", nullptr}});
        run.type(kFiveLines);

        ASSERT_TRUE(waitFor([&] { return windowShown(x); })) << "no window";
        const Geometry g = windowGeometry(x);
        EXPECT_EQ(g.width, 1280);  // the largest whole scale that fits 1280 × 1024
        EXPECT_EQ(g.height, 960);
        const std::vector<std::uint8_t> expected = windowRgb(modelPicture(1, 14), g.width, g.height);
        std::vector<std::uint8_t> shot;
        EXPECT_TRUE(waitFor([&] { return (shot = screenshot(x, g)) == expected; }))
            << "the window does not show the picture";

        if (std::string(key) == "Return") {
            // Resized, the window draws the picture again at the scale that fits.
            x.run("xdotool search --name '^zcurve$' windowsize --sync 1000 700");
            const Geometry resized = windowGeometry(x);
            EXPECT_EQ(resized.width, 1000);
            EXPECT_EQ(resized.height, 700);
            const std::vector<std::uint8_t> again = windowRgb(modelPicture(1, 14), resized.width, resized.height);
            EXPECT_TRUE(waitFor([&] { return screenshot(x, resized) == again; }))
                << "the resized window does not show the picture";
        }

        // The key's release may reach a window that zcurve, already ending,
        // has taken away: xdotool then fails though the key did its work.
        // Whether zcurve ended is what counts; a key that was lost is sent again.
        const bool ended = waitFor([&] {
            x.run(std::string("xdotool search --name '^zcurve$' windowfocus --sync key ") + key + " >/dev/null 2>&1");
            return run.ended(std::chrono::seconds(1));
        });
        ASSERT_TRUE(ended) << key << " did not end the closing wait";
        ASSERT_EQ(run.status(), 0) << key;
        EXPECT_EQ(readFile(stage.dir.file("out")), modelTranscript(false));
        EXPECT_EQ(readFile(stage.dir.file("err")), "");
        EXPECT_FALSE(windowThere(x)) << "the window is still there";
    }
}

// The X server or the window taken away, during the frames or while the
// picture is shown: the run goes on as with a closed window, to its stop,
// with the picture and the animation saved whole.
TEST(Window, AServerOrWindowTakenAwayIsAWindowClosed) {
    if (!haveWindowProgram()) GTEST_SKIP() << "zcurve-window is not built";
    if (!haveServerTools() || !onPath("xkill")) GTEST_SKIP() << "needs Xvfb, xdotool, import and xkill";

    enum class When { frames, closingWait };
    struct Case {
        const char* name;
        When when;
        const char* command;  // nullptr: the server is killed
    };
    const Case cases[] = {
        {"server killed during the frames", When::frames, nullptr},
        {"server killed while the picture is shown", When::closingWait, nullptr},
        {"xdotool windowkill", When::closingWait, "xdotool search --name '^zcurve$' windowkill"},
        {"xkill", When::closingWait, "xkill -id $(xdotool search --name '^zcurve$') >/dev/null"},
    };
    for (const Case& c : cases) {
        XServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        const Stage stage(kWindowProgram.c_str(), nullptr);
        // --display window: a window that cannot be opened says why at once.
        Session run(stage, {"--display", "window", "--save-picture", "pic.png", "--save-animation", "anim.gif"},
                    {{"DISPLAY", x.display().c_str()}, {"WAYLAND_DISPLAY", nullptr}});
        run.type(kFiveLines);
        ASSERT_TRUE(waitFor([&] { return windowShown(x) || !readFile(stage.dir.file("err")).empty(); }) &&
                    windowShown(x))
            << c.name << ": no window: " << readFile(stage.dir.file("err"));
        const std::vector<pid_t> programs = children(run.pid());
        ASSERT_EQ(programs.size(), 1U) << c.name;

        if (c.when == When::frames) {
            // zcurve held still while the window shows its first frames; the
            // server goes, and the window program with it.
            ::kill(run.pid(), SIGSTOP);
            EXPECT_FALSE(inConsoleWait(run.pid())) << c.name << ": the frames were already drawn";
            x.kill(SIGKILL);
            EXPECT_TRUE(waitFor([&] { return processEnded(programs[0]); })) << c.name;
            ::kill(run.pid(), SIGCONT);
        } else {
            ASSERT_TRUE(waitFor([&] { return inConsoleWait(run.pid()); })) << c.name;
            if (c.command == nullptr) {
                x.kill(SIGKILL);
            } else {
                x.run(c.command);
            }
        }
        EXPECT_EQ(run.status(), 0) << c.name;
        EXPECT_EQ(readFile(stage.dir.file("out")), modelTranscript(false)) << c.name;
        EXPECT_EQ(readFile(stage.dir.file("err")), "") << c.name;
        Image image;
        ASSERT_TRUE(readPng(stage.dir.file("pic.png"), image)) << c.name;
        EXPECT_TRUE(image.rgb == toRgb(modelPicture(1, 14))) << c.name;
        EXPECT_EQ(gifFrames(stage.dir.file("anim.gif")), 30) << c.name;
        EXPECT_TRUE(processEnded(programs[0])) << c.name;
    }
}

// Under a window manager (openbox, whose frame has borders of one pixel and
// a title bar) on a 1280 × 1024 screen, the window keeps the size it asked
// for: a whole scale, the frame around it, the picture exact in it. It says
// whose it is and how small it may go.
TEST(Window, UnderAWindowManagerTheWindowKeepsItsScale) {
    if (!haveWindowProgram()) GTEST_SKIP() << "zcurve-window is not built";
    if (!haveServerTools() || !onPath("openbox") || !onPath("xprop") || !onPath("xwininfo")) {
        GTEST_SKIP() << "needs Xvfb, xdotool, import, xprop, xwininfo and openbox";
    }
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const pid_t manager = ::fork();
    if (manager == 0) {
        ::setenv("DISPLAY", x.display().c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(waitFor([&] { return x.run("xprop -root _NET_WORKAREA | grep -q ' = '") == 0; }))
        << "openbox did not start";

    const Stage stage(kWindowProgram.c_str(), nullptr);
    Session run(stage, {"--display", "window"}, {{"DISPLAY", x.display().c_str()}, {"WAYLAND_DISPLAY", nullptr}});
    run.type(kFiveLines);
    ASSERT_TRUE(waitFor([&] { return inConsoleWait(run.pid()); }));
    ASSERT_TRUE(waitFor([&] { return windowShown(x); })) << "no window";
    // Scale 2 with its frame is wider than the screen: scale 1. The place
    // of a window in a frame is xwininfo's to tell (xdotool counts the
    // frame's offset twice).
    std::string info;
    x.run("xwininfo -id $(xdotool search --name '^zcurve$')", &info);
    const auto field = [&](const std::string& name) {
        const std::size_t at = info.find(name + ":");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size() + 1);
    };
    const Geometry g{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    EXPECT_TRUE(waitFor([&] { return screenshot(x, g) == windowRgb(modelPicture(1, 14), 640, 480); }))
        << "the window does not show the picture";
    x.run("import -window root '" + stage.dir.file("managed.png") + "' 2>/dev/null");
    if (const char* keep = std::getenv("ZCURVE_TEST_SCREENSHOTS"); keep != nullptr && *keep != '\0') {
        x.run("cp '" + stage.dir.file("managed.png") + "' '" + keep + "/window-under-openbox.png'");
    }

    std::string hints;
    x.run("xprop -id $(xdotool search --name '^zcurve$') _NET_WM_PID WM_NORMAL_HINTS", &hints);
    const std::vector<pid_t> programs = children(run.pid());
    ASSERT_EQ(programs.size(), 1U);
    EXPECT_NE(hints.find("_NET_WM_PID(CARDINAL) = " + std::to_string(programs[0]) + "\n"), std::string::npos) << hints;
    EXPECT_NE(hints.find("program specified minimum size: 640 by 480"), std::string::npos) << hints;

    run.type("\n");
    EXPECT_EQ(run.status(), 0);
    EXPECT_EQ(readFile(stage.dir.file("err")), "");
    ::kill(manager, SIGTERM);
    ::waitpid(manager, nullptr, 0);
}

// A window program that cannot show a window says why, in one line, when a
// window was asked for; auto falls back to memory without a word. Either
// way the picture is drawn.
TEST(Window, AWindowProgramThatFailsIsToldOnlyWhenAWindowWasAskedFor) {
    if (!haveWindowProgram()) GTEST_SKIP() << "zcurve-window is not built";
    for (const char* mode : {"window", "auto"}) {
        const Stage stage(kWindowProgram.c_str(), nullptr);
        // A display that no server answers: the program fails to connect.
        Session run(stage, {"--display", mode, "--save-picture", "pic.png"},
                    {{"DISPLAY", ":65000"}, {"XAUTHORITY", "/nonexistent"}});
        run.type("3\n14\n\n\n\n\n");
        EXPECT_EQ(run.status(), 0) << mode;
        EXPECT_EQ(readFile(stage.dir.file("out")), modelTranscript(false)) << mode;
        const std::string err = readFile(stage.dir.file("err"));
        if (std::string(mode) == "window") {
            EXPECT_EQ(err.rfind("zcurve: no window could be opened: ", 0), 0U) << err;
            EXPECT_NE(err.find(":65000"), std::string::npos) << "the program's reason names the display: " << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        Image image;
        ASSERT_TRUE(readPng(stage.dir.file("pic.png"), image)) << mode;
        EXPECT_TRUE(image.rgb == toRgb(modelPicture(3, 14))) << mode;
    }
}

// The cases that hold for every display program, written once and run
// against two: the fake (tests/fake_display_program.cpp), which any machine
// runs, and the real zcurve-window under an X server of the test's own.
struct DisplaySide {
    const char* name;
    const char* window;  // the window kind's program beside zcurve
    const char* others;  // every other kind's, or nullptr: none
    bool real;           // the real window program: it needs its X server
};

const DisplaySide kSides[] = {
    {"fake", ZCURVE_FAKE_DISPLAY, ZCURVE_FAKE_DISPLAY, false},
    {"window", ZCURVE_BUILD_DIR "/zcurve-window", nullptr, true},
};

// A side's name, where a case's name shows its parameter.
void PrintTo(const DisplaySide& side, std::ostream* out) { *out << side.name; }

class EitherDisplayProgram : public ::testing::TestWithParam<DisplaySide> {
protected:
    void SetUp() override {
        if (!GetParam().real) return;  // the fake asks no X server
        if (!haveWindowProgram()) GTEST_SKIP() << "zcurve-window is not built";
        if (!haveServerTools()) GTEST_SKIP() << "needs Xvfb, xdotool and import";
        server_.emplace();
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    }

    // The environment of a run: the test's own server for the real program,
    // for the fake a display that nothing answers, as it never asks one.
    Session::Environment environment() const {
        if (!server_) return {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", nullptr}};
        return {{"DISPLAY", server_->display().c_str()}, {"XAUTHORITY", nullptr}, {"WAYLAND_DISPLAY", nullptr}};
    }

    // Whether a window named zcurve is on the server, and shown; the fake's
    // never is.
    bool windowThere() const { return server_ && zcurve::testing::windowThere(*server_); }
    bool windowShown() const { return server_ && zcurve::testing::windowShown(*server_); }

    // The limits' run: under PREFIX, with --display window and auto, the
    // picture drawn in memory, --display window saying WHY in one line, auto
    // silent, and no window left.
    void expectLimitsLeaveThePictureDrawn(const std::vector<std::string>& prefix, const char* why) const {
        for (const char* mode : {"window", "auto"}) {
            const std::string label = std::string(GetParam().name) + ", --display " + mode;
            const Stage stage(GetParam().window, GetParam().others);
            ::chmod(stage.dir.path().c_str(), 0777);
            Wiring wiring;
            wiring.prefix = prefix;
            Session run(stage, {"--display", mode, "--save-picture", "pic.png"}, environment(), wiring);
            run.type("3\n14\n\n\n\n\n");
            EXPECT_EQ(run.status(), 0) << label;
            EXPECT_EQ(readFile(stage.dir.file("out")), modelTranscript(false)) << label;
            const std::string err = readFile(stage.dir.file("err"));
            if (std::string(mode) == "window") {
                EXPECT_EQ(err.rfind("zcurve: no window could be opened: ", 0), 0U) << label << ": " << err;
                EXPECT_NE(err.find(why), std::string::npos) << label << ": " << err;
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << label << ": " << err;
            } else {
                EXPECT_EQ(err, "") << label;
            }
            Image image;
            ASSERT_TRUE(readPng(stage.dir.file("pic.png"), image)) << label;
            EXPECT_TRUE(image.rgb == toRgb(modelPicture(3, 14))) << label;
            EXPECT_FALSE(windowThere()) << label;
        }
    }

private:
    std::optional<XServer> server_;
};

INSTANTIATE_TEST_SUITE_P(, EitherDisplayProgram, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<DisplaySide>& side) { return std::string(side.param.name); });

// However zcurve ends, the display program sees the end of its input and
// ends, and its window goes: a normal stop, the end of input in the closing
// wait (F6501), a SIGTERM, a SIGKILL.
TEST_P(EitherDisplayProgram, NeverOutlivesZcurve) {
    struct Case {
        const char* name;
        int signal;    // 0: the input decides
        bool endLine;  // the closing wait's line is typed; else the input ends there
        int status;
    };
    const Case cases[] = {
        {"a normal end", 0, true, 0},
        {"F6501 in the closing wait", 0, false, 1},
        {"SIGTERM", SIGTERM, false, 128 + SIGTERM},
        {"SIGKILL", SIGKILL, false, 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        const Stage stage(GetParam().window, GetParam().others);
        Session run(stage, {"--display", "window"}, environment());
        run.type(kFiveLines);
        ASSERT_TRUE(waitFor([&] { return inConsoleWait(run.pid()); })) << c.name;
        const std::vector<pid_t> programs = children(run.pid());
        ASSERT_EQ(programs.size(), 1U) << c.name;
        if (GetParam().real) {
            ASSERT_TRUE(windowShown()) << c.name;
        }
        if (c.signal != 0) {
            ::kill(run.pid(), c.signal);
        } else if (c.endLine) {
            run.type("\n");
        } else {
            run.endInput();
        }
        EXPECT_EQ(run.status(), c.status) << c.name;
        EXPECT_TRUE(waitFor([&] { return processEnded(programs[0]); })) << c.name << ": the display program outlived zcurve";
        EXPECT_TRUE(waitFor([&] { return !windowThere(); })) << c.name << ": the window outlived zcurve";
    }
}

// An address space too small for a dynamically linked display program (the
// loader, the C and C++ libraries), where the static zcurve fits: the
// program ends before it answers.
TEST_P(EitherDisplayProgram, AnAddressSpaceTooSmallForItLeavesThePictureDrawn) {
    if (!linkedStatically(ZCURVE_BINARY)) GTEST_SKIP() << "zcurve is linked dynamically in this build: it would not fit";
    expectLimitsLeaveThePictureDrawn({"prlimit", "--as=3145728"}, "ended before it answered");
}

// One process for the user: the display program cannot be started at all.
// The limit counts every process of the user: the user is one that no
// other test runs as (the saves' tests take 65534, the uninstall's 65533),
// so that what it meets is zcurve's own processes alone.
TEST_P(EitherDisplayProgram, OneProcessForTheUserLeavesThePictureDrawn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run zcurve as another user";
    expectLimitsLeaveThePictureDrawn(
        {"prlimit", "--nproc=1", "setpriv", "--reuid=65532", "--regid=65532", "--clear-groups"},
        "Resource temporarily unavailable");
}

}  // namespace
}  // namespace zcurve::testing
