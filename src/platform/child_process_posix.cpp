// Child processes on POSIX: fork and exec, the child's signals and
// descriptors set between the two, and its end waited for through a pidfd.
// Every system call goes through the table of system_posix.h.
//
// Not posix_spawn: glibc's leaves the C library's own real-time signals
// (32 and 33) ignored in the child unless the set of signals to default
// holds them, and no call of its puts them in a set; nor does its sigaction
// set them back, so the child sets them by the system call itself.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/system_posix.h"

extern char** environ;

namespace zcurve::platform {

namespace {

const SystemCalls& os = systemCalls;

// A pipe capacity above the largest frame (the whole screen, 307 KB): the
// page count the kernel rounds capacities to, a power of two.
constexpr int kWholeFrameBytes = 512 * 1024;

// Closes fd where it is open and marks it closed. What close says is not
// looked at: Linux releases the descriptor whatever it says (a second close
// could take one just given to someone else), and an end of a pipe holds
// nothing that its close could lose.
void closeDescriptor(int& fd) {
    if (fd >= 0) os.close(fd);
    fd = -1;
}

// Adds O_NONBLOCK to the flags fd has. Returns 0, or the errno of the failure.
int makeNonBlocking(int fd) {
    const int flags = os.fcntl(fd, F_GETFL, 0);
    if (flags < 0 || os.fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
    return 0;
}

// Kills and reaps a child that startChild gives up on. A child that has not
// been reaped can always be sent a signal, even once it has ended.
void endChild(pid_t pid) {
    os.kill(pid, SIGKILL);
    while (os.waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A pipe whose two ends are close-on-exec and numbered 4 or above, so that
// no end is overwritten when the child's descriptors 0 to 3 are set up.
int makePipe(int fds[2]) {
    if (os.pipe2(fds, O_CLOEXEC) != 0) return errno;
    int error = 0;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 4) continue;
        const int moved = os.fcntl(fds[i], F_DUPFD_CLOEXEC, 4);
        if (moved < 0) error = errno;
        closeDescriptor(fds[i]);
        fds[i] = moved;
    }
    if (error == 0) return 0;
    closeDescriptor(fds[0]);
    closeDescriptor(fds[1]);
    return error;
}

// zcurve's own SIGINT and SIGQUIT while a child that takes them runs: one
// such child at a time.
struct sigaction savedInterrupt {};
struct sigaction savedQuit {};

// Putting back a disposition that sigaction gave cannot fail.
void restoreInterrupts() {
    os.sigaction(SIGINT, &savedInterrupt, nullptr);
    os.sigaction(SIGQUIT, &savedQuit, nullptr);
}

// Closes the descriptors from first up to limit, but keep.
void closeFrom(int first, int keep, long limit) {
    const auto closeRange = [&](int from, int to) {
        if (from > to) return;
        if (os.closeRange(static_cast<unsigned>(from), static_cast<unsigned>(to), 0U) == 0) return;
        for (int fd = from; fd <= to && fd < limit; ++fd) os.close(fd);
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

// In the child, between fork and exec: async-signal-safe calls alone. The
// first call that fails is the errno on the report pipe, and the child ends.
[[noreturn]] void becomeChild(const ChildProcess& child, char* const argv[], int toChild, int fromChild,
                              int report, long openMax) {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        if (os.sigaction(sig, &action, nullptr) == 0) continue;
        // A signal that the kernel's call refuses too is one that a tool
        // the program runs under keeps for itself (valgrind does): it stays
        // the tool's, and the program still runs.
        const KernelDisposition byDefault{SIG_DFL, 0, nullptr, 0};
        os.rtSigaction(sig, &byDefault, nullptr, sizeof byDefault.mask);
    }
    sigset_t none;
    sigemptyset(&none);
    bool failed = os.sigprocmask(SIG_SETMASK, &none, nullptr) != 0;

    // Descriptor 3 first, before descriptor 1 becomes a pipe.
    failed = failed || (child.outputAsDescriptor3 && os.dup2(1, 3) < 0);
    const auto wire = [&](int target, ChildProcess::Stream stream, int pipeEnd, int nullMode) {
        if (failed) return;
        if (stream == ChildProcess::Stream::pipe) {
            failed = os.dup2(pipeEnd, target) < 0;
        } else if (stream == ChildProcess::Stream::null) {
            int null = os.open("/dev/null", nullMode, 0);
            failed = null < 0 || (null != target && os.dup2(null, target) < 0);
            if (null != target) {
                const int error = errno;
                closeDescriptor(null);
                errno = error;
            }
        }
    };
    wire(0, child.input, toChild, O_RDONLY);
    wire(1, child.output, fromChild, O_WRONLY);
    wire(2, child.error, -1, O_WRONLY);
    if (!failed) {
        // No other descriptor of zcurve's: the report pipe is close-on-exec.
        closeFrom(child.outputAsDescriptor3 ? 4 : 3, report, openMax);
        os.execve(child.program.c_str(), argv, environ);
    }
    const int error = errno;
    // A report that cannot be written is an end of file to zcurve, which
    // then takes the program for started; its end, status 127, tells the rest.
    while (os.write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    os.exit(127);
    std::abort();  // an exit that returns is broken
}

}  // namespace

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool startChild(ChildProcess& child, Failure& failure) {
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    int report[2] = {-1, -1};
    bool interruptsIgnored = false;
    pid_t pid = -1;
    // Whatever the step that failed, nothing is left: no child, no
    // descriptor, zcurve's own interrupts back.
    const auto giveUp = [&](int error) {
        if (pid > 0) endChild(pid);
        if (interruptsIgnored) restoreInterrupts();
        for (int* fd : {&toChild[0], &toChild[1], &fromChild[0], &fromChild[1], &report[0], &report[1]}) {
            closeDescriptor(*fd);
        }
        failure = {error, {}};
        return false;
    };
    int error = 0;
    if (child.input == ChildProcess::Stream::pipe && (error = makePipe(toChild)) != 0) return giveUp(error);
    if (child.output == ChildProcess::Stream::pipe && (error = makePipe(fromChild)) != 0) return giveUp(error);
    if ((error = makePipe(report)) != 0) return giveUp(error);
    // A pipe that holds the whole first frame takes it in one write, with no
    // wait for the child to read each 64 KiB. Where the system refuses the
    // size (above its limit for the user, EPERM), the frame goes in pieces:
    // the failure costs time alone.
    if (toChild[1] >= 0) os.fcntl(toChild[1], F_SETPIPE_SZ, kWholeFrameBytes);

    // Made before the fork: the child allocates nothing.
    std::vector<std::string> arguments = child.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Where close_range is missing the child closes the descriptors one by
    // one up to this limit. A system that does not know its limit (-1 with
    // errno unchanged) leaves no bound, and no child is started that could
    // hold descriptors of zcurve's.
    errno = 0;
    const long openMax = os.sysconf(_SC_OPEN_MAX);
    if (openMax < 0) return giveUp(errno != 0 ? errno : EMFILE);

    if (child.interruptsToChild) {
        // As a shell's system() does, while the command runs.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction interrupt {};
        struct sigaction quit {};
        if (os.sigaction(SIGINT, &ignore, &interrupt) != 0) return giveUp(errno);
        if (os.sigaction(SIGQUIT, &ignore, &quit) != 0) {
            error = errno;
            os.sigaction(SIGINT, &interrupt, nullptr);
            return giveUp(error);
        }
        savedInterrupt = interrupt;
        savedQuit = quit;
        interruptsIgnored = true;
    }
    pid = os.fork();
    if (pid == 0) becomeChild(child, argv.data(), toChild[0], fromChild[1], report[1], openMax);
    if (pid < 0) return giveUp(errno);
    closeDescriptor(report[1]);
    closeDescriptor(toChild[0]);
    closeDescriptor(fromChild[1]);

    // The exec's own failure comes through the report pipe, as one write of
    // an errno; its end of file means the program runs. A child that
    // reported has ended by itself, and giving up reaps it.
    int reported = 0;
    ssize_t count;
    while ((count = os.read(report[0], &reported, sizeof reported)) < 0 && errno == EINTR) {
    }
    if (count < 0) return giveUp(errno);
    if (count == static_cast<ssize_t>(sizeof reported)) return giveUp(reported);
    // Part of a report: the child was cut short while it reported, and is
    // not taken for started.
    if (count != 0) return giveUp(EIO);
    closeDescriptor(report[0]);

    for (const int end : {toChild[1], fromChild[0]}) {
        if (end >= 0 && (error = makeNonBlocking(end)) != 0) return giveUp(error);
    }
    child.toChild = toChild[1];
    child.fromChild = fromChild[0];
    child.process = pid;
    return true;
}

int finishChild(ChildProcess& child, int limitMs) {
    for (ChannelHandle* end : {&child.toChild, &child.fromChild}) {
        int fd = static_cast<int>(*end);
        closeDescriptor(fd);
        *end = kNoChannel;
    }
    if (child.process < 0) return 0;
    const auto pid = static_cast<pid_t>(child.process);
    int status = 0;
    pid_t ended = 0;
    if (limitMs < 0) {
        while ((ended = os.waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    } else {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        const auto remaining = [&] {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<long long>(0, left.count()));
        };
        // A descriptor that becomes readable when the process ends. A wait
        // on it that fails otherwise than by a signal ends as the limit does.
        int pidFd = os.pidfdOpen(pid, 0);
        if (pidFd >= 0) {
            pollfd entry{pidFd, POLLIN, 0};
            while (os.poll(&entry, 1, remaining()) < 0 && errno == EINTR) {
            }
            closeDescriptor(pidFd);
            ended = os.waitpid(pid, &status, WNOHANG);
        } else {
            // Without pidfd_open (a kernel before 5.3, valgrind) the end is
            // looked for every millisecond instead; a sleep cut short by a
            // signal only makes the turn shorter.
            const timespec turn{0, 1000000};
            while ((ended = os.waitpid(pid, &status, WNOHANG)) == 0 && remaining() > 0) os.nanosleep(&turn, nullptr);
        }
        if (ended == 0) {
            os.kill(pid, SIGKILL);
            while (os.waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (child.interruptsToChild) restoreInterrupts();
    child.process = -1;
    return status;
}

ChildProcess::~ChildProcess() { finishChild(*this, 0); }

}  // namespace zcurve::platform
