// zcurve-window under an X server of its own (Xvfb), driven through the
// display protocol as zcurve drives it; what it shows is read back from the
// screen with ImageMagick's import, and keys and the window's end come from
// xdotool or from a client of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/display_protocol.h"
#include "support/display_program.h"
#include "support/wait.h"
#include "support/x_server.h"

namespace zcurve::x11 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using zcurve::testing::Bytes;
using zcurve::testing::closeMessage;
using zcurve::testing::Colour;
using zcurve::testing::colour255;
using zcurve::testing::ZcurveEnd;
using zcurve::testing::DisplayProgram;
using zcurve::testing::hello;
using zcurve::testing::kPatience;
using zcurve::testing::palette;
using zcurve::testing::pixels;
using zcurve::testing::present;
using zcurve::testing::onPath;
using zcurve::testing::waitFor;
using zcurve::testing::findZcurveWindow;
using zcurve::testing::Found;
using zcurve::testing::Geometry;
using zcurve::testing::screenshot;
using zcurve::testing::XServer;

bool haveTools() { return onPath("Xvfb") && onPath("xdotool") && onPath("import"); }

// zcurve-window with the protocol on two pipes, as zcurve starts it.
class WindowProgram {
public:
    // display: the DISPLAY it gets; null for none.
    explicit WindowProgram(const char* display)
        : keeper_(display), program_(ZCURVE_WINDOW_PROGRAM, {"zcurve-window"}, [display] {
              if (display != nullptr) {
                  ::setenv("DISPLAY", display, 1);
              } else {
                  ::unsetenv("DISPLAY");
              }
          }) {}

    ZcurveEnd& talk() { return program_.talk(); }
    // The program's wait status once it has ended within limit; none if it has not.
    std::optional<int> wait(std::chrono::milliseconds limit = kPatience) { return program_.wait(limit); }

private:
    // The program connects as soon as it starts. A server that has just
    // started resets when its last client leaves (the check that it takes
    // connections was one) and refuses connections meanwhile: one
    // connection of the test's own, made once the server takes it and held
    // while the program lives, keeps it from resetting. Only for a server
    // of the tests' own, whose socket is there: a display that names none
    // is what some tests give the program on purpose.
    struct Keeper {
        explicit Keeper(const char* display) {
            ::signal(SIGPIPE, SIG_IGN);
            struct stat socket {};
            if (display != nullptr && display[0] == ':' &&
                ::stat((std::string("/tmp/.X11-unix/X") + (display + 1)).c_str(), &socket) == 0) {
                waitFor([&] {
                    connection = xcb_connect(display, nullptr);
                    if (xcb_connection_has_error(connection) == 0) return true;
                    xcb_disconnect(connection);
                    connection = nullptr;
                    return false;
                });
            }
        }
        ~Keeper() {
            if (connection != nullptr) xcb_disconnect(connection);
        }
        Keeper(const Keeper&) = delete;
        Keeper& operator=(const Keeper&) = delete;
        xcb_connection_t* connection = nullptr;
    };

    Keeper keeper_;
    DisplayProgram program_;
};

// Channel c (0 red, 1 green, 2 blue) of a colour.
std::uint8_t channel(const Colour& colour, int c) {
    return static_cast<std::uint8_t>(c == 0 ? colour.red : c == 1 ? colour.green : colour.blue);
}

// A test picture in all 16 colours that changes from each pixel to the
// next, so that a pixel shown one place off shows the wrong colour.
Bytes testPattern(int variant = 0) {
    Bytes indices(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            indices[static_cast<std::size_t>(y * 640 + x)] =
                static_cast<std::uint8_t>((5 * x + 3 * y + x / 64 + variant) % 16);
        }
    }
    return indices;
}

