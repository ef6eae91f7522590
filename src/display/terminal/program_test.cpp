// The program itself on a pseudo-terminal: what it refuses, how every end
// gives the screen back, the pace of its answers and the bytes of a frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "test_rig.h"

namespace zcurve::terminal {
namespace {

using namespace testing;
using protocol::Type;

// A pseudo-terminal of a given size; the test holds both ends and reads what
// the program writes on it, byte for byte (no output processing).
class Pty {
public:
    explicit Pty(winsize size) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios mode{};
        ::tcgetattr(slave_, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
        ::ioctl(master_, TIOCSWINSZ, &size);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        ::close(master_);
        ::close(slave_);
    }
    int terminal() const { return slave_; }
    // What arrived since the last call.
    std::string take() {
        std::string bytes;
        char buffer[65536];
        for (ssize_t count; (count = ::read(master_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(count));
        return bytes;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// The conversation's next reply, reading the terminal meanwhile so that a
// large frame never fills it; the terminal's bytes are added to written.
std::optional<Reply> nextReading(Program& program, Pty& pty, std::string& written) {
    std::optional<Reply> reply = program.talk().next(5000ms, [&] { written += pty.take(); });
    written += pty.take();
    return reply;
}

const std::vector<std::string> kTruecolour = {"TERM=xterm-256color", "COLORTERM=truecolor"};
// Entering: the alternate screen, the cursor hidden.
const std::string kEnter = "\033[?1049h\033[?25l";
// Giving back: attributes reset, the main screen, the cursor shown.
const std::string kGiveBack = "\033[0m\033[?1049l\033[?25h";

struct Refusal {
    const char* what;
    std::vector<std::string> environment;
    bool onTerminal;
    std::uint16_t version;
    const char* reason;  // part of it
};

TEST(TerminalProgram, RefusesWithoutWritingOnTheTerminal) {
    const std::vector<Refusal> cases = {
        {"descriptor 3 a pipe", kTruecolour, false, 1, "descriptor 3 is not a terminal"},
        {"TERM=dumb", {"TERM=dumb"}, true, 1, "TERM=dumb"},
        {"no TERM", {}, true, 1, "TERM is not set"},
        {"another version", kTruecolour, true, 2, "version 2"},
    };
    for (const Refusal& c : cases) {
        Pty pty({24, 80, 0, 0});
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        Program program(c.environment, c.onTerminal ? pty.terminal() : pipeEnds[1]);
        ::close(pipeEnds[1]);
        if (c.version == 1) {
            ASSERT_TRUE(program.talk().hello()) << c.what;
        } else {
            // A hello of another version: its magic and version alone.
            ASSERT_TRUE(program.talk().send({7, 0, 0, 0, 0x01, 'Z', 'C', 'D', 'P',
                                             static_cast<std::uint8_t>(c.version), 0}))
                << c.what;
        }
        const std::optional<Reply> reply = program.talk().next();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->type, Type::failed) << c.what;
        EXPECT_NE(reply->reason.find(c.reason), std::string::npos) << c.what << ": " << reply->reason;
        const std::optional<int> status = program.wait();
        ASSERT_TRUE(status) << c.what;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << c.what;
        EXPECT_EQ(pty.take(), "") << c.what;
        char byte = 0;
        EXPECT_LE(::read(pipeEnds[0], &byte, 1), 0) << c.what;
        ::close(pipeEnds[0]);
    }
}

TEST(TerminalProgram, NothingOnTheTerminalBeforeHello) {
    // A new size, then the end of zcurve's messages; and an interrupt.
    for (const int signal : {SIGWINCH, SIGINT}) {
        Pty pty({24, 80, 0, 0});
        Program program(kTruecolour, pty.terminal());
        ::kill(program.pid(), signal);
        if (signal == SIGWINCH) program.talk().closeInput();
        const std::optional<int> status = program.wait();
        ASSERT_TRUE(status) << signal;
        if (signal == SIGWINCH) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
        } else {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
        }
        EXPECT_EQ(pty.take(), "") << signal;
    }
}

enum class Ending { close, endOfFile, malformed, secondHello, terminate, hangUp, interrupt, quit };

struct EndingCase {
    const char* what;
    Ending ending;
    int exitStatus;  // or the signal that ended it, below
    int signal;
};

TEST(TerminalProgram, EveryEndGivesTheScreenBack) {
    const std::vector<EndingCase> cases = {
        {"close", Ending::close, 0, 0},
        {"end of file", Ending::endOfFile, 1, 0},
        {"a length of 0", Ending::malformed, 1, 0},
        {"a second hello", Ending::secondHello, 1, 0},
        {"SIGTERM", Ending::terminate, 0, SIGTERM},
        {"SIGHUP", Ending::hangUp, 0, SIGHUP},
        {"SIGINT", Ending::interrupt, 0, SIGINT},
        {"SIGQUIT", Ending::quit, 0, SIGQUIT},
    };
    for (const EndingCase& c : cases) {
        Pty pty({24, 80, 0, 0});
        Program program(kTruecolour, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        std::optional<Reply> reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::ready) << c.what;
        EXPECT_EQ(written.substr(0, kEnter.size()), kEnter) << c.what;
        ASSERT_TRUE(program.talk().show(edgedPicture(), 1));
        reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::presented && reply->serial == 1) << c.what;

        switch (c.ending) {
        case Ending::close: program.talk().close(); break;
        case Ending::endOfFile: program.talk().closeInput(); break;
        case Ending::malformed: program.talk().send({0, 0, 0, 0, 0x03}); break;
        case Ending::secondHello: program.talk().hello(); break;
        case Ending::terminate: ::kill(program.pid(), SIGTERM); break;
        case Ending::hangUp: ::kill(program.pid(), SIGHUP); break;
        case Ending::interrupt: ::kill(program.pid(), SIGINT); break;
        case Ending::quit: ::kill(program.pid(), SIGQUIT); break;
        }
        reply = nextReading(program, pty, written);
        if (c.ending == Ending::close) {
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->type, Type::closed) << c.what;
        } else {
            EXPECT_FALSE(reply) << c.what;
        }
        const std::optional<int> status = program.wait();
        ASSERT_TRUE(status) << c.what;
        written += pty.take();
        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << c.what;
        } else {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitStatus) << c.what;
        }
        ASSERT_GE(written.size(), kGiveBack.size()) << c.what;
        EXPECT_EQ(written.substr(written.size() - kGiveBack.size()), kGiveBack) << c.what;
    }
}

