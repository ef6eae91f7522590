// zcurve-window.exe, the Windows display program, run under wine on an X
// server of the test's own (Xvfb): the test speaks the display protocol to
// it over pipes as zcurve does, looks at the screen with screenshots of the
// root window and types keys with xdotool.
//
// The cross-built program is ZCURVE_WINDOWS_BUILD_DIR/zcurve-window.exe; it
// runs through tools/windows/wine-run in a wine prefix of these tests' own,
// which one test at a time uses (a lock), each with a wine server started
// afresh on its own X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/display_protocol.h"
#include "support/display_program.h"
#include "support/wait.h"
#include "support/x_server.h"

namespace zcurve {
namespace {

using namespace protocol;
using namespace std::chrono_literals;
using testing::palette;
using testing::pixels;

const std::string kProgram = ZCURVE_WINDOWS_BUILD_DIR "/zcurve-window.exe";
const std::string kWineRun = ZCURVE_SOURCE_DIR "/tools/windows/wine-run";
const std::string kWineSetup = ZCURVE_SOURCE_DIR "/tools/windows/wine-setup";
const std::string kPrefix = ZCURVE_WINDOWS_BUILD_DIR "/wine-window-test";

// What the tests lack, or nothing.
std::string missing() {
    for (const char* tool : {"wine", "wineserver", "Xvfb", "xdotool", "import"}) {
        if (!zcurve::testing::onPath(tool)) return std::string("needs ") + tool;
    }
    if (::access(kProgram.c_str(), X_OK) != 0) return "needs the Windows build's " + kProgram;
    return "";
}

int shell(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    std::string text;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The root window's colour, which no palette entry has, so that the window's
// black shows against it.
constexpr Rgb kRoot = {17, 34, 51};

// An X server of its own for one test, on the display number it picks.
using testing::Geometry;

class XServer : public testing::XServer {
public:
    XServer(int width, int height)
        : testing::XServer(std::to_string(width) + "x" + std::to_string(height) + "x24"), width_(width), height_(height) {
        if (display().empty()) return;
        // ImageMagick's display sets the root's colour and ends; it exits
        // with 1 even then, so the screenshots are what tell.
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", kRoot.red, kRoot.green, kRoot.blue);
        run(std::string("display -window root xc:'") + colour + "' >/dev/null 2>&1");
    }
    int width() const { return width_; }
    int height() const { return height_; }

    // The whole screen, as RGB triples.
    std::vector<std::uint8_t> screenshot() const { return testing::screenshot(*this); }

private:
    int width_;
    int height_;
};

// The tests' wine prefix, theirs alone while the session lasts, with a wine
// server that ends with the session: the next test's server and wine's own
// programs start afresh on that test's X server.
class WineSession {
public:
    explicit WineSession(const XServer& x) {
        lock_ = ::open((kPrefix + ".tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        ready_ = x.run(kWineSetup + " '" + kPrefix + "' >/dev/null 2>&1") == 0;
    }
    ~WineSession() {
        shell("export WINEPREFIX='" + kPrefix + "'; wineserver --kill >/dev/null 2>&1; wineserver --wait >/dev/null 2>&1");
        if (lock_ >= 0) ::close(lock_);
    }
    bool ready() const { return ready_; }

private:
    int lock_ = -1;
    bool ready_ = false;
};

// zcurve-window.exe under wine, with pipes on its standard input and output.
class WindowProgram {
public:
    explicit WindowProgram(const XServer& x)
        : program_(kWineRun, {kWineRun, kPrefix, kProgram},
                   [display = x.display()] { ::setenv("DISPLAY", display.c_str(), 1); }) {
        ::signal(SIGPIPE, SIG_IGN);
    }

    testing::ZcurveEnd& talk() { return program_.talk(); }
    // True if the program's output ends within the limit with no message more.
    bool outputEnds(std::chrono::milliseconds limit = zcurve::testing::kPatience) {
        return !talk().next(limit) && talk().sawEnd();
    }
    // The program's exit status, or -1 if it has not ended within the limit.
    int exitStatus(std::chrono::milliseconds limit = zcurve::testing::kPatience) {
        const std::optional<int> status = program_.wait(limit);
        if (!status) return -1;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }

private:
    testing::DisplayProgram program_;
};

// The window's client area on the screen (wine's X window for it; with no
// window manager nothing draws a frame around it).
bool windowGeometry(const XServer& x, Geometry& g) {
    const testing::Found found = testing::findZcurveWindow(x);
    g = found.geometry;
    return found.id != 0;
}

// Waits until the window is on the screen.
bool windowShown(const XServer& x) {
    return x.run("timeout 10 xdotool search --sync --onlyvisible --name '^zcurve$' >/dev/null") == 0;
}

// Waits until the window is gone: the X server drops the windows of a
// program that ended as it notices the end.
bool windowGone(const XServer& x) {
    return zcurve::testing::waitFor([&] { return x.run("xdotool search --name '^zcurve$' >/dev/null") != 0; });
}

// Every index in vertical bands of 40 columns, 0 to 15 in the top half and
// 15 to 0 in the bottom half, so that a picture upside down, mirrored or
// shifted shows.
std::vector<std::uint8_t> bands() {
    std::vector<std::uint8_t> screen(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int band = x / 40;
            screen[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(y < kHeight / 2 ? band : 15 - band);
        }
    }
    return screen;
}

// The screen as it should look: the root's colour, the window's client area
// g black, and in it the indices at a whole scale, centred.
std::vector<std::uint8_t> expectedScreen(const XServer& x, const Geometry& g, const std::vector<std::uint8_t>* indices,
                                         int scale) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(x.width() * x.height() * 3));
    const auto put = [&](int col, int row, const Rgb& c) {
        const auto at = static_cast<std::size_t>((row * x.width() + col) * 3);
        rgb[at] = c.red;
        rgb[at + 1] = c.green;
        rgb[at + 2] = c.blue;
    };
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const bool inWindow = col >= g.x && col < g.x + g.width && row >= g.y && row < g.y + g.height;
            put(col, row, inWindow ? Rgb{} : kRoot);
        }
    }
    if (indices == nullptr) return rgb;
    const Palette colours = palette();
    const int left = g.x + (g.width - kWidth * scale) / 2;
    const int top = g.y + (g.height - kHeight * scale) / 2;
    for (int row = 0; row < kHeight * scale; ++row) {
        for (int col = 0; col < kWidth * scale; ++col) {
            put(left + col, top + row, colours[(*indices)[static_cast<std::size_t>((row / scale) * kWidth + col / scale)]]);
        }
    }
    return rgb;
}

// Takes screenshots until one equals expected (the X server may show a
// drawing a moment after wine has made it); the last one taken.
bool screenShows(const XServer& x, const std::vector<std::uint8_t>& expected) {
    return zcurve::testing::waitFor([&] { return x.screenshot() == expected; });
}

// An X screen's size and how the window fits on it.
struct ScreenFit {
    int width, height;
    int scale;  // the largest whole scale whose window, with wine's frame, fits
    bool userCloses;  // the user closes the window (Alt+F4), rather than zcurve
};

TEST(GdiWindow, ShowsThePictureAtTheScaleThatFitsAndAnswers) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    // 1600 × 1200 takes 2 × (1280 × 960) and its frame; 1280 × 1024 would
    // take 1280 × 960 but not its frame, so 1.
    for (const ScreenFit screen : {ScreenFit{1600, 1200, 2, false}, ScreenFit{1280, 1024, 1, true}}) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        XServer x(screen.width, screen.height);
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        WineSession wine(x);
        ASSERT_TRUE(wine.ready()) << "the wine prefix could not be set up";
        WindowProgram program(x);
        std::optional<testing::Reply> message;