// What the window should show: the picture at scale, its top-left corner
// at (left, top) in the window, black around it; RGB triples, row by row.
Bytes expectedWindow(const Bytes& indices, const Geometry& window, int scale, int left, int top) {
    Bytes rgb(static_cast<std::size_t>(window.width * window.height * 3), 0);
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const int px = x - left;
            const int py = y - top;
            if (px < 0 || py < 0 || px >= 640 * scale || py >= 480 * scale) continue;
            const int index = indices[static_cast<std::size_t>((py / scale) * 640 + px / scale)];
            for (int c = 0; c < 3; ++c) {
                rgb[static_cast<std::size_t>((y * window.width + x) * 3 + c)] = channel(colour255(index), c);
            }
        }
    }
    return rgb;
}

bool windowGone(const XServer& x) { return x.run("xdotool search --name '^zcurve$' >/dev/null 2>&1") == 1; }


// Starts the program on x and has it show picture (presented as serial 1).
::testing::AssertionResult startShowing(WindowProgram& program, const Bytes& picture) {
    program.talk().send(hello());
    const auto ready = program.talk().next();
    if (!ready) return ::testing::AssertionFailure() << "no ready";
    if (ready->type != protocol::Type::ready) {
        return ::testing::AssertionFailure() << "not ready but message " << static_cast<int>(ready->type) << ": "
                                             << ready->reason;
    }
    program.talk().send(pixels(picture, 0, 0, 640, 480));
    program.talk().send(present(1));
    const auto presented = program.talk().next();
    if (!presented || presented->type != protocol::Type::presented || presented->serial != 1) {
        return ::testing::AssertionFailure() << "no presented 1";
    }
    return ::testing::AssertionSuccess();
}

TEST(WindowProgram, ThePictureFillsTheWindowAtTheScaleThatFits) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WindowProgram program(x.display().c_str());
    const Bytes picture = testPattern();
    ASSERT_TRUE(startShowing(program, picture));

    // 1280 × 1024 takes scale 2: a window of 1280 × 960, centred on the screen.
    const Found window = findZcurveWindow(x);
    EXPECT_EQ(window.geometry.x, 0);
    EXPECT_EQ(window.geometry.y, 32);
    ASSERT_EQ(window.geometry.width, 1280);
    ASSERT_EQ(window.geometry.height, 960);
    // `presented` means on the screen: no waiting for it.
    EXPECT_TRUE(screenshot(x, window.geometry) == expectedWindow(picture, window.geometry, 2, 0, 0))
        << "the window does not show the picture at scale 2";

    // At 1000 × 700 only scale 1 fits: the picture at ((1000 − 640) / 2, (700 − 480) / 2).
    ASSERT_EQ(x.run("xdotool windowsize --sync " + std::to_string(window.id) + " 1000 700"), 0);
    const Found resized = findZcurveWindow(x);
    ASSERT_EQ(resized.geometry.width, 1000);
    ASSERT_EQ(resized.geometry.height, 700);
    const Bytes expected = expectedWindow(picture, resized.geometry, 1, 180, 110);
    EXPECT_TRUE(waitFor([&] { return screenshot(x, resized.geometry) == expected; }))
        << "the resized window does not show the picture at scale 1";

    program.talk().send(closeMessage());
    const auto closed = program.talk().next();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->type, protocol::Type::closed);
}

// The window is made as the program starts, so that zcurve may start it
// ahead, and mapped only once hello has come; with no hello ever, at the
// end of its input, the program ends without having shown it, as zcurve
// gone (status 1).
TEST(WindowProgram, TheWindowIsMadeAtStartAndMappedAtHello) {
    if (!haveTools() || !onPath("xwininfo")) GTEST_SKIP() << "needs Xvfb, xdotool, ImageMagick's import and xwininfo";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const auto mapState = [&] {
        std::string text;
        x.run("xwininfo -name zcurve 2>/dev/null | sed -n 's/^ *Map State: //p'", &text);
        return text;
    };
    for (const bool greeted : {true, false}) {
        WindowProgram program(x.display().c_str());
        ASSERT_TRUE(waitFor([&] { return !mapState().empty(); })) << "no window was made before hello";
        EXPECT_EQ(mapState(), "IsUnMapped\n");
        if (greeted) {
            ASSERT_TRUE(startShowing(program, testPattern()));
            EXPECT_EQ(mapState(), "IsViewable\n");
            program.talk().send(closeMessage());
        } else {
            program.talk().closeInput();
            EXPECT_FALSE(program.talk().next().has_value());
            EXPECT_TRUE(program.talk().sawEnd());
        }
        const auto status = program.wait();
        ASSERT_TRUE(status.has_value());
        // Ended by close, or by zcurve gone before hello.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == (greeted ? 0 : 1)) << greeted;
        EXPECT_TRUE(waitFor([&] { return windowGone(x); })) << greeted;
    }
}

