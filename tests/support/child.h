// The real binary as a child of the test, on descriptors the test chooses,
// and waits for what the child does (blocks in a read, ends) instead of
// fixed sleeps.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace zcurve::testing {

// A process that has ended: gone, or a zombie left for its parent.
inline bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// The system call a process is blocked in, with its first arguments, from
// /proc/PID/syscall; empty while it runs.
inline std::vector<long long> blockedCall(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::vector<long long> call;
    std::string word;
    for (int i = 0; i < 4 && in >> word; ++i) {
        char* end = nullptr;
        const long long value = static_cast<long long>(std::strtoull(word.c_str(), &end, 0));
        if (end == word.c_str()) return {};
        call.push_back(value);
    }
    return call;
}

// True while zcurve waits for a console line: in poll(2) with no timeout
// (ppoll(2) with none, where the system has no poll(2)), as in the closing
// wait. The waits for a display program's answers have a deadline.
inline bool inConsoleWait(pid_t pid) {
    const std::vector<long long> call = blockedCall(pid);
    if (call.size() != 4) return false;
    if (call[0] == kKernelCalls.poll) return static_cast<int>(call[3]) == -1;
    return call[0] == kKernelCalls.ppoll && call[3] == 0;
}

// True while pid sleeps in read(2) or in the poll(2) or ppoll(2) that the
// program makes before a read and after a write that would block. A process
// blocked outside any call shows -1.
inline bool blockedWaiting(pid_t pid) {
    const std::vector<long long> call = blockedCall(pid);
    if (call.empty() || call[0] < 0) return false;
    return call[0] == kKernelCalls.read || call[0] == kKernelCalls.poll || call[0] == kKernelCalls.ppoll;
}

// True while a process that pid started, or one of theirs, runs the
// program name and sleeps (in a system call that waits).
inline bool descendantSleeps(pid_t pid, const std::string& name) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream children(task + "/children");
    for (pid_t child; children >> child;) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "PID (COMM) STATE ...": COMM may hold blanks and parentheses, the state follows the last ')'.
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (close != std::string::npos && open != std::string::npos && line.substr(open + 1, close - open - 1) == name &&
            line.compare(close + 1, 2, " S") == 0) {
            return true;
        }
        if (descendantSleeps(child, name)) return true;
    }
    return false;
}

// Bytes waiting to be read in a pipe or at a terminal.
inline int pending(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

struct Launch {
    int in = -1;   // standard input; -1: the controlling terminal, else /dev/null
    int out = -1;  // standard output; -1: the controlling terminal, else /dev/null
    int err = -1;  // standard error; -1: /dev/null
    std::vector<std::string> arguments = {"--display", "none"};
    std::string directory;            // empty: the test's own
    std::string controllingTerminal;  // the path of a terminal to control, in a session of its own
    std::vector<std::string> unset;   // environment variables to remove
    // What a careless parent may leave behind: signals ignored or blocked,
    // and descriptor 7 open.
    std::vector<int> ignoredSignals;
    std::vector<int> blockedSignals;
    bool strayDescriptor = false;
};

// How a child ended: its exit status, or the signal that ended it.
struct Ending {
    bool ended = false;  // false: still running, or killed at the deadline
    int status = -1;     // the exit status, when it exited
    int signal = 0;      // the signal, when one ended it
};

// The binary started as a shell starts a foreground job (under
// ZCURVE_TEST_WRAPPER when that is set, as the valgrind run sets it): SIGINT and
// SIGQUIT at their defaults, no signal blocked, no core file, unless the
// launch asks for a careless parent's leftovers. A child that
// is still running when this goes is killed, so that a test that fails
// early leaves nothing behind.
class Child {
public:
    explicit Child(const Launch& l) : pid_(::fork()) {
        if (pid_ == 0) start(l);
    }
    ~Child() {
        if (!ending_.ended && !killed_) kill();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // True once the child has ended; then ending() tells how.
    bool ended() {
        int raw = 0;
        if (!ending_.ended && !killed_ && ::waitpid(pid_, &raw, WNOHANG) == pid_) {
            ending_ = {true, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
        }
        return ending_.ended;
    }
    const Ending& ending() const { return ending_; }

    // Waits at most timeout for the end; a child still running then is
    // killed, and its ending says it did not end.
    const Ending& waitForEnd(std::chrono::milliseconds timeout = kPatience) {
        if (!waitFor([&] { return ended(); }, timeout)) kill();
        return ending_;
    }

private:
    [[noreturn]] static void start(const Launch& l) {
        int console = ::open("/dev/null", O_RDWR);
        if (!l.controllingTerminal.empty()) {
            ::setsid();
            console = ::open(l.controllingTerminal.c_str(), O_RDWR);
            if (console < 0 || ::ioctl(console, TIOCSCTTY, 0) != 0) ::_exit(125);
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(l.in >= 0 ? l.in : console, 0);
        ::dup2(l.out >= 0 ? l.out : console, 1);
        ::dup2(l.err >= 0 ? l.err : null, 2);
        ::closefrom(3);
        if (l.strayDescriptor) {
            const int stray = ::open("/dev/null", O_RDONLY);
            ::dup2(stray, 7);
            if (stray != 7) ::close(stray);
        }
        if (!l.directory.empty() && ::chdir(l.directory.c_str()) != 0) ::_exit(126);
        for (const std::string& name : l.unset) ::unsetenv(name.c_str());
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
        for (const int signal : l.ignoredSignals) ::signal(signal, SIG_IGN);
        sigset_t mask;
        sigemptyset(&mask);
        for (const int signal : l.blockedSignals) sigaddset(&mask, signal);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Under ZCURVE_TEST_WRAPPER (valgrind and its options) the binary
        // runs in this same process, through the shell's exec.
        const char* wrapper = std::getenv("ZCURVE_TEST_WRAPPER");
        const bool wrapped = wrapper != nullptr && *wrapper != '\0';
        const std::string line = std::string("exec ") + (wrapped ? wrapper : "") + " \"$0\" \"$@\"";
        std::vector<char*> argv;
        if (wrapped) argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(line.c_str())};
        argv.push_back(const_cast<char*>(ZCURVE_BINARY));
        for (const std::string& argument : l.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    void kill() {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        killed_ = true;
    }

    pid_t pid_;
    Ending ending_;
    bool killed_ = false;
};

}  // namespace zcurve::testing