        ASSERT_TRUE(program.talk().send([](auto& out) { encodeHello(out, palette()); }));
        message = program.talk().next(30s);
        ASSERT_TRUE(message) << "no answer to hello";
        ASSERT_EQ(message->type, Type::ready);
        EXPECT_EQ(message->version, kVersion);
        ASSERT_TRUE(windowShown(x));
        Geometry g;
        ASSERT_TRUE(windowGeometry(x, g));
        EXPECT_EQ(g.width, kWidth * screen.scale);
        EXPECT_EQ(g.height, kHeight * screen.scale);
        // Centred: across exactly; down, the frame's caption (which nothing
        // draws here) moves the client area by half its height.
        EXPECT_EQ(g.x, (screen.width - g.width) / 2);
        EXPECT_GE(g.y, (screen.height - g.height) / 2);
        EXPECT_LE(g.y, (screen.height - g.height) / 2 + 20);
        EXPECT_TRUE(screenShows(x, expectedScreen(x, g, nullptr, 1))) << "the window is not black when ready";

        std::vector<std::uint8_t> picture = bands();
        ASSERT_TRUE(program.talk().send(pixels(picture, 0, 0, kWidth, kHeight)));
        ASSERT_TRUE(program.talk().send([](auto& out) { encodePresent(out, 7); }));
        message = program.talk().next();
        ASSERT_TRUE(message);
        ASSERT_EQ(message->type, Type::presented);
        EXPECT_EQ(message->serial, 7u);
        EXPECT_TRUE(screenShows(x, expectedScreen(x, g, &picture, screen.scale))) << "the picture does not show";