// The first picture is drawn where it differs from the black window: all
// of it where index 0 is not black (here white), only the part of other
// indices where it is.
TEST(WindowProgram, TheFirstPictureIsDrawnWhereItDiffersFromTheBlackWindow) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    for (const bool whiteZero : {true, false}) {
        WindowProgram program(x.display().c_str());
        protocol::Palette colours = palette();
        if (whiteZero) colours[0] = {255, 255, 255};
        Bytes greeting;
        protocol::encodeHello(greeting, colours);
        program.talk().send(greeting);
        const auto ready = program.talk().next();
        ASSERT_TRUE(ready && ready->type == protocol::Type::ready);
        Bytes picture(640 * 480, 0);
        for (int y = 100; y < 110; ++y) {
            for (int column = 300; column < 320; ++column) picture[static_cast<std::size_t>(y * 640 + column)] = 12;
        }
        program.talk().send(pixels(picture, 0, 0, 640, 480));
        program.talk().send(present(1));
        const auto presented = program.talk().next();
        ASSERT_TRUE(presented && presented->type == protocol::Type::presented);
        const Found window = findZcurveWindow(x);
        ASSERT_EQ(window.geometry.width, 1280);
        ASSERT_EQ(window.geometry.height, 960);
        Bytes expected = expectedWindow(picture, window.geometry, 2, 0, 0);
        if (whiteZero) {
            for (std::size_t at = 0; at < picture.size(); ++at) {
                if (picture[at] != 0) continue;
                const int px = static_cast<int>(at % 640), py = static_cast<int>(at / 640);
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const std::size_t pixel = static_cast<std::size_t>((2 * py + dy) * 1280 + 2 * px + dx);
                        for (int c = 0; c < 3; ++c) expected[pixel * 3 + static_cast<std::size_t>(c)] = 255;
                    }
                }
            }
        }
        EXPECT_TRUE(screenshot(x, window.geometry) == expected) << (whiteZero ? "white" : "black") << " index 0";
        program.talk().send(closeMessage());
        const auto closed = program.talk().next();
        ASSERT_TRUE(closed && closed->type == protocol::Type::closed);
        ASSERT_TRUE(waitFor([&] { return windowGone(x); }));
    }
}

// A picture like the plot's: a few lines and a dot on black, which the
// window draws as fills rather than as an image.
Bytes sparsePattern() {
    Bytes indices(640 * 480, 0);
    const auto set = [&](int x, int y, std::uint8_t index) { indices[static_cast<std::size_t>(y * 640 + x)] = index; };
    for (int x = 40; x <= 240; ++x) {
        set(x, 40, 9);
        set(x, 200, 9);
    }
    for (int y = 40; y <= 200; ++y) {
        set(40, y, 4);
        set(240, y, 4);
    }
    for (int y = 120; y < 130; ++y) {
        for (int x = 120; x < 130; ++x) set(x, y, 14);
    }
    return indices;
}

