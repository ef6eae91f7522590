// A child's start on POSIX when a system call on the way fails, is
// interrupted or gives part of what was asked: each failure is the errno
// startChild returns, with no child left, running or unreaped, no
// descriptor left open and zcurve's own interrupts back as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/child_process.h"
#include "platform/system_posix.h"
#include "system_calls_rig.h"

namespace zcurve::platform {
namespace {

using testing::openDescriptors;
using testing::replace;
using testing::Replacement;

const SystemCalls& host = kHostSystemCalls;

// The calls of the entry under test so far, for a fault planted at one of them.
int callsSoFar = 0;

// Whether zcurve has a child that has not been reaped, running or ended.
bool anyChild() { return ::waitpid(-1, nullptr, WNOHANG) >= 0 || errno != ECHILD; }

// What SIGINT does in zcurve now.
void (*interruptHandler())(int) {
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
}

// What startChild came to: 0 when it started the child, else the errno
// that its failure holds (-1 for a failure that holds none).
int startError(ChildProcess& child) {
    Failure failure;
    if (startChild(child, failure)) return 0;
    return failure.error != 0 ? failure.error : -1;
}

// cat, which would read its pipe until the end of time.
void describeCat(ChildProcess& child, bool interruptsToChild) {
    child.program = "/bin/cat";
    child.arguments = {"cat"};
    child.input = ChildProcess::Stream::pipe;
    child.output = ChildProcess::Stream::pipe;
    child.interruptsToChild = interruptsToChild;
}

TEST(ChildStart, AFailedCallOnTheWayLeavesNothing) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Replacement>()> plant;
        bool interruptsToChild;
        int error;
    };
    const Case cases[] = {
        {"the first pipe",
         [] { return replace(systemCalls.pipe2, +[](int*, int) { return errno = EMFILE, -1; }); }, false, EMFILE},
        {"the report pipe, after both of the child's",
         [] {
             return replace(systemCalls.pipe2, +[](int* fds, int flags) {
                 return ++callsSoFar == 3 ? (errno = ENFILE, -1) : host.pipe2(fds, flags);
             });
         },
         false, ENFILE},
        {"an unknown descriptor limit",
         [] { return replace(systemCalls.sysconf, +[](int) { return -1L; }); }, false, EMFILE},
        {"the descriptor limit",
         [] { return replace(systemCalls.sysconf, +[](int) { return errno = EINVAL, -1L; }); }, false, EINVAL},
        {"ignoring SIGINT",
         [] {
             return replace(systemCalls.sigaction, +[](int sig, const struct sigaction* action, struct sigaction* before) {
                 return sig == SIGINT && action != nullptr && action->sa_handler == SIG_IGN
                            ? (errno = EINVAL, -1)
                            : host.sigaction(sig, action, before);
             });
         },
         true, EINVAL},
        {"ignoring SIGQUIT, SIGINT ignored already",
         [] {
             return replace(systemCalls.sigaction, +[](int sig, const struct sigaction* action, struct sigaction* before) {
                 return sig == SIGQUIT && action != nullptr ? (errno = EINVAL, -1) : host.sigaction(sig, action, before);
             });
         },
         true, EINVAL},
        {"the fork", [] { return replace(systemCalls.fork, +[]() -> pid_t { return errno = EAGAIN, -1; }); }, true,
         EAGAIN},
        {"the report's read",
         [] { return replace(systemCalls.read, +[](int, void*, std::size_t) -> ssize_t { return errno = EIO, -1; }); },
         true, EIO},
        {"a report cut short",
         [] {
             return replace(systemCalls.read, +[](int, void* buffer, std::size_t) -> ssize_t {
                 std::memset(buffer, 0, 2);
                 return 2;
             });
         },
         true, EIO},
        {"reading a pipe's flags",
         [] {
             return replace(systemCalls.fcntl, +[](int fd, int command, int argument) {
                 return command == F_GETFL ? (errno = EBADF, -1) : host.fcntl(fd, command, argument);
             });
         },
         false, EBADF},
        {"the child's input made non-blocking",
         [] {
             return replace(systemCalls.fcntl, +[](int fd, int command, int argument) {
                 return command == F_SETFL ? (errno = EPERM, -1) : host.fcntl(fd, command, argument);
             });
         },
         true, EPERM},
        {"the child's output made non-blocking",
         [] {
             return replace(systemCalls.fcntl, +[](int fd, int command, int argument) {
                 return command == F_SETFL && ++callsSoFar == 2 ? (errno = EPERM, -1) : host.fcntl(fd, command, argument);
             });
         },
         false, EPERM},
    };
    for (const Case& c : cases) {
        callsSoFar = 0;
        const int descriptors = openDescriptors();
        const auto interrupt = interruptHandler();
        ChildProcess child;
        describeCat(child, c.interruptsToChild);
        {
            const auto planted = c.plant();
            EXPECT_EQ(startError(child), c.error) << c.name;
        }
        EXPECT_EQ(child.process, -1) << c.name;
        EXPECT_EQ(child.toChild, kNoChannel) << c.name;
        EXPECT_EQ(child.fromChild, kNoChannel) << c.name;
        EXPECT_FALSE(anyChild()) << c.name;
        EXPECT_EQ(openDescriptors(), descriptors) << c.name;
        EXPECT_EQ(interruptHandler(), interrupt) << c.name;
    }
}