        // A rectangle changes only its own pixels.
        for (int y = 400; y < 430; ++y) {
            for (int col = 600; col < 620; ++col) picture[static_cast<std::size_t>(y * kWidth + col)] = 14;
        }
        ASSERT_TRUE(program.talk().send(pixels(picture, 600, 400, 20, 30)));
        ASSERT_TRUE(program.talk().send([](auto& out) { encodePresent(out, 8); }));
        message = program.talk().next();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->serial, 8u);
        EXPECT_TRUE(screenShows(x, expectedScreen(x, g, &picture, screen.scale))) << "the rectangle does not show";

        // Pixels not yet presented stay off the screen, even when the window
        // is drawn again at another size: there the last picture presented
        // shows at the scale that fits, centred.
        std::vector<std::uint8_t> unpresented = picture;
        unpresented[0] = 12;
        ASSERT_TRUE(program.talk().send(pixels(unpresented, 0, 0, 1, 1)));
        ASSERT_EQ(x.run("xdotool search --name '^zcurve$' windowsize --sync 1000 700"), 0);
        Geometry resized;
        ASSERT_TRUE(windowGeometry(x, resized));
        ASSERT_EQ(resized.width, 1000);
        ASSERT_EQ(resized.height, 700);
        EXPECT_TRUE(screenShows(x, expectedScreen(x, resized, &picture, 1)))
            << "the resized window does not show the picture presented";

        // Presents are answered no faster than the display refreshes (at
        // most 100 Hz here): ten take at least nine periods of 10 ms.
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t serial = 100; serial < 110; ++serial) {
            ASSERT_TRUE(program.talk().send([&](auto& out) { encodePresent(out, serial); }));
            message = program.talk().next();
            ASSERT_TRUE(message);
            ASSERT_EQ(message->type, Type::presented);
            ASSERT_EQ(message->serial, serial);
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);

        for (const auto& [name, key] : {std::pair{"Return", Key::enter}, std::pair{"Escape", Key::escape}}) {
            ASSERT_EQ(x.run(std::string("xdotool search --name '^zcurve$' windowfocus --sync key ") + name), 0);
            message = program.talk().next();
            ASSERT_TRUE(message) << name << " gave no input";
            EXPECT_EQ(message->type, Type::input);
            EXPECT_EQ(message->key, key) << name;
        }

        if (screen.userCloses) {
            // Typed through the server's test extension, not sent to the
            // window: the window goes with the program at the press, and a
            // release sent to it would find no window.
            ASSERT_EQ(x.run("xdotool search --name '^zcurve$' windowfocus --sync"), 0);
            ASSERT_EQ(x.run("xdotool key alt+F4"), 0);
            message = program.talk().next();
            ASSERT_TRUE(message) << "closing the window gave no input";
            EXPECT_EQ(message->type, Type::input);
            EXPECT_EQ(message->key, Key::windowClosed);
        } else {
            ASSERT_TRUE(program.talk().send([](auto& out) { encodeClose(out); }));
            message = program.talk().next();
            ASSERT_TRUE(message) << "no answer to close";
            EXPECT_EQ(message->type, Type::closed);
        }
        EXPECT_TRUE(program.outputEnds());
        EXPECT_EQ(program.exitStatus(), 0);
        EXPECT_TRUE(windowGone(x)) << "the window is still there";
    }
}

