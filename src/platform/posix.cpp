/*
 * Carries waits, reads and writes to POSIX descriptors, and runs child programs with posix_spawn.
 * A read or write is one system call whose errno travels back in IoResult. A wait reports no error
 * of its own: it ends, and the next read or write meets the cause. While a display is showing,
 * waitReadable takes turns between the input and the window's events.
 */
#include "platform/posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zcurve::platform {

namespace {

// How long a read waits between two turns of a shown window's events.
constexpr int kEventTurnMilliseconds = 10;

// Every signal, the C library's own real-time ones included. sigfillset
// leaves out the signals below SIGRTMIN that glibc reserves for itself, and
// posix_spawn would then start the child with those ignored; their bits are
// set here directly, as the set's layout on Linux has them.
sigset_t everySignal() {
    sigset_t set;
    sigfillset(&set);
    constexpr int bitsPerWord = 8 * sizeof(unsigned long);
    // Signal n has bit n - 1: with 64-bit words, signal 33 is bit 32 of word 0; with 32-bit words,
    // bit 0 of word 1.
    for (int sig = 32; sig < SIGRTMIN; ++sig) {
        set.__val[(sig - 1) / bitsPerWord] |= 1UL << ((sig - 1) % bitsPerWord);
    }
    return set;
}

void pollFor(int fd, short events, int timeout) {
    pollfd entry{fd, events, 0};
    while (::poll(&entry, 1, timeout) < 0 && errno == EINTR) {
    }
}

}  // namespace

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

bool PosixIo::isCharDevice(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

InputWait PosixIo::waitReadable(int fd) {
    if (display_ == nullptr || !display_->showing()) {
        pollFor(fd, POLLIN, -1);
        return InputWait::ready;
    }
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kEventTurnMilliseconds);
        // A hangup or an error on fd counts as ready too, so the read gets to see the end of
        // input.
        if (ready > 0) return InputWait::ready;
        if (ready < 0 && errno != EINTR) return InputWait::ready;  // the read will say why
        // Reached after a quiet turn or an interrupted poll, so waiting input goes ahead of a line
        // from the window.
        if (display_->serviceEvents()) return InputWait::windowLine;
    }
}

void PosixIo::waitWritable(int fd) { pollFor(fd, POLLOUT, -1); }

IoResult PosixIo::read(int fd, void* buffer, std::size_t size) {
    const ssize_t count = ::read(fd, buffer, size);
    if (count < 0) return {0, errno};
    return {count, 0};
}

IoResult PosixIo::write(int fd, const void* data, std::size_t size) {
    const ssize_t count = ::write(fd, data, size);
    if (count < 0) return {0, errno};
    return {count, 0};
}

bool PosixIo::seekBack(int fd, std::size_t count) {
    // The cast comes before the minus because count is unsigned and would wrap. A pipe or terminal
    // cannot seek and gives false.
    return ::lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
}

void PosixIo::endProcess(int status) { ::_exit(status); }

const char* PosixProcesses::environment(const char* name) { return std::getenv(name); }

int PosixProcesses::runAndWait(const char* program, char* const argv[]) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);

    const sigset_t all = everySignal();
    sigset_t none;
    sigemptyset(&none);
    // Ignored signals stay ignored across an exec: without this the child would inherit the
    // SIGPIPE setting of ignoreBrokenPipes and the two ignored below.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    struct sigaction ignore {};
    struct sigaction oldInterrupt {};
    struct sigaction oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Set before the child starts, so that an interrupt typed at any moment of its run does not
    // end this program.
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno. The child's exit status is
    // collected but not passed on: 0 means only that it started.
    const int error = ::posix_spawn(&child, program, &actions, &attributes, argv, environ);
    if (error == 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }

    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

}  // namespace zcurve::platform
