// What the POSIX host files share: the one table of the system calls they
// make. Every call in those files goes through systemCalls, so that a test
// can put another function in any entry for a while (tests/system_calls_rig.h)
// and make any call at any site fail, be interrupted, or move fewer bytes.
//
// An entry is the call itself and nothing more: the same arguments, the
// same result and the same errno. The variadic calls take their optional
// argument always; the calls that the C library does not wrap everywhere
// go to syscall(2).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>

namespace zcurve::platform {

struct SystemCalls {
    // Descriptors.
    ssize_t (*read)(int fd, void* buffer, std::size_t size);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*poll)(pollfd* entries, nfds_t count, int timeoutMs);
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* status);
    int (*fcntl)(int fd, int command, int argument);
    int (*pipe2)(int fds[2], int flags);
    int (*dup2)(int from, int to);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*closeRange)(unsigned first, unsigned last, unsigned flags);  // close_range(2)

    // Terminals.
    int (*isatty)(int fd);
    pid_t (*tcgetpgrp)(int fd);
    pid_t (*getpgrp)();
    int (*tcflush)(int fd, int queue);
    int (*tcgetattr)(int fd, termios* mode);
    int (*tcsetattr)(int fd, int when, const termios* mode);

    // Processes and signals.
    pid_t (*fork)();
    int (*execve)(const char* path, char* const argv[], char* const environment[]);
    pid_t (*waitpid)(pid_t pid, int* status, int options);
    int (*kill)(pid_t pid, int signal);
    int (*pidfdOpen)(pid_t pid, unsigned flags);  // pidfd_open(2)
    void (*exit)(int status);                     // _exit(2): does not return
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* before);
    // rt_sigaction(2) itself, with the kernel's own record of a disposition.
    int (*rtSigaction)(int signal, const void* action, void* before, std::size_t maskSize);
    int (*sigprocmask)(int how, const sigset_t* set, sigset_t* before);
    int (*raise)(int signal);
    int (*nanosleep)(const timespec* duration, timespec* left);
    long (*sysconf)(int name);
    uid_t (*geteuid)();

    // Files by name.
    int (*access)(const char* path, int mode);
    ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    int (*fstatat)(int folder, const char* name, struct stat* status, int flags);
    ssize_t (*readlinkat)(int folder, const char* name, char* buffer, std::size_t size);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*unlinkat)(int folder, const char* name, int flags);
    int (*fchmod)(int fd, mode_t mode);
    int (*fsync)(int fd);
    mode_t (*umask)(mode_t mask);
    ssize_t (*getrandom)(void* buffer, std::size_t size, unsigned flags);
};

// The system's own calls.
extern const SystemCalls kHostSystemCalls;

// The calls the POSIX host files make: the system's own, unless a test has
// put another in an entry. Written by tests alone, never while a call is made.
extern SystemCalls systemCalls;

}  // namespace zcurve::platform
