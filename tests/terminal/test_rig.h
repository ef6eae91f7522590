// What the terminal display program's tests share beyond every display
// program's rig: the program started with its terminal, and the pictures
// they show.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "picture_model.h"
#include "protocol/display_protocol.h"
#include "support/display_program.h"
#include "support/wait.h"

namespace zcurve::terminal::testing {

using zcurve::testing::ZcurveEnd;
using zcurve::testing::onPath;
using zcurve::testing::palette;
using zcurve::testing::Reply;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The edges of the test picture, each a colour of its own.
inline constexpr std::uint8_t kTopEdge = 10;     // light green, row 0 whole
inline constexpr std::uint8_t kLeftEdge = 12;    // light red, column 0 below row 0
inline constexpr std::uint8_t kRightEdge = 11;   // light cyan, column 639 below row 0
inline constexpr std::uint8_t kBottomEdge = 13;  // light magenta, row 479 between the side edges

// The one-pixel frame of four colours drawn over picture's edges.
inline void drawEdges(std::vector<std::uint8_t>& picture) {
    for (int y = 1; y < 480; ++y) {
        picture[static_cast<std::size_t>(y * 640)] = kLeftEdge;
        picture[static_cast<std::size_t>(y * 640 + 639)] = kRightEdge;
    }
    for (int x = 0; x < 640; ++x) picture[static_cast<std::size_t>(x)] = kTopEdge;
    for (int x = 1; x < 639; ++x) picture[static_cast<std::size_t>(479 * 640 + x)] = kBottomEdge;
}

// zcurve's finished picture (frame colour 9, point colour 14) with a
// one-pixel frame of four colours around the screen's edges.
inline std::vector<std::uint8_t> edgedPicture() {
    std::vector<std::uint8_t> picture = zcurve::testing::modelPicture(9, 14);
    drawEdges(picture);
    return picture;
}

// The screen after frame `frames` of zcurve's picture (frame colour 9, point
// colour 14), as the model draws it.
inline std::vector<std::uint8_t> pictureAfter(int frames) { return zcurve::testing::modelPicture(9, 14, frames); }

// The program as zcurve starts it: protocol pipes on 0 and 1, errors on 2
// (the null device when -1), terminal on 3, and exactly the environment given.
class Program : public zcurve::testing::DisplayProgram {
public:
    Program(const std::vector<std::string>& environment, int terminal, int errors = -1)
        : DisplayProgram(
              ZCURVE_TERMINAL_BINARY, {ZCURVE_TERMINAL_BINARY},
              [terminal] {
                  // A job of its own, as a shell with job control starts it: a
                  // stop is then a stop even when the test runner's own process
                  // group is orphaned (a detached runner), where the kernel drops
                  // Ctrl+Z's default action.
                  ::setpgid(0, 0);
                  ::dup2(terminal, 3);
                  for (int fd = 4; fd < 256; ++fd) ::close(fd);
              },
              errors, environment) {}
};

// A raw pseudo-terminal of a given size; the test holds both ends and reads
// what the program writes on it, byte for byte (no output processing).
class Pty {
public:
    explicit Pty(winsize size) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) return;
        ::cfmakeraw(&mode);
        if (::tcsetattr(slave_, TCSANOW, &mode) != 0 || ::ioctl(master_, TIOCSWINSZ, &size) != 0 ||
            ::fcntl(master_, F_SETFL, O_NONBLOCK) != 0) {
            ::close(slave_);
            slave_ = -1;
        }
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Whether both ends are open and set.
    bool ready() const { return slave_ >= 0; }
    int terminal() const { return slave_; }
    int master() const { return master_; }
    // What arrived since the last call.
    std::string take() {
        std::string bytes;
        char buffer[65536];
        for (ssize_t count; (count = ::read(master_, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// The conversation's next reply, reading the terminal meanwhile so that a
// large frame never fills it; the terminal's bytes are added to written.
inline std::optional<Reply> nextReading(zcurve::testing::DisplayProgram& program, Pty& pty, std::string& written) {
    std::optional<Reply> reply = program.talk().next(5000ms, [&] { written += pty.take(); }, pty.master());
    written += pty.take();
    return reply;
}

}  // namespace zcurve::terminal::testing