TEST(WindowProgram, WhatIsUncoveredIsDrawnAgainAsLastPresented) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // A picture of many colours is drawn again as an image, one of a few
    // lines as fills on the black that the server uncovers.
    for (const bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "a few lines" : "many colours");
        WindowProgram program(x.display().c_str());
        const Bytes picture = sparse ? sparsePattern() : testPattern();
        ASSERT_TRUE(startShowing(program, picture));
        const Found window = findZcurveWindow(x);
        ASSERT_EQ(window.geometry.width, 1280);
        // Pixels received but not presented yet are not shown, even where the
        // window is drawn again.
        const Bytes next = testPattern(1);
        program.talk().send(pixels(next, 0, 0, 640, 480));

        // A white window of another client over part of the picture, then gone.
        xcb_connection_t* other = xcb_connect(x.display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(other), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
        const xcb_window_t cover = xcb_generate_id(other);
        const std::uint32_t values[] = {screen->white_pixel, 1};  // white, override-redirect
        xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, screen->root, 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(other, cover);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        const Geometry covered{100, 100, 400, 300};
        const Bytes white(400 * 300 * 3, 255);
        ASSERT_TRUE(waitFor([&] { return screenshot(x, covered) == white; })) << "the cover is not shown";
        xcb_destroy_window(other, cover);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        xcb_disconnect(other);

        const Bytes shown = expectedWindow(picture, window.geometry, 2, 0, 0);
        EXPECT_TRUE(waitFor([&] { return screenshot(x, window.geometry) == shown; }))
            << "the uncovered part is not drawn again as it was presented";

        program.talk().send(present(2));
        const auto presented = program.talk().next();
        ASSERT_TRUE(presented.has_value());
        EXPECT_EQ(presented->serial, 2u);
        EXPECT_TRUE(screenshot(x, window.geometry) == expectedWindow(next, window.geometry, 2, 0, 0))
            << "the next picture is not shown";
        program.talk().send(closeMessage());
        const auto closed = program.talk().next();
        ASSERT_TRUE(closed && closed->type == protocol::Type::closed);
        ASSERT_TRUE(waitFor([&] { return windowGone(x); }));
    }
}

// A client that has the server to itself while it lives: the server handles
// no other client's requests until it lets go.
class ServerGrab {
public:
    explicit ServerGrab(const XServer& x) : connection_(xcb_connect(x.display().c_str(), nullptr)) {
        xcb_grab_server(connection_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~ServerGrab() { release(); }
    void release() {
        if (connection_ == nullptr) return;
        xcb_ungrab_server(connection_);
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }

private:
    xcb_connection_t* connection_;
};

TEST(WindowProgram, AnAnswerWaitsUntilTheServerHasDoneTheWork) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WindowProgram program(x.display().c_str());
    ASSERT_TRUE(startShowing(program, testPattern()));
    const Found window = findZcurveWindow(x);
    ASSERT_EQ(window.geometry.width, 1280);

    // While the server cannot draw, `presented` must not come; the moment it
    // can, the answer comes and the picture is on the screen. (A small
    // change, so that what the program sends fits in the socket's buffer
    // and the program is not held up merely by writing it.)
    Bytes next = testPattern();
    for (int row = 100; row < 116; ++row) {
        for (int column = 200; column < 216; ++column) next[static_cast<std::size_t>(row * 640 + column)] = 15;
    }
    ServerGrab drawing(x);
    program.talk().send(pixels(next, 200, 100, 16, 16));
    program.talk().send(present(2));
    EXPECT_FALSE(program.talk().next(300ms).has_value()) << "presented before the server drew the picture";
    drawing.release();
    const auto presented = program.talk().next();
    ASSERT_TRUE(presented.has_value());
    EXPECT_EQ(presented->serial, 2u);
    EXPECT_TRUE(screenshot(x, window.geometry) == expectedWindow(next, window.geometry, 2, 0, 0));

    // Likewise `closed` waits until the server has destroyed the window.
    ServerGrab destroying(x);
    program.talk().send(closeMessage());
    EXPECT_FALSE(program.talk().next(300ms).has_value()) << "closed before the window was destroyed";
    destroying.release();
    const auto closed = program.talk().next();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->type, protocol::Type::closed);
    EXPECT_TRUE(windowGone(x));
}

