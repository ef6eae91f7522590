// The program in the terminal emulators Debian ships, each under a private X
// server: mlterm, kitty, foot (inside weston, nested in the X server), xterm
// as a VT340, and GNU screen inside xterm. In each: the picture read back
// from a screenshot during the closing wait, after zcurve's line end and a
// closing line longer than the screen; the screen given back on Ctrl+Z and
// the picture drawn whole again after fg; and, where the window can be
// resized from outside, the picture at its new size. With
// ZCURVE_TERMINAL_SCREENSHOTS naming a folder, each terminal's screenshot of
// the closing wait is kept there as terminal-NAME.png.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/shot_rig.h"
#include "terminal/test_rig.h"
#include "support/x_server.h"

namespace zcurve::terminal {
namespace {

using namespace testing;
using protocol::Type;
using zcurve::testing::XServer;

// One terminal emulator: what it needs, how it is started on a script, and
// the environment it gives the program (as zcurve would pass it on).
struct Kind {
    const char* name;
    std::vector<const char*> programs;
    std::string environment;
    // The command line that shows the script in a window titled title
    // (after DISPLAY; @DIR@ the test's folder).
    std::string command;
    // How xdotool search finds the window (@TITLE@ the test's own title).
    const char* window;
    // The picture in pixels, pixel for pixel; else in 8 colours and bold.
    bool pixels;
    // The window can be resized from outside.
    bool resizable;
};

const std::string kShell = "bash --norc --noprofile @DIR@/pane.sh";

std::vector<Kind> kinds() {
    return {
        // mlterm's own TERM, xterm, says nothing of its sixel: its answer does.
        {"mlterm", {"mlterm"}, "TERM=xterm LANG=C.UTF-8", "mlterm -g 100x40+0+0 -T @TITLE@ -e " + kShell, "--name '^@TITLE@$'",
         true, true},
        {"kitty", {"kitty"}, "TERM=xterm-kitty COLORTERM=truecolor LANG=C.UTF-8",
         "LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=100c -o initial_window_height=40c "
         "-o remember_window_size=no -T @TITLE@ " + kShell,
         "--name '^@TITLE@$'", true, true},
        // weston's own window holds foot's, fullscreen, at weston's size.
        {"foot", {"weston", "foot"}, "TERM=foot LANG=C.UTF-8",
         "mkdir -m 700 @DIR@/run; export XDG_RUNTIME_DIR=@DIR@/run; "
         "weston --backend=x11-backend.so --use-pixman --width=900 --height=700 --shell=kiosk-shell.so "
         "--socket=wayland-zcurve --idle-time=0 & "
         "while [ ! -e @DIR@/run/wayland-zcurve ]; do sleep 0.05; done; "
         "WAYLAND_DISPLAY=wayland-zcurve exec foot -c /dev/null -T @TITLE@ " + kShell,
         "--class 'Weston Compositor'", true, false},
        // xterm started as a VT340: sixel, as its answer says.
        {"xterm", {"xterm"}, "TERM=xterm LANG=C.UTF-8",
         "xterm -ti vt340 -geometry 100x40+0+0 -fa 'DejaVu Sans Mono' -fs 10 -T @TITLE@ -e " + kShell,
         "--name '^@TITLE@$'", true, true},
        {"xterm-8-colours", {"xterm"}, "TERM=xterm LANG=C.UTF-8",
         "xterm -geometry 100x40+0+0 -fa 'DejaVu Sans Mono' -fs 10 -T @TITLE@ -e " + kShell, "--name '^@TITLE@$'",
         false, true},
        {"screen", {"xterm", "screen"}, "TERM=screen LANG=C.UTF-8",
         "xterm -geometry 100x40+0+0 -fa 'DejaVu Sans Mono' -fs 10 -T @TITLE@ -e screen -q -c @DIR@/screenrc " + kShell,
         "--name '^@TITLE@$'", false, true},
    };
}

// The script in the terminal: a shell with job control, as at a prompt. It
// says the text area's size in pixels, starts a writer of what the test
// sends to the terminal (zcurve's own writes, the echo of what is typed),
// then the program in a process group of its own, whose id it leaves in
// `pid`; the program's status in `status` (148 when stopped by Ctrl+Z), and
// after a line on `go`, fg.
std::string paneScript(const std::string& environment) {
    return "set -m\n"
           "python3 -c 'import fcntl,termios,struct,sys; "
           "r,c,x,y=struct.unpack(\"HHHH\",fcntl.ioctl(1,termios.TIOCGWINSZ,bytes(8))); "
           "open(sys.argv[1],\"w\").write(\"%d %d\\n\" % (x,y))' @DIR@/pixels.tmp && mv @DIR@/pixels.tmp @DIR@/pixels\n"
           "cat @DIR@/say >/dev/tty &\n"
           "sh -c 'echo $$ >@DIR@/pid; exec env -i " + environment + " \"" ZCURVE_TERMINAL_BINARY
           "\" <@DIR@/in 3>&1 >@DIR@/out 2>/dev/null'\n"
           "echo \"status $?\" >@DIR@/status\n"
           "read line <@DIR@/go\n"
           "fg %2\n"
           "echo \"status $?\" >@DIR@/status\n"
           "read line <@DIR@/go\n";
}

std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Waits until holds(), asking again every 50 ms (a screenshot is slow).
bool eventually(const std::function<bool()>& holds) {
    const auto end = Clock::now() + zcurve::testing::kPatience;
    while (!holds()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class Terminal {
public:
    Terminal(const XServer& x, const Kind& kind) : x_(x), kind_(kind) {
        char pattern[] = "/tmp/zcurve-terminal-real-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        title_ = std::string("zcurve-terminal-") + kind.name + "-" + std::to_string(::getpid());
        for (const char* fifo : {"in", "out", "say", "go"}) ::mkfifo((dir_ + "/" + fifo).c_str(), 0600);
        std::ofstream(dir_ + "/pane.sh") << place(paneScript(kind.environment));
        std::ofstream(dir_ + "/screenrc") << "startup_message off\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::setenv("DISPLAY", x.display().c_str(), 1);
            const std::string command = "{ " + place(kind.command) + "; } >" + dir_ + "/log 2>&1";
            ::execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Terminal() {
        zcurveEnd_.reset();
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Waits for the window to be shown and for the script to tell the text
    // area's size (a window named is not yet of the size it shows with).
    bool mapped() {
        const std::string name = place(kind_.window);
        if (x_.run("timeout 120 xdotool search --sync --onlyvisible " + name + " >/dev/null 2>&1") != 0) return false;
        if (!eventually([&] { return !readLine(dir_ + "/pixels").empty(); })) return false;
        return locate();
    }
    // The window's place on the screen, again (after a resize).
    bool locate() {
        std::string text;
        x_.run("xdotool search --onlyvisible " + place(kind_.window) + " getwindowgeometry --shell 2>/dev/null", &text);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const int value = std::atoi(line.c_str() + eq + 1);
            const std::string key = line.substr(0, eq);
            if (key == "WINDOW") window_ = line.substr(eq + 1);
            if (key == "X") geometry_.x = value;
            if (key == "Y") geometry_.y = value;
            if (key == "WIDTH") geometry_.width = value;
            if (key == "HEIGHT") geometry_.height = value;
        }
        return geometry_.width > 0;
    }
    ZcurveEnd& talk() {
        if (!zcurveEnd_) {
            const int toProgram = ::open((dir_ + "/in").c_str(), O_RDWR);
            const int fromProgram = ::open((dir_ + "/out").c_str(), O_RDONLY);
            zcurveEnd_.emplace(toProgram, fromProgram);
        }
        return *zcurveEnd_;
    }
    // The scale of the picture in the text area the program was told of.
    int scale() const {
        int width = 0, height = 0;
        std::istringstream(readLine(dir_ + "/pixels")) >> width >> height;
        return std::max(1, std::min(width / 640, height / 480));
    }
    // Bytes on the terminal, as zcurve or the echo of the user's typing
    // writes them.
    void say(const std::string& bytes) {
        if (say_ < 0) say_ = ::open((dir_ + "/say").c_str(), O_WRONLY);
        ASSERT_EQ(::write(say_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void go() {
        const int fd = ::open((dir_ + "/go").c_str(), O_WRONLY);
        ASSERT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
    }
    // Ctrl+Z as the terminal's line discipline sends it: SIGTSTP to the
    // foreground process group, the program's.
    void suspend() const { ::kill(-std::atoi(readLine(dir_ + "/pid").c_str()), SIGTSTP); }
    std::string status() const { return readLine(dir_ + "/status"); }
    bool resize(int width, int height) {
        x_.run("xdotool windowsize " + window_ + " " + std::to_string(width) + " " + std::to_string(height));
        return eventually([&] { return locate() && geometry_.width == width && geometry_.height == height; });
    }

    Shot shot() const { return takeShot(x_, geometry_, dir_); }
    // Keeps the last screenshot as a PNG where ZCURVE_TERMINAL_SCREENSHOTS says.
    void keep(const std::string& name) const { keepShot(geometry_, dir_, name); }

private:
    std::string place(std::string text) const {
        for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir_);
        for (std::size_t at; (at = text.find("@TITLE@")) != std::string::npos;) text.replace(at, 7, title_);
        return text;
    }

    const XServer& x_;
    const Kind& kind_;
    std::string dir_;
    std::string title_;
    std::string window_;
    pid_t pid_ = -1;
    int say_ = -1;
    Geometry geometry_;
    std::optional<ZcurveEnd> zcurveEnd_;
};

// What the shot shows of the picture, in a few words; empty when it is
// exactly the picture. Pixels: the edged picture at scale, pixel for pixel,
// with its top-left corner at `at` unless that is {-1, -1}.
// In 8 colours (xterm's entry, GNU screen's): no pixel of the text area in
// the terminal's own white background (the black is painted, not erased),
// and each edge in its hue made bright by bold, as xterm shows the bright
// green, red, cyan and magenta.
// xterm's bright green, red, cyan and magenta: the edges top, left, right
// and bottom (light green, red, cyan and magenta) in 8 colours and bold.
constexpr std::array<std::array<std::uint8_t, 3>, 4> kBrightEdges = {{
    {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255},
}};

std::string judge(const Shot& shot, bool pixels, int scale, const Found& at) {
    if (!shot.valid()) return "no screenshot";
    if (pixels) {
        const Found found = findPicture(shot);
        if (found.scale != scale) return "the picture at scale " + std::to_string(found.scale);
        if (at.x >= 0 && (found.x != at.x || found.y != at.y)) {
            return "the picture at (" + std::to_string(found.x) + ", " + std::to_string(found.y) + "), drawn at (" +
                   std::to_string(at.x) + ", " + std::to_string(at.y) + ")";
        }
        std::string first;
        const int wrong = wrongPixels(shot, found, edgedPicture(), first);
        return wrong == 0 ? "" : std::to_string(wrong) + " pixels wrong, the first " + first;
    }
    // xterm's cells of DejaVu Sans Mono at 10 points are 8 × 17 pixels,
    // from (3, 3) in its window; what is left over around them is xterm's own.
    const int right = 3 + (shot.area.width - 4) / 8 * 8;
    const int bottom = 3 + (shot.area.height - 4) / 17 * 17;
    int white = 0;
    std::array<int, kBrightEdges.size()> edges{};
    for (int y = 3; y < std::min(bottom, shot.area.height); ++y) {
        for (int x = 3; x < std::min(right, shot.area.width); ++x) {
            const std::uint8_t* p = shot.at(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
            for (std::size_t k = 0; k < kBrightEdges.size(); ++k) {
                if (p[0] == kBrightEdges[k][0] && p[1] == kBrightEdges[k][1] && p[2] == kBrightEdges[k][2]) ++edges[k];
            }
        }
    }
    if (white > 0) return std::to_string(white) + " pixels of the terminal's own background";
    const char* names[] = {"top", "left", "right", "bottom"};
    for (std::size_t k = 0; k < kBrightEdges.size(); ++k) {
        if (edges[k] == 0) return std::string("no ") + names[k] + " edge in its bright colour";
    }
    return "";
}

// Something other than black on the lowest rows of the window: the closing
// line's echo, which the cursor waiting there shows when the terminal has
// taken all that was written before it.
bool lastRowWritten(const Shot& shot) {
    if (!shot.valid()) return false;
    for (int y = shot.area.height * 19 / 20; y < shot.area.height - 2; ++y) {
        for (int x = 2; x < shot.area.width - 2; ++x) {
            const std::uint8_t* p = shot.at(x, y);
            if (p[0] > 64 || p[1] > 64 || p[2] > 64) return true;
        }
    }
    return false;
}

// The picture is gone: the shell's screen shows again.
bool pictureGone(const Shot& shot, bool pixels) {
    if (!shot.valid()) return false;
    if (pixels) return findPicture(shot).scale == 0;
    for (int y = 2; y < shot.area.height - 2; ++y) {
        for (int x = 2; x < shot.area.width - 2; ++x) {
            const std::uint8_t* p = shot.at(x, y);
            for (const auto& edge : kBrightEdges) {
                if (p[0] == edge[0] && p[1] == edge[1] && p[2] == edge[2]) return false;
            }
        }
    }
    return true;
}

// Waits until the terminal shows the picture as judge() wants it; the last
// judgement otherwise.
std::string shownExactly(Terminal& terminal, bool pixels, int scale, const Found& at = {}) {
    std::string verdict = "not looked at";
    eventually([&] { return (verdict = judge(terminal.shot(), pixels, scale, at)).empty(); });
    return verdict;
}

TEST(TerminalReal, ThePictureInEachTerminalThroughTheClosingWaitCtrlZAndAResize) {
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import") || !onPath("bash") || !onPath("python3")) {
        GTEST_SKIP() << "needs Xvfb, xdotool, ImageMagick's import, bash and python3";
    }
    for (const Kind& kind : kinds()) {
        std::string missing;
        for (const char* program : kind.programs) {
            if (!onPath(program)) missing += std::string(" ") + program;
        }
        if (!missing.empty()) {
            std::printf("%s: skipped, not installed:%s\n", kind.name, missing.c_str());
            continue;
        }
        SCOPED_TRACE(kind.name);
        XServer x("1400x1100x24");
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        Terminal terminal(x, kind);
        ASSERT_TRUE(terminal.mapped()) << "no window";
        // The pointer moved to the top-left corner, away from the picture:
        // weston draws it over foot's window where it last saw it.
        x.run("xdotool mousemove 40 40 mousemove 5 5");
        ASSERT_TRUE(terminal.talk().hello());
        std::optional<Reply> reply = terminal.talk().next();
        ASSERT_TRUE(reply && reply->type == Type::ready);
        for (int frame = 1; frame <= 30; ++frame) {
            ASSERT_TRUE(terminal.talk().show(edgedFrame(frame), static_cast<std::uint32_t>(frame)));
            reply = terminal.talk().next();
            ASSERT_TRUE(reply && reply->type == Type::presented) << "frame " << frame;
        }
        const int scale = terminal.scale();
        const std::string last = shownExactly(terminal, kind.pixels, scale);
        if (!last.empty()) {
            ADD_FAILURE() << "after the last frame: " << last;
            continue;
        }
        const Found drawn = findPicture(terminal.shot());

        // The closing wait: zcurve's line end on the last row, then a closing
        // line longer than the screen is wide, as its echo writes it.
        terminal.say("\r\r\n" + std::string(300, 'x'));
        ASSERT_TRUE(eventually([&] { return lastRowWritten(terminal.shot()); })) << "the closing line not shown";
        EXPECT_EQ(shownExactly(terminal, kind.pixels, scale, drawn), "") << "in the closing wait";
        terminal.keep(std::string("terminal-") + kind.name + ".png");

        // Ctrl+Z: the shell's screen; fg: the picture whole again.
        terminal.suspend();
        EXPECT_TRUE(eventually([&] { return terminal.status() == "status 148"; })) << terminal.status();
        EXPECT_TRUE(eventually([&] { return pictureGone(terminal.shot(), kind.pixels); }))
            << "the picture still shows after Ctrl+Z";
        terminal.go();
        EXPECT_EQ(shownExactly(terminal, kind.pixels, scale, drawn), "") << "after fg";

        if (kind.resizable) {
            // Twice the size: the picture at twice the scale, or the black
            // painted over the whole of the new screen.
            ASSERT_TRUE(terminal.resize(1340, 1040)) << "not resized";
            EXPECT_EQ(shownExactly(terminal, kind.pixels, kind.pixels ? 2 : scale), "") << "after the resize";
        }

        ASSERT_TRUE(terminal.talk().close());
        reply = terminal.talk().next();
        ASSERT_TRUE(reply && reply->type == Type::closed);
        EXPECT_TRUE(eventually([&] { return terminal.status() == "status 0"; })) << terminal.status();
        EXPECT_TRUE(eventually([&] { return pictureGone(terminal.shot(), kind.pixels); }))
            << "the picture still shows after close";
        terminal.go();
    }
}

}  // namespace
}  // namespace zcurve::terminal
