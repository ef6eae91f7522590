// The program in xterm under a private X server: the sixel picture read
// back from a screenshot pixel for pixel at its scale, and the blocks of
// tmux as xterm shows them. With ZCURVE_TERMINAL_SCREENSHOTS naming a folder,
// the screenshots are kept there as terminal-sixel.png and terminal-blocks.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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

// xterm showing a script, in a temporary folder with the protocol's FIFOs.
class Xterm {
public:
    Xterm(const XServer& x, const std::string& geometry, const std::string& script, const std::string& options = "")
        : x_(x) {
        char pattern[] = "/tmp/zcurve-terminal-xterm-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ::mkfifo((dir_ + "/in").c_str(), 0600);
        ::mkfifo((dir_ + "/out").c_str(), 0600);
        std::string text = script;
        for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir_);
        std::ofstream(dir_ + "/pane.sh") << text;
        title_ = "zcurve-terminal-test-" + std::to_string(::getpid());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", x.display().c_str(), 1);
            const std::string command = "exec xterm -ti vt340 -geometry " + geometry +
                                        "+0+0 -fa 'DejaVu Sans Mono' -fs 10 -T " + title_ + " " + options +
                                        " -e sh " + dir_ + "/pane.sh >/dev/null 2>&1";
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Xterm() {
        zcurveEnd_.reset();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Waits for the window to be shown, and takes its geometry then: xterm
    // names its window before it gives it its size, and on a busy machine the
    // geometry of a window only named is not the one it shows with. Then the
    // script's FIFOs are opened from this end.
    bool mapped() {
        const std::string search = "xdotool search --sync --onlyvisible --name '^" + title_ + "$'";
        if (x_.run("timeout 120 " + search + " >/dev/null 2>&1") != 0) return false;
        std::string text;
        x_.run(search + " getwindowgeometry --shell", &text);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const int value = std::atoi(line.c_str() + eq + 1);
            const std::string key = line.substr(0, eq);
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
    const Geometry& geometry() const { return geometry_; }
    const std::string& dir() const { return dir_; }

    Shot shot() const { return takeShot(x_, geometry_, dir_); }
    // Keeps the last screenshot as a PNG where ZCURVE_TERMINAL_SCREENSHOTS says.
    void keep(const std::string& name) const { keepShot(geometry_, dir_, name); }

private:
    const XServer& x_;
    std::string dir_;
    std::string title_;
    pid_t pid_ = -1;
    Geometry geometry_;
    std::optional<ZcurveEnd> zcurveEnd_;
};

bool skipWithoutX() { return !onPath("Xvfb") || !onPath("xterm") || !onPath("xdotool") || !onPath("import"); }

const char* kSixelScript =
    "printf 'zcurve marker line\\n'\n"
    "env -i TERM=xterm LANG=C.UTF-8 ZCURVE_TERMINAL_GRAPHICS=sixel '" ZCURVE_TERMINAL_BINARY
    "' <@DIR@/in 3>&1 >@DIR@/out 2>/dev/null\n"
    "read line\n";

struct SixelCase {
    const char* geometry;
    const char* what;
};

TEST(TerminalXterm, SixelShowsThePicturePixelExactAtItsScale) {
    if (skipWithoutX()) GTEST_SKIP() << "needs Xvfb, xterm, xdotool and ImageMagick's import";
    const std::vector<SixelCase> cases = {
        {"100x40", "centred"},
        {"80x29", "its last row on the terminal's last row"},
        {"170x60", "at twice the size"},
    };
    const std::vector<std::uint8_t> picture = edgedPicture();
    for (const SixelCase& c : cases) {
        XServer x("1400x1100x24");
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        Xterm xterm(x, c.geometry, kSixelScript);
        ASSERT_TRUE(xterm.mapped()) << c.geometry << ": no window";
        ASSERT_TRUE(xterm.talk().hello());
        std::optional<Reply> reply = xterm.talk().next(zcurve::testing::kPatience);
        ASSERT_TRUE(reply && reply->type == Type::ready) << c.geometry;
        // zcurve's 30 frames inside the edges, one present each: every frame's
        // images draw only what changed and leave the earlier ones showing.
        for (int frame = 1; frame <= 30; ++frame) {
            ASSERT_TRUE(xterm.talk().show(edgedFrame(frame), static_cast<std::uint32_t>(frame)));
            reply = xterm.talk().next(zcurve::testing::kPatience);
            ASSERT_TRUE(reply && reply->type == Type::presented) << c.geometry << " frame " << frame;
        }

        // The text area is the window less xterm's border of 2 pixels each
        // side; the picture's scale the largest whole one that it holds.
        const Geometry& g = xterm.geometry();
        const int scale = std::max(1, std::min((g.width - 4) / 640, (g.height - 4) / 480));
        Shot shot;
        Found found;
        std::string first;
        int wrong = -1;
        const auto end = Clock::now() + zcurve::testing::kPatience;
        while (wrong != 0 && Clock::now() < end) {
            shot = xterm.shot();
            if (!shot.valid()) continue;
            found = findPicture(shot);
            if (found.scale == scale) wrong = wrongPixels(shot, found, picture, first);
        }
        EXPECT_EQ(found.scale, scale) << c.geometry << " " << c.what;
        EXPECT_EQ(wrong, 0) << c.geometry << " " << c.what << ": the first wrong pixel " << first;
        // Centred to within a cell: the window holds as many cells as its geometry says.
        const int columns = std::atoi(c.geometry);
        const int cellWidth = (g.width - 4) / columns;
        const int centredX = 2 + ((g.width - 4) - 640 * scale) / 2;
        EXPECT_LE(std::abs(found.x - centredX), cellWidth) << c.geometry;
        if (std::string(c.geometry) == "170x60") xterm.keep("terminal-sixel.png");

        ASSERT_TRUE(xterm.talk().close());
        reply = xterm.talk().next(zcurve::testing::kPatience);
        ASSERT_TRUE(reply && reply->type == Type::closed) << c.geometry;
    }
}

TEST(TerminalXterm, TmuxBlocksAsXtermShowsThem) {
    if (skipWithoutX() || !onPath("tmux")) GTEST_SKIP() << "needs Xvfb, xterm, xdotool, import and tmux";
    XServer x("1400x1100x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // xterm runs a tmux client, whose pane runs the program in truecolour.
    const std::string socket = "zcurve-terminal-xterm-" + std::to_string(::getpid());
    const std::string script =
        "printf 'set -g status off\\nset -as terminal-features \",xterm*:RGB\"\\n' >@DIR@/tmux.conf\n"
        "printf 'trap : INT\\nprintf \"zcurve marker line\\\\n\"\\nenv -i TERM=tmux-256color COLORTERM=truecolor LANG=C.UTF-8 "
        "\"" ZCURVE_TERMINAL_BINARY "\" <@DIR@/in 3>&1 >@DIR@/out 2>/dev/null\\nread line\\n' >@DIR@/inner.sh\n"
        "exec tmux -u -f @DIR@/tmux.conf -L " + socket + " new-session 'sh @DIR@/inner.sh'\n";
    Xterm xterm(x, "160x50", script);
    ASSERT_TRUE(xterm.mapped()) << "no window";
    ASSERT_TRUE(xterm.talk().hello());
    std::optional<Reply> reply = xterm.talk().next(zcurve::testing::kPatience);
    ASSERT_TRUE(reply && reply->type == Type::ready);
    ASSERT_TRUE(xterm.talk().show(edgedPicture(), 1));
    reply = xterm.talk().next(zcurve::testing::kPatience);
    ASSERT_TRUE(reply && reply->type == Type::presented);
    // The right edge, which nothing of zcurve's picture comes near: the first
    // light cyan pixel of the middle row (a glyph may reach a pixel into the
    // next cell), and the same column light cyan in
    // the middle of every row but the first and the last (three colours meet
    // in the corner cells). tmux tells the pane xterm's cell size, so the
    // picture keeps its proportions in pixels: 50 rows of 17 pixels are 850,
    // 4:3 of them 1133, 141.7 cells of 8, so 142 from column 9 (18 of the 160
    // left over, halved): the last is column 150.
    const Geometry& g = xterm.geometry();
    const int cellHeight = (g.height - 4) / 50;
    const protocol::Rgb right = palette()[kRightEdge];
    auto isRight = [&](const std::uint8_t* pixel) {
        return pixel[0] == right.red && pixel[1] == right.green && pixel[2] == right.blue;
    };
    int column = -1;
    auto edgeShown = [&](const Shot& shot) {
        column = -1;
        for (int at = 0; at < shot.area.width && column < 0; ++at) {
            if (isRight(shot.at(at, 2 + 25 * cellHeight + cellHeight / 2))) column = at;
        }
        if (column < 0) return false;
        for (int row = 1; row < 49; ++row) {
            if (!isRight(shot.at(column, 2 + row * cellHeight + cellHeight / 2))) return false;
        }
        return true;
    };
    bool shown = false;
    const auto end = Clock::now() + zcurve::testing::kPatience;
    while (!shown && Clock::now() < end) {
        const Shot shot = xterm.shot();
        shown = shot.valid() && edgeShown(shot);
    }
    EXPECT_TRUE(shown) << "the right edge is not light cyan in xterm";
    EXPECT_EQ((column - 2) / 8, 150) << "the right edge is not in column 150";
    xterm.keep("terminal-blocks.png");
    ASSERT_TRUE(xterm.talk().close());
    reply = xterm.talk().next(zcurve::testing::kPatience);
    ASSERT_TRUE(reply && reply->type == Type::closed);
    std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());
}

}  // namespace
}  // namespace zcurve::terminal