TEST(WindowProgram, ReturnKeypadEnterAndEscapeArriveAsInput) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WindowProgram program(x.display().c_str());
    ASSERT_TRUE(startShowing(program, testPattern()));
    const Found window = findZcurveWindow(x);
    ASSERT_NE(window.id, 0u);
    ASSERT_EQ(x.run("xdotool windowfocus --sync " + std::to_string(window.id)), 0);
    const std::pair<const char*, protocol::Key> keys[] = {
        {"Return", protocol::Key::enter},
        {"KP_Enter", protocol::Key::enter},
        {"Escape", protocol::Key::escape},
    };
    for (const auto& [name, key] : keys) {
        ASSERT_EQ(x.run(std::string("xdotool key ") + name), 0) << name;
        const auto input = program.talk().next();
        ASSERT_TRUE(input.has_value()) << name << " gave nothing";
        EXPECT_EQ(input->type, protocol::Type::input) << name;
        EXPECT_EQ(input->key, key) << name;
    }
    // Other keys say nothing: the next message is the answer to a present.
    ASSERT_EQ(x.run("xdotool key a space Tab"), 0);
    program.talk().send(present(2));
    const auto next = program.talk().next();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->type, protocol::Type::presented);
}

// Sends the window manager's request to close the window, as a window
// manager does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
void askToClose(const XServer& x, unsigned long window) {
    xcb_connection_t* wm = xcb_connect(x.display().c_str(), nullptr);
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            wm, xcb_intern_atom(wm, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(wm, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    std::free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
    xcb_disconnect(wm);
}

TEST(WindowProgram, TheWindowsEndIsToldAsWindowClosed) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    struct Ending {
        const char* how;
        std::function<void(XServer&, unsigned long)> end;
        int status;
        bool serverStays;
    };
    const Ending endings[] = {
        {"the window manager asks to close it", [](XServer& x, unsigned long id) { askToClose(x, id); }, 0, true},
        {"another client destroys it (xdotool windowclose)",
         [](XServer& x, unsigned long id) { x.run("xdotool windowclose " + std::to_string(id)); }, 0, true},
        {"another client has its connection killed (xdotool windowkill)",
         [](XServer& x, unsigned long id) { x.run("xdotool windowkill " + std::to_string(id)); }, 1, true},
        {"the X server is killed", [](XServer& x, unsigned long) { x.kill(SIGKILL); }, 1, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.how);
        XServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        WindowProgram program(x.display().c_str());
        ASSERT_TRUE(startShowing(program, testPattern()));
        const Found window = findZcurveWindow(x);
        ASSERT_NE(window.id, 0u);
        ending.end(x, window.id);
        const auto input = program.talk().next();
        ASSERT_TRUE(input.has_value()) << "nothing told";
        EXPECT_EQ(input->type, protocol::Type::input);
        EXPECT_EQ(input->key, protocol::Key::windowClosed);
        EXPECT_FALSE(program.talk().next().has_value());
        EXPECT_TRUE(program.talk().sawEnd()) << "the program goes on";
        const auto status = program.wait();
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), ending.status);
        if (ending.serverStays) {
            EXPECT_TRUE(windowGone(x)) << "the window is still there";
        }
    }
}

TEST(WindowProgram, TheWindowGoesWithTheConversation) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    struct Ending {
        const char* how;
        Bytes bytes;    // sent to the program; none: its input is closed
        bool answered;  // with `closed`
        int status;
    };
    Bytes ready;
    protocol::encodeReady(ready);
    const Ending endings[] = {
        {"close", closeMessage(), true, 0},        {"end of file", {}, false, 1},
        {"a second hello", hello(), false, 1},     {"a length of 0", {0, 0, 0, 0}, false, 1},
        {"a message for zcurve", ready, false, 1},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.how);
        XServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        WindowProgram program(x.display().c_str());
        ASSERT_TRUE(startShowing(program, testPattern()));
        ASSERT_NE(findZcurveWindow(x).id, 0u);
        if (ending.bytes.empty()) {
            program.talk().closeInput();
        } else {
            program.talk().send(ending.bytes);
        }
        const auto answer = program.talk().next();
        if (ending.answered) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->type, protocol::Type::closed);
            // The window is gone once `closed` arrives.
            EXPECT_TRUE(windowGone(x)) << "the window is still there";
            EXPECT_FALSE(program.talk().next().has_value());
        } else {
            EXPECT_FALSE(answer.has_value());
        }
        EXPECT_TRUE(program.talk().sawEnd());
        const auto status = program.wait();
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), ending.status);
        EXPECT_TRUE(windowGone(x)) << "the window outlived the conversation";
    }
}

