// The table of the POSIX host's system calls, filled with the system's own.
#include "platform/system_posix.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zcurve::platform {

namespace {

// The calls that the C library does not wrap everywhere, through syscall(2):
// its own close_range and pidfd_open are declared without C linkage in some
// of Debian 12's headers, and its sigaction refuses the signals it keeps for
// itself. Emscripten's system, the web build's, has none of the three, and
// its random bytes come from getentropy alone (at most 256 a call).
#ifdef __EMSCRIPTEN__
int closeRange(unsigned, unsigned, unsigned) {
    errno = ENOSYS;
    return -1;
}
int pidfdOpen(pid_t, unsigned) {
    errno = ENOSYS;
    return -1;
}
int rtSigaction(int, const void*, void*, std::size_t) {
    errno = ENOSYS;
    return -1;
}
ssize_t getRandom(void* buffer, std::size_t size, unsigned) {
    return ::getentropy(buffer, size) == 0 ? static_cast<ssize_t>(size) : -1;
}
#else
int closeRange(unsigned first, unsigned last, unsigned flags) {
    return static_cast<int>(::syscall(SYS_close_range, first, last, flags));
}
int pidfdOpen(pid_t pid, unsigned flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); }
int rtSigaction(int signal, const void* action, void* before, std::size_t maskSize) {
    return static_cast<int>(::syscall(SYS_rt_sigaction, signal, action, before, maskSize));
}
ssize_t getRandom(void* buffer, std::size_t size, unsigned flags) { return ::getrandom(buffer, size, flags); }
#endif

constexpr SystemCalls kCalls{
    .read = ::read,
    .write = ::write,
    .poll = ::poll,
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .close = ::close,
    .fstat = ::fstat,
    .fcntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    .pipe2 = ::pipe2,
    .dup2 = ::dup2,
    .lseek = ::lseek,
    .closeRange = closeRange,
    .isatty = ::isatty,
    .tcgetpgrp = ::tcgetpgrp,
    .getpgrp = ::getpgrp,
    .tcflush = ::tcflush,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .fork = ::fork,
    .execve = ::execve,
    .waitpid = ::waitpid,
    .kill = ::kill,
    .pidfdOpen = pidfdOpen,
    .exit = ::_exit,
    .sigaction = ::sigaction,
    .rtSigaction = rtSigaction,
    .sigprocmask = ::sigprocmask,
    .raise = ::raise,
    .nanosleep = ::nanosleep,
    .sysconf = ::sysconf,
    .geteuid = ::geteuid,
    .access = ::access,
    .readlink = ::readlink,
    .openat = [](int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); },
    .fstatat = ::fstatat,
    .readlinkat = ::readlinkat,
    .renameat = ::renameat,
    .unlinkat = ::unlinkat,
    .fchmod = ::fchmod,
    .fsync = ::fsync,
    .umask = ::umask,
    .getrandom = getRandom,
};

}  // namespace

const SystemCalls kHostSystemCalls = kCalls;
// Filled before any code runs, so that a call made while other files'
// objects are constructed already finds the table full.
constinit SystemCalls systemCalls = kCalls;

}  // namespace zcurve::platform