// A signal that arrives while the exec's report is awaited is waited
// through: the report, or its end of file, still decides. A read that goes
// on past them gives EIO, so that a wait that would not end ends.
TEST(ChildStart, TheReportIsReadThroughAnInterruption) {
    struct Case {
        const char* program;
        int error;
    };
    for (const Case& c : {Case{"/bin/cat", 0}, Case{"/nonexistent/program", ENOENT}}) {
        callsSoFar = 0;
        const int descriptors = openDescriptors();
        ChildProcess child;
        describeCat(child, false);
        child.program = c.program;
        {
            const auto interrupted = replace(systemCalls.read, +[](int fd, void* buffer, std::size_t size) -> ssize_t {
                ++callsSoFar;
                if (callsSoFar == 1) return errno = EINTR, -1;
                return callsSoFar < 8 ? host.read(fd, buffer, size) : (errno = EIO, -1);
            });
            EXPECT_EQ(startError(child), c.error) << c.program;
        }
        EXPECT_EQ(callsSoFar, 2) << c.program;
        EXPECT_EQ(child.process != -1, c.error == 0) << c.program;
        const int status = finishChild(child);
        if (c.error == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_FALSE(anyChild()) << c.program;
        EXPECT_EQ(openDescriptors(), descriptors) << c.program;
    }
}

// The pipes keep the flags they had, O_NONBLOCK added; a pipe whose size
// the system refuses starts the child all the same.
TEST(ChildStart, ThePipesKeepTheirFlagsAndMayKeepTheirSize) {
    const auto flags = replace(systemCalls.fcntl, +[](int fd, int command, int argument) {
        if (command == F_SETPIPE_SZ) return errno = EPERM, -1;
        const int result = host.fcntl(fd, command, argument);
        return command == F_GETFL && result >= 0 ? result | O_APPEND : result;
    });
    ChildProcess child;
    describeCat(child, false);
    ASSERT_EQ(startError(child), 0);
    for (const ChannelHandle end : {child.toChild, child.fromChild}) {
        const int now = host.fcntl(static_cast<int>(end), F_GETFL, 0);
        EXPECT_EQ(now & (O_APPEND | O_NONBLOCK), O_APPEND | O_NONBLOCK) << now;
    }
    const int status = finishChild(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}


// A close that fails has released its descriptor all the same, as Linux's
// always does: the exec's report still ends, the child starts and ends,
// and nothing is left open or unreaped.
TEST(ChildStart, AFailedCloseHasReleasedItsDescriptor) {
    for (const int error : {EINTR, EIO}) {
        static int failWith;
        failWith = error;
        const int descriptors = openDescriptors();
        ChildProcess child;
        describeCat(child, true);
        int status = -1;
        {
            const auto failing = replace(systemCalls.close, +[](int fd) {
                host.close(fd);
                return errno = failWith, -1;
            });
            ASSERT_EQ(startError(child), 0) << std::strerror(error);
            status = finishChild(child);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::strerror(error) << ": " << status;
        EXPECT_FALSE(anyChild()) << std::strerror(error);
        EXPECT_EQ(openDescriptors(), descriptors) << std::strerror(error);
        EXPECT_EQ(interruptHandler(), SIG_DFL) << std::strerror(error);
    }
}

}  // namespace
}  // namespace zcurve::platform