TEST(TerminalProgram, AnswersNoSoonerThanARefreshPeriodApart) {
    Pty pty({24, 80, 0, 0});
    Program program(kTruecolour, pty.terminal());
    std::string written;
    ASSERT_TRUE(program.talk().hello());
    const std::optional<Reply> ready = nextReading(program, pty, written);
    ASSERT_TRUE(ready && ready->type == Type::ready);
    // Six presents at once: each answer waits a refresh period (1/60 s) after
    // the one before, the first after ready. Seen from here each arrives at
    // least k periods after ready, less what reading ready late may take.
    std::vector<std::uint8_t> presents;
    for (std::uint32_t serial = 1; serial <= 6; ++serial) protocol::encodePresent(presents, serial);
    ASSERT_TRUE(program.talk().send(presents));
    for (std::uint32_t serial = 1; serial <= 6; ++serial) {
        const std::optional<Reply> reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::presented);
        EXPECT_EQ(reply->serial, serial);
        EXPECT_GE(reply->when - ready->when, serial * 1'000'000us / 60 - 3ms) << "presented " << serial;
    }
}

struct FrameCase {
    const char* what;
    std::vector<std::string> environment;
    winsize size;
    std::string changedCell;  // the start of the one changed pixel's frame, or all of it
};

TEST(TerminalProgram, AFrameWritesOnlyWhatChanged) {
    const std::vector<FrameCase> cases = {
        // Blocks on 80 × 24: cells 8..71, a grid of 128 × 48 quadrants; pixel
        // (320, 240) is quadrant (64, 24), cell (32, 12), screen cell (40, 12):
        // row 13, column 41 counted from 1. One cell: one character.
        {"blocks", kTruecolour, {24, 80, 0, 0}, "\033[13;41H"},
        // Sixel on 100 × 40 cells of 8 × 17 (804 × 684 with xterm's border):
        // the picture at (80, 85), pixel (320, 240) at screen (400, 325), cell
        // (50, 19), whose image is 8 wide, 17 high made whole bands: 18, from
        // 323; the pixel is in its row 2, the sixel 63 + 4 = 'C', in white's
        // register. Then the cursor back to the last row.
        {"sixel", {"TERM=xterm", "ZCURVE_TERMINAL_GRAPHICS=sixel"}, {40, 100, 804, 684},
         "\033[20;51H\033P0;1;0q\"1;1;8;18#15;2;100;100;100#15C\033\\\033[40;1H"},
    };
    for (const FrameCase& c : cases) {
        Pty pty(c.size);
        Program program(c.environment, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, written));
        std::vector<std::uint8_t> picture = edgedPicture();
        std::vector<std::string> frames;
        for (std::uint32_t serial = 1; serial <= 3; ++serial) {
            if (serial == 3) picture[240 * 640 + 320] = 15;
            written.clear();
            ASSERT_TRUE(program.talk().show(picture, serial));
            const std::optional<Reply> reply = nextReading(program, pty, written);
            ASSERT_TRUE(reply && reply->type == Type::presented) << c.what;
            frames.push_back(written);
        }
        EXPECT_GT(frames[0].size(), 0U) << c.what;
        EXPECT_EQ(frames[1], "") << c.what << ": the same picture again";
        EXPECT_EQ(frames[2].substr(0, c.changedCell.size()), c.changedCell) << c.what;
        if (std::string(c.what) == "blocks") {
            // The cell's colours and character, the text colours, the cursor to the last row.
            std::size_t characters = 0;
            for (std::size_t i = 0; i < frames[2].size(); ++i) {
                if (frames[2][i] == '\033') {
                    while (i < frames[2].size() && !std::isalpha(static_cast<unsigned char>(frames[2][i]))) ++i;
                } else if ((static_cast<unsigned char>(frames[2][i]) & 0xC0) != 0x80) {
                    ++characters;
                }
            }
            EXPECT_EQ(characters, 1U) << c.what;
        } else {
            EXPECT_EQ(frames[2], c.changedCell) << c.what;
        }
    }
}

