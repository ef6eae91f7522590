// Child processes on POSIX: fork and exec, the child's signals and
// descriptors set between the two, and its end waited for through a pidfd.
//
// Not posix_spawn: glibc's leaves the C library's own real-time signals
// (32 and 33) ignored in the child unless the set of signals to default
// holds them, and no call of its puts them in a set; nor does its sigaction
// set them back, so the child sets them by the system call itself.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace zcurve::platform {

namespace {

// A pipe capacity above the largest frame (the whole screen, 307 KB): the
// page count the kernel rounds capacities to, a power of two.
constexpr int kWholeFrameBytes = 512 * 1024;

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose two ends are close-on-exec and numbered 4 or above, so that
// no end is overwritten when the child's descriptors 0 to 3 are set up.
int makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    int error = 0;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 4) continue;
        const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 4);
        if (moved < 0) error = errno;
        ::close(fds[i]);
        fds[i] = moved;
    }
    if (error == 0) return 0;
    closeDescriptor(fds[0]);
    closeDescriptor(fds[1]);
    return error;
}

// A descriptor that becomes readable when the process ends, or -1 where the
// kernel has none. Called through syscall(2): the C library's own wrapper is
// declared without C linkage in some of Debian 12's headers.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// zcurve's own SIGINT and SIGQUIT while a child that takes them runs: one
// such child at a time.
struct sigaction savedInterrupt {};
struct sigaction savedQuit {};

void restoreInterrupts() {
    ::sigaction(SIGINT, &savedInterrupt, nullptr);
    ::sigaction(SIGQUIT, &savedQuit, nullptr);
}

// Closes the descriptors from first up to limit, but keep.
void closeFrom(int first, int keep, long limit) {
    const auto closeRange = [&](int from, int to) {
        if (from > to) return;
        if (::syscall(SYS_close_range, static_cast<unsigned>(from), static_cast<unsigned>(to), 0U) == 0) return;
        for (int fd = from; fd <= to && fd < limit; ++fd) ::close(fd);
    };
    closeRange(first, keep - 1);
    closeRange(keep + 1, INT_MAX);
}

