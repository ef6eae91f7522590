// The console's calls on POSIX (platform/io.h) when the system's answer is
// an interruption, a failure or fewer bytes than asked: what each call
// then gives the console stages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/host.h"
#include "platform/system_posix.h"
#include "system_calls_rig.h"

namespace zcurve::platform {
namespace {

using testing::replace;

const SystemCalls& host = kHostSystemCalls;

// What the planted call is to answer, and how often it was made.
int answer = 0;       // a count, or -1
int answerError = 0;  // the errno with -1
int whichReady = 0;   // the entry of the wait that is ready
pid_t foreground = 0;  // the terminal's foreground group less zcurve's; -1: none
int calls = 0;

TEST(HostIo, TheWaitForInputSaysWhoSpoke) {
    struct Case {
        const char* name;
        int result;
        int error;
        int whichReady;
        InputWait wait;
    };
    const Case cases[] = {
        {"standard input", 1, 0, 0, InputWait::ready},
        {"the other handle", 1, 0, 1, InputWait::other},
        {"a signal", -1, EINTR, 0, InputWait::other},
        // The read after it then fails and says why.
        {"a wait that fails", -1, ENOMEM, 0, InputWait::ready},
    };
    const auto polled = replace(systemCalls.poll, +[](pollfd* entries, nfds_t, int) {
        if (answer < 0) return errno = answerError, -1;
        entries[whichReady].revents = POLLIN;
        return answer;
    });
    const auto io = makeHostIo();
    for (const Case& c : cases) {
        answer = c.result;
        answerError = c.error;
        whichReady = c.whichReady;
        EXPECT_EQ(io->waitReadable(0, 7), c.wait) << c.name;
    }
}

// Waiting for room in the output goes on through signals and ends on
// anything else: the write after it says what that was.
TEST(HostIo, TheWaitForRoomGoesOnThroughSignalsAlone) {
    struct Case {
        int lastError;  // of the call after two interrupted ones; 0: it succeeds
    };
    for (const Case c : {Case{0}, Case{ENOMEM}, Case{EINVAL}}) {
        calls = 0;
        answerError = c.lastError;
        const auto polled = replace(systemCalls.poll, +[](pollfd*, nfds_t, int) {
            if (++calls <= 2) return errno = EINTR, -1;
            return answerError != 0 ? (errno = answerError, -1) : 1;
        });
        makeHostIo()->waitWritable(1);
        EXPECT_EQ(calls, 3) << c.lastError;
    }
}

TEST(HostIo, ReadsAndWritesGiveTheCountOrTheErrno) {
    struct Case {
        ssize_t result;
        int error;
        IoResult expected;
    };
    const Case cases[] = {
        {5, 0, {5, 0}},  // all of it
        {2, 0, {2, 0}},  // part of it
        {0, 0, {0, 0}},  // the end of the input
        {-1, EINTR, {0, EINTR}}, {-1, EAGAIN, {0, EAGAIN}}, {-1, EIO, {0, EIO}},
        {-1, ENOSPC, {0, ENOSPC}}, {-1, EPIPE, {0, EPIPE}},
    };
    const auto read = replace(systemCalls.read, +[](int, void*, std::size_t) -> ssize_t {
        return answer < 0 ? (errno = answerError, -1) : answer;
    });
    const auto write = replace(systemCalls.write, +[](int, const void*, std::size_t) -> ssize_t {
        return answer < 0 ? (errno = answerError, -1) : answer;
    });
    const auto io = makeHostIo();
    char buffer[5] = {};
    for (const Case& c : cases) {
        answer = static_cast<int>(c.result);
        answerError = c.error;
        for (const IoResult got : {io->read(0, buffer, sizeof buffer), io->write(1, buffer, sizeof buffer)}) {
            EXPECT_EQ(got.count, c.expected.count) << c.result << " " << c.error;
            EXPECT_EQ(got.error, c.expected.error) << c.result << " " << c.error;
        }
    }
}

TEST(HostIo, ADescriptorThatCannotBeExaminedOrMovedIsNeither) {
    const auto io = makeHostIo();
    {
        // What a failed call leaves in the record means nothing.
        const auto fstat = replace(systemCalls.fstat, +[](int, struct stat* status) {
            status->st_mode = S_IFCHR;
            return errno = EBADF, -1;
        });
        EXPECT_FALSE(io->isCharDevice(0));
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(io->isCharDevice(null));
    ::close(null);
    const auto lseek = replace(systemCalls.lseek, +[](int, off_t, int) -> off_t { return errno = ESPIPE, -1; });
    EXPECT_FALSE(io->seekBack(0, 3));
}

// The typed-ahead lines are flushed only at a terminal whose foreground is
// zcurve's, or that has none; a flush that fails changes nothing else.
TEST(HostIo, TypingIsDiscardedOnlyAtATerminalInTheForeground) {
    struct Case {
        const char* name;
        int isatty;
        pid_t foreground;  // 0: zcurve's own group
        int flushError;
        bool flushed;
    };
    const Case cases[] = {
        {"not a terminal", 0, 0, 0, false},
        {"in the foreground", 1, 0, 0, true},
        {"in the background", 1, 1, 0, false},
        {"not the controlling terminal", 1, -1, 0, true},
        {"a flush that fails", 1, 0, EIO, true},
    };
    const auto isatty = replace(systemCalls.isatty, +[](int) { return answer; });
    const auto tcgetpgrp = replace(systemCalls.tcgetpgrp, +[](int) -> pid_t {
        if (foreground < 0) return errno = ENOTTY, -1;
        return host.getpgrp() + foreground;
    });
    const auto tcflush = replace(systemCalls.tcflush, +[](int fd, int queue) {
        EXPECT_EQ(fd, 0);
        EXPECT_EQ(queue, TCIFLUSH);
        ++calls;
        return answerError != 0 ? (errno = answerError, -1) : 0;
    });
    const auto io = makeHostIo();
    for (const Case& c : cases) {
        answer = c.isatty;
        foreground = c.foreground;
        answerError = c.flushError;
        calls = 0;
        io->discardTypedAhead(0);
        EXPECT_EQ(calls, c.flushed ? 1 : 0) << c.name;
    }
}

// Thrown by the planted _exit: the process would have ended with status.
struct Ended {
    int status;
};

// A closed standard error is opened on the null device; where that cannot
// be had, the run ends with status 1 before anything is written.
TEST(HostIo, AClosedStandardErrorIsTheNullDeviceOrTheRunDoesNotBegin) {
    struct Case {
        const char* name;
        int openError;
        int dup2Error;
        int status;  // -1: the process goes on
    };
    const Case cases[] = {
        {"opened", 0, 0, -1},
        {"the null device cannot be opened", ENFILE, 0, 1},
        {"nor set as descriptor 2", 0, EBUSY, 1},
    };
    const auto closed = replace(systemCalls.fcntl, +[](int fd, int command, int argument) {
        return fd == 2 && command == F_GETFD ? (errno = EBADF, -1) : host.fcntl(fd, command, argument);
    });
    const auto open = replace(systemCalls.open, +[](const char* path, int flags, mode_t mode) {
        EXPECT_STREQ(path, "/dev/null");
        return answer != 0 ? (errno = answer, -1) : host.open(path, flags | O_CLOEXEC, mode);
    });
    const auto dup2 = replace(systemCalls.dup2, +[](int, int to) {
        EXPECT_EQ(to, 2);
        ++calls;
        return answerError != 0 ? (errno = answerError, -1) : to;  // descriptor 2 stays the test's
    });
    const auto exit = replace(systemCalls.exit, +[](int status) { throw Ended{status}; });
    for (const Case& c : cases) {
        answer = c.openError;
        answerError = c.dup2Error;
        calls = 0;
        int status = -1;
        try {
            prepareProcess();
        } catch (const Ended& ended) {
            status = ended.status;
        }
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(calls, c.openError == 0 ? 1 : 0) << c.name;
    }
}

}  // namespace
}  // namespace zcurve::platform
