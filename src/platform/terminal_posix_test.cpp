// The terminal given back on POSIX (platform/terminal.h) when the system's
// answers are a terminal's modes changed or not, an interruption, a full or
// refusing terminal, modes that cannot be read: what reaches standard output
// and what is set.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/system_posix.h"
#include "platform/terminal.h"
#include "system_calls_rig.h"

namespace zcurve::platform {
namespace {

using testing::replace;

// The terminal the planted calls play: its modes (ECHO alone tells them
// apart), what each read of them answers, and what each write takes.
struct Played {
    bool echo = true;
    std::vector<int> readErrors;   // the errno of each tcgetattr in turn (0: it reads); after them, 0
    std::vector<int> writeAnswers;  // each write's count, or -errno; after them, all it is given
    std::string written;
    std::vector<bool> setEcho;  // each tcsetattr's ECHO
    std::vector<int> setWhen;
    int polls = 0;
} played;

termios modes(bool echo) {
    termios mode{};
    mode.c_lflag = echo ? ECHO : 0;
    return mode;
}

TEST(HostTerminal, GivesBackTheBytesAndTheModesSavedWhereTheyDiffer) {
    struct Case {
        const char* name;
        std::vector<int> readErrors;
        std::vector<int> writeAnswers;
        bool echoBefore;
        bool echoAfter;  // as the program left the terminal
        const char* written;
        std::vector<bool> setEcho;
        int polls = 0;  // waits for room
    };
    const Case cases[] = {
        {"modes as saved", {}, {}, true, true, "back", {}},
        {"modes changed", {}, {}, true, false, "back", {true}},
        // Two readings of the same modes are the same, ECHO off or on.
        {"modes saved without echo", {}, {}, false, false, "back", {}},
        {"an interruption, a short write, a full terminal", {}, {-EINTR, 1, -EAGAIN, 2}, true, false, "back",
         {true}, 1},
        // A terminal that refuses the bytes still has its modes set back.
        {"a terminal that refuses the bytes", {}, {-EIO}, true, false, "", {true}},
        {"a terminal that takes nothing", {}, {0}, true, false, "", {true}},
        {"no modes to save", {ENOTTY}, {}, true, false, "back", {}},
        // Modes that cannot be read now are set all the same.
        {"modes unread at the end", {0, EIO}, {}, true, true, "back", {true}},
    };
    const auto reads = replace(systemCalls.tcgetattr, +[](int fd, termios* mode) {
        EXPECT_EQ(fd, 1);
        if (!played.readErrors.empty()) {
            const int error = played.readErrors.front();
            played.readErrors.erase(played.readErrors.begin());
            if (error != 0) return errno = error, -1;
        }
        *mode = modes(played.echo);
        return 0;
    });
    const auto sets = replace(systemCalls.tcsetattr, +[](int fd, int when, const termios* mode) {
        EXPECT_EQ(fd, 1);
        played.setEcho.push_back((mode->c_lflag & ECHO) != 0);
        played.setWhen.push_back(when);
        return 0;
    });
    const auto writes = replace(systemCalls.write, +[](int fd, const void* data, std::size_t size) -> ssize_t {
        EXPECT_EQ(fd, 1);
        std::size_t count = size;
        if (!played.writeAnswers.empty()) {
            const int answer = played.writeAnswers.front();
            played.writeAnswers.erase(played.writeAnswers.begin());
            if (answer < 0) return errno = -answer, -1;
            count = static_cast<std::size_t>(answer);
        }
        played.written.append(static_cast<const char*>(data), count);
        return static_cast<ssize_t>(count);
    });
    const auto polls = replace(systemCalls.poll, +[](pollfd* entries, nfds_t, int timeout) {
        EXPECT_EQ(entries[0].fd, 1);
        EXPECT_EQ(entries[0].events, POLLOUT);
        EXPECT_EQ(timeout, -1);
        ++played.polls;
        return 1;
    });
    for (const Case& c : cases) {
        played = {};
        played.echo = c.echoBefore;
        played.readErrors = c.readErrors;
        played.writeAnswers = c.writeAnswers;
        const auto saved = saveTerminal();
        played.echo = c.echoAfter;
        saved->giveBack("back");
        EXPECT_EQ(played.written, c.written) << c.name;
        EXPECT_EQ(played.setEcho, c.setEcho) << c.name;
        for (const int when : played.setWhen) EXPECT_EQ(when, TCSANOW) << c.name;
        EXPECT_EQ(played.polls, c.polls) << c.name;
    }
}

}  // namespace
}  // namespace zcurve::platform