struct ChoiceCase {
    const char* what;
    std::vector<std::string> environment;
    winsize size;
    const char* shows;  // an image's start, or nothing: blocks
};

TEST(TerminalProgram, PixelsWhereTheWholePictureFitsAndBlocksElsewhere) {
    const std::vector<ChoiceCase> cases = {
        {"sixel in 800 × 680", {"TERM=mlterm"}, {40, 100, 804, 684}, "\033P"},
        // 80 × 24 cells of 8 × 16 are 384 pixels high: the picture in blocks.
        {"sixel in 640 × 384", {"TERM=mlterm"}, {24, 80, 640, 384}, nullptr},
        {"sixel, pixels unknown", {"TERM=mlterm"}, {24, 80, 0, 0}, "\033P"},
        {"kitty in 800 × 680", {"TERM=xterm-kitty"}, {40, 100, 804, 684}, "\033_G"},
        {"kitty, pixels unknown", {"TERM=xterm-kitty"}, {24, 80, 0, 0}, nullptr},
    };
    for (const ChoiceCase& c : cases) {
        Pty pty(c.size);
        Program program(c.environment, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, written));
        written.clear();
        std::vector<std::uint8_t> picture(640 * 480, 0);
        for (int x = 0; x < 640; ++x) picture[static_cast<std::size_t>(x)] = kTopEdge;
        ASSERT_TRUE(program.talk().show(picture, 1));
        const std::optional<Reply> reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::presented) << c.what;
        if (c.shows != nullptr) {
            EXPECT_NE(written.find(c.shows), std::string::npos) << c.what;
        } else {
            // Block elements are U+2580 to U+259F, 0xE2 0x96 0x80 to 0xE2 0x96 0x9F in UTF-8.
            EXPECT_NE(written.find("\xE2\x96"), std::string::npos) << c.what;
            EXPECT_EQ(written.find("\033P"), std::string::npos) << c.what;
            EXPECT_EQ(written.find("\033_G"), std::string::npos) << c.what;
        }
    }
}

// Not a check but figures: the bytes of each of zcurve's 30 frames and the
// time from hello to ready and to the first presented (which waits a refresh
// period after ready), in blocks and in sixel.
TEST(TerminalProgram, FiguresOfTheThirtyFrames) {
    const std::vector<FrameCase> cases = {
        {"blocks 80 x 24, truecolour", kTruecolour, {24, 80, 0, 0}, ""},
        {"blocks 80 x 24, 256 colours", {"TERM=tmux-256color"}, {24, 80, 0, 0}, ""},
        {"blocks 200 x 60, truecolour", kTruecolour, {60, 200, 0, 0}, ""},
        {"sixel 100 x 40, 8 x 17 cells, scale 1", {"TERM=mlterm"}, {40, 100, 804, 684}, ""},
        {"sixel 170 x 60, 8 x 17 cells, scale 2", {"TERM=mlterm"}, {60, 170, 1364, 1024}, ""},
    };
    for (const FrameCase& c : cases) {
        Pty pty(c.size);
        Program program(c.environment, pty.terminal());
        std::string written;
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(program.talk().hello());
        const std::optional<Reply> ready = nextReading(program, pty, written);
        ASSERT_TRUE(ready);
        const double toReady = std::chrono::duration<double, std::milli>(ready->when - start).count();
        std::size_t total = 0;
        std::size_t largest = 0;
        double firstPresented = 0;
        for (int frame = 1; frame <= 30; ++frame) {
            written.clear();
            ASSERT_TRUE(program.talk().show(pictureAfter(frame), static_cast<std::uint32_t>(frame)));
            const std::optional<Reply> reply = nextReading(program, pty, written);
            ASSERT_TRUE(reply && reply->type == Type::presented);
            if (frame == 1) firstPresented = std::chrono::duration<double, std::milli>(reply->when - start).count();
            total += written.size();
            largest = std::max(largest, written.size());
        }
        std::printf("%-40s hello to ready %4.1f ms, to first presented %4.1f ms; bytes a frame: mean %zu, largest %zu, "
                    "30 frames %zu\n",
                    c.what, toReady, firstPresented, total / 30, largest, total);
    }
}

}  // namespace
}  // namespace zcurve::terminal