TEST(WindowProgram, PresentsArePacedAtTheRefreshRate) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WindowProgram program(x.display().c_str());
    Bytes picture = testPattern();
    ASSERT_TRUE(startShowing(program, picture));
    // Xvfb gives no refresh rate: 60 Hz. The answer to present 1 came at
    // once; each of the next 29 comes a period after the one before.
    const auto start = Clock::now();
    for (std::uint32_t serial = 2; serial <= 30; ++serial) {
        picture[serial * 641] = 15;
        program.talk().send(pixels(picture, static_cast<int>(serial), static_cast<int>(serial), 1, 1));
        program.talk().send(present(serial));
        const auto presented = program.talk().next();
        ASSERT_TRUE(presented.has_value());
        ASSERT_EQ(presented->serial, serial);
    }
    const auto elapsed = Clock::now() - start;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
    // No upper bound: a busy machine answers later, never sooner.
    EXPECT_GE(elapsed, 29 * period - 1ms);
}

// A display number with no X server: none has its lock file.
std::string unusedDisplay() {
    for (int n = 4000;; ++n) {
        struct stat info;
        if (::stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &info) != 0 &&
            ::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &info) != 0) {
            // Built in two steps: GCC 12 at -O3 sees a false overlap in ":" + text.
            std::string display = ":";
            display += std::to_string(n);
            return display;
        }
    }
}

TEST(WindowProgram, WithoutAWindowItSaysWhyAndEnds) {
    const std::string nobody = unusedDisplay();
    Bytes version2;
    const Bytes body = {'Z', 'C', 'D', 'P', 2, 0};
    version2 = {7, 0, 0, 0, 0x01};
    version2.insert(version2.end(), body.begin(), body.end());
    struct Case {
        const char* name;
        const char* display;
        Bytes hello;
        std::string reason;
    };
    const Case cases[] = {
        {"no DISPLAY", nullptr, hello(), "cannot connect to the X server: DISPLAY is not set"},
        {"no server there", nobody.c_str(), hello(), "cannot connect to the X server " + nobody},
        {"a DISPLAY that names no display", "nonsense\x1b[31m", hello(),
         "cannot connect to the X server: \"nonsense?[31m\" is not a display name"},
        {"a hello of version 2", nobody.c_str(), version2,
         "display protocol version 2 is not spoken here: zcurve-window speaks version 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowProgram program(c.display);
        program.talk().send(c.hello);
        const auto failed = program.talk().next();
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->type, protocol::Type::failed);
        EXPECT_EQ(failed->reason, c.reason);
        EXPECT_FALSE(program.talk().next().has_value());
        EXPECT_TRUE(program.talk().sawEnd());
        const auto status = program.wait();
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 1);
    }
}

TEST(WindowProgram, AScreenOfAnotherKindIsRefused) {
    if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    // A screen the window cannot draw on, and the reason it gives.
    struct RefusedScreen {
        const char* size;
        const char* visualClass;  // Xvfb's -cc: 3 PseudoColor, 4 TrueColor, 5 DirectColor
        const char* reason;
    };
    const RefusedScreen screens[] = {
        {"800x600x16", "4",
         "the X server's screen is 16-bit TrueColor; the window needs TrueColor of 24 or 32 bits a pixel"},
        {"800x600x8", "3",
         "the X server's screen is 8-bit PseudoColor; the window needs TrueColor of 24 or 32 bits a pixel"},
        {"800x600x24", "5",
         "the X server's screen is 24-bit DirectColor; the window needs TrueColor of 24 or 32 bits a pixel"},
    };
    for (const RefusedScreen& screen : screens) {
        SCOPED_TRACE(screen.reason);
        XServer x(screen.size, screen.visualClass);
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        WindowProgram program(x.display().c_str());
        program.talk().send(hello());
        const auto failed = program.talk().next();
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->type, protocol::Type::failed);
        EXPECT_EQ(failed->reason, screen.reason);
        const auto status = program.wait();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
        EXPECT_TRUE(windowGone(x));
    }
}

}  // namespace
}  // namespace zcurve::x11
