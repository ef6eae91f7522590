// How every test waits, and what it asks of the machine. A wait is for a
// condition or an event, never for a time; its limit, kPatience, is there
// only so that a hang fails its test instead of the whole run, and lies
// well beyond what a machine busy on every core takes.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace zcurve::testing {

inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(120);

// The numbers of the calls that a process blocked in shows in
// /proc/PID/syscall. They are the kernel's, for the machine it runs on: a
// program of another architecture under qemu-user shows qemu's own calls, so
// the cross builds name the machine's numbers (ZCURVE_KERNEL_CALLS, read
// from its own headers); poll is -1 where the kernel has no poll(2), as on
// arm64.
struct KernelCalls {
    long long read;
    long long poll;
    long long ppoll;
};
#ifdef ZCURVE_KERNEL_CALLS
inline constexpr KernelCalls kKernelCalls{ZCURVE_KERNEL_CALLS};
#elif defined(SYS_poll)
inline constexpr KernelCalls kKernelCalls{SYS_read, SYS_poll, SYS_ppoll};
#else
inline constexpr KernelCalls kKernelCalls{SYS_read, -1, SYS_ppoll};
#endif

// Looks at condition until it holds or limit has passed; true when it held.
// For what nothing can be waited on for: a file, an X window, a process's
// state in /proc.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = kPatience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits for the end of pid, a child of the caller, at most limit, and reaps
// it: its wait status, or -1 when it has not ended by then. The end is an
// event (a pidfd); where the kernel has none, it is looked for.
inline int waitForExit(pid_t pid, std::chrono::milliseconds limit = kPatience) {
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    if (pidFd >= 0) {
        pollfd entry{pidFd, POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count()))) != -1 || left.count() <= 0) {
                break;
            }
        }
        ::close(pidFd);
        return ::waitpid(pid, &status, WNOHANG) == pid ? status : -1;
    }
    return waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit) ? status : -1;
}

inline bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace zcurve::testing