// What zcurve sends, from the start: bytes that are not the protocol (and
// zcurve's end stays open), or none and then the end of its output.
struct Gone {
    const char* what;
    bool afterReady;  // a hello comes first, answered with ready
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> messageOf(Type type, const std::vector<std::uint8_t>& body) {
    const auto length = static_cast<std::uint32_t>(1 + body.size());
    // Sized first and filled in place: GCC 12 sees a false bound in an
    // insert after an initialiser list.
    std::vector<std::uint8_t> out(5 + body.size());
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (8 * i));
    out[4] = static_cast<std::uint8_t>(type);
    std::copy(body.begin(), body.end(), out.begin() + 5);
    return out;
}

TEST(GdiWindow, EndsWhenZcurveIsGone) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    std::vector<std::uint8_t> hello;
    encodeHello(hello, palette());
    const Gone cases[] = {
        {"the end of input before hello", false, {}},
        {"a length of 0", false, {0, 0, 0, 0}},
        {"pixels before hello", false, pixels(bands(), 0, 0, 1, 1)},
        {"the end of input", true, {}},
        {"a second hello", true, hello},
        {"an index of 16", true, messageOf(Type::pixels, {0, 0, 0, 0, 1, 0, 1, 0, 16})},
        {"a message for zcurve", true, messageOf(Type::ready, {1, 0})},
    };
    XServer x(1280, 1024);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WineSession wine(x);
    ASSERT_TRUE(wine.ready()) << "the wine prefix could not be set up";
    for (const Gone& gone : cases) {
        SCOPED_TRACE(gone.what);
        WindowProgram program(x);
        std::optional<testing::Reply> message;
        if (gone.afterReady) {
            ASSERT_TRUE(program.talk().send(hello));
            message = program.talk().next(30s);
            ASSERT_TRUE(message);
            ASSERT_EQ(message->type, Type::ready);
            ASSERT_TRUE(windowShown(x));
        }
        if (gone.bytes.empty()) program.talk().closeInput();
        ASSERT_TRUE(program.talk().send(gone.bytes));
        EXPECT_TRUE(program.outputEnds()) << "its output does not end";
        EXPECT_EQ(program.exitStatus(), 1);
        EXPECT_TRUE(windowGone(x)) << "the window is still there";
    }
}

TEST(GdiWindow, RefusesAnotherVersion) {
    if (const std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    XServer x(1280, 1024);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WineSession wine(x);
    ASSERT_TRUE(wine.ready()) << "the wine prefix could not be set up";
    WindowProgram program(x);
    // A hello of version 2: the magic and the version, nothing more.
    ASSERT_TRUE(program.talk().send(messageOf(Type::hello, {'Z', 'C', 'D', 'P', 2, 0})));
    std::optional<testing::Reply> message;
    message = program.talk().next(30s);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->type, Type::failed);
    EXPECT_NE(message->reason.find("version 2"), std::string_view::npos) << message->reason;
    EXPECT_TRUE(program.outputEnds());
    EXPECT_EQ(program.exitStatus(), 1);
    EXPECT_TRUE(windowGone(x));
}

}  // namespace
}  // namespace zcurve