// A disposition as the kernel takes it in rt_sigaction(2), for the signals
// that the C library keeps to itself and refuses in sigaction(2): zcurve may
// have been started with them ignored (by anything that glibc's posix_spawn
// started, make's recipes among them), and ignored they would stay across
// exec. Our own record of the system call's argument, not the C library's.
struct KernelDisposition {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

// In the child, between fork and exec: async-signal-safe calls alone.
[[noreturn]] void becomeChild(const ChildProcess& child, char* const argv[], int toChild, int fromChild,
                              int report, long openMax) {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        if (::sigaction(sig, &action, nullptr) == 0) continue;
        const KernelDisposition byDefault{SIG_DFL, 0, nullptr, 0};
        ::syscall(SYS_rt_sigaction, sig, &byDefault, nullptr, sizeof byDefault.mask);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Descriptor 3 first, before descriptor 1 becomes a pipe.
    bool failed = child.outputAsDescriptor3 && ::dup2(1, 3) < 0;
    const auto wire = [&](int target, ChildProcess::Stream stream, int pipeEnd, int nullMode) {
        if (stream == ChildProcess::Stream::pipe) {
            failed = failed || ::dup2(pipeEnd, target) < 0;
        } else if (stream == ChildProcess::Stream::null) {
            const int null = ::open("/dev/null", nullMode);
            failed = failed || null < 0 || (null != target && ::dup2(null, target) < 0);
            if (null >= 0 && null != target) ::close(null);
        }
    };
    wire(0, child.input, toChild, O_RDONLY);
    wire(1, child.output, fromChild, O_WRONLY);
    wire(2, child.error, -1, O_WRONLY);
    if (!failed) {
        // No other descriptor of zcurve's: the report pipe is close-on-exec.
        closeFrom(child.outputAsDescriptor3 ? 4 : 3, report, openMax);
        ::execve(child.program.c_str(), argv, environ);
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::close(report);
    ::_exit(127);
}

}  // namespace

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int startChild(ChildProcess& child) {
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    int report[2] = {-1, -1};
    const auto giveUp = [&](int error) {
        for (int* fd : {&toChild[0], &toChild[1], &fromChild[0], &fromChild[1], &report[0], &report[1]}) {
            closeDescriptor(*fd);
        }
        return error;
    };
    int error = 0;
    if (child.input == ChildProcess::Stream::pipe && (error = makePipe(toChild)) != 0) return giveUp(error);
    if (child.output == ChildProcess::Stream::pipe && (error = makePipe(fromChild)) != 0) return giveUp(error);
    if ((error = makePipe(report)) != 0) return giveUp(error);
    // A pipe that holds the whole first frame takes it in one write, with no
    // wait for the child to read each 64 KiB. Where the system refuses the
    // size, the frame goes in pieces.
    if (toChild[1] >= 0) ::fcntl(toChild[1], F_SETPIPE_SZ, kWholeFrameBytes);

    // Made before the fork: the child allocates nothing.
    std::vector<std::string> arguments = child.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const long openMax = ::sysconf(_SC_OPEN_MAX);

    if (child.interruptsToChild) {
        // As a shell's system() does, while the command runs.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &savedInterrupt);
        ::sigaction(SIGQUIT, &ignore, &savedQuit);
    }
    const pid_t pid = ::fork();
    if (pid == 0) becomeChild(child, argv.data(), toChild[0], fromChild[1], report[1], openMax);
    closeDescriptor(report[1]);
    closeDescriptor(toChild[0]);
    closeDescriptor(fromChild[1]);
    if (pid < 0) {
        error = errno;
    } else {
        // The exec's own failure comes through the report pipe; its end of
        // file means the program runs.
        int reported = 0;
        ssize_t count;
        while ((count = ::read(report[0], &reported, sizeof reported)) < 0 && errno == EINTR) {
        }
        if (count == static_cast<ssize_t>(sizeof reported)) {
            error = reported;
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    closeDescriptor(report[0]);
    if (error != 0) {
        if (child.interruptsToChild) restoreInterrupts();
        return giveUp(error);
    }
    if (toChild[1] >= 0) ::fcntl(toChild[1], F_SETFL, O_NONBLOCK);
    if (fromChild[0] >= 0) ::fcntl(fromChild[0], F_SETFL, O_NONBLOCK);
    child.toChild = toChild[1];
    child.fromChild = fromChild[0];
    child.process = pid;
    return 0;
}

int finishChild(ChildProcess& child, int limitMs) {
    for (ChannelHandle* end : {&child.toChild, &child.fromChild}) {
        if (*end != kNoChannel) ::close(static_cast<int>(*end));
        *end = kNoChannel;
    }
    if (child.process < 0) return 0;
    const auto pid = static_cast<pid_t>(child.process);
    int status = 0;
    pid_t ended = 0;
    if (limitMs < 0) {
        while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    } else {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        const auto remaining = [&] {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<long long>(0, left.count()));
        };
        const int pidFd = openPidFd(pid);
        if (pidFd >= 0) {
            pollfd entry{pidFd, POLLIN, 0};
            while (::poll(&entry, 1, remaining()) < 0 && errno == EINTR) {
            }
            ::close(pidFd);
            ended = ::waitpid(pid, &status, WNOHANG);
        } else {
            // Without pidfd_open (a kernel before 5.3, valgrind) the end is
            // looked for every millisecond instead.
            const timespec turn{0, 1000000};
            while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && remaining() > 0) ::nanosleep(&turn, nullptr);
        }
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (child.interruptsToChild) restoreInterrupts();
    child.process = -1;
    return status;
}

ChildProcess::~ChildProcess() { finishChild(*this, 0); }

}  // namespace zcurve::platform
