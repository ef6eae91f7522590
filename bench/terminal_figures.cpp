// The terminal display's figures over zcurve's 30 frames: the time from
// hello to ready and to the first presented, and the bytes a frame, for the
// block painter and sixel at several terminal sizes. The program is the
// built zcurve-terminal, on a pseudo-terminal this program reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "terminal/test_rig.h"

namespace zcurve::terminal {
namespace {

using namespace std::chrono_literals;
using testing::Program;
using testing::pictureAfter;
using testing::Pty;
using testing::nextReading;
using zcurve::testing::Reply;
using Clock = std::chrono::steady_clock;

struct Case {
    const char* what;
    std::vector<std::string> environment;
    winsize size;  // rows, columns, and the pixels of the whole (0: unknown)
};

double millisecondsSince(Clock::time_point start, Clock::time_point then) {
    return std::chrono::duration<double, std::milli>(then - start).count();
}

// One case's line, or false with the reason on standard error.
bool figures(const Case& c) {
    Pty pty(c.size);
    if (!pty.ready()) {
        std::fprintf(stderr, "%s: no pseudo-terminal could be set up\n", c.what);
        return false;
    }
    Program program(c.environment, pty.terminal());
    std::string written;
    const Clock::time_point start = Clock::now();
    if (!program.talk().hello()) {
        std::fprintf(stderr, "%s: the program took no hello\n", c.what);
        return false;
    }
    const std::optional<Reply> ready = nextReading(program, pty, written);
    if (!ready) {
        std::fprintf(stderr, "%s: the program did not answer hello\n", c.what);
        return false;
    }
    std::size_t total = 0;
    std::size_t largest = 0;
    double firstPresented = 0;
    for (int frame = 1; frame <= 30; ++frame) {
        written.clear();
        const std::optional<Reply> reply =
            program.talk().show(pictureAfter(frame), static_cast<std::uint32_t>(frame))
                ? nextReading(program, pty, written)
                : std::nullopt;
        if (!reply || reply->type != protocol::Type::presented) {
            std::fprintf(stderr, "%s: frame %d was not presented\n", c.what, frame);
            return false;
        }
        if (frame == 1) firstPresented = millisecondsSince(start, reply->when);
        total += written.size();
        largest = std::max(largest, written.size());
    }
    std::printf("%-40s hello to ready %4.1f ms, to first presented %4.1f ms; bytes a frame: mean %zu, largest %zu, "
                "30 frames %zu\n",
                c.what, millisecondsSince(start, ready->when), firstPresented, total / 30, largest, total);
    return true;
}

}  // namespace
}  // namespace zcurve::terminal

int main() {
    using zcurve::terminal::Case;
    const std::vector<std::string> truecolour = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
    const Case cases[] = {
        {"blocks 80 x 24, truecolour", truecolour, {24, 80, 0, 0}},
        {"blocks 80 x 24, 256 colours", {"TERM=tmux-256color", "LANG=C.UTF-8"}, {24, 80, 0, 0}},
        {"blocks 200 x 60, truecolour", truecolour, {60, 200, 0, 0}},
        {"sixel 100 x 40, 8 x 17 cells, scale 1", {"TERM=mlterm"}, {40, 100, 804, 684}},
        {"sixel 170 x 60, 8 x 17 cells, scale 2", {"TERM=mlterm"}, {60, 170, 1364, 1024}},
    };
    bool all = true;
    for (const Case& c : cases) all = zcurve::terminal::figures(c) && all;
    return all ? EXIT_SUCCESS : EXIT_FAILURE;
}
