// The display host on POSIX: the facts from the environment and the standard
// descriptors; the display program started with posix_spawn, two
// non-blocking pipes, poll with a deadline, and pidfd_open to wait for the
// program's end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/display_host.h"
#include "platform/spawn_posix.h"

extern char** environ;

namespace zcurve::platform {

namespace {

// A descriptor that becomes readable when the process ends, or -1 where the
// kernel has none. Called through syscall(2): the C library's own wrapper is
// declared without C linkage in some of Debian 12's headers.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::string errorText(int error) { return std::strerror(error); }

// A pipe capacity above the largest frame (the whole screen, 307 KB): the
// page count the kernel rounds capacities to, a power of two.
constexpr int kWholeFrameBytes = 512 * 1024;

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose two ends are close-on-exec and numbered 4 or above, so that
// no end is overwritten when the program's descriptors 0 to 3 are set up.
bool makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 4) continue;
        const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 4);
        ::close(fds[i]);
        fds[i] = moved;
    }
    if (fds[0] >= 0 && fds[1] >= 0) return true;
    closeDescriptor(fds[0]);
    closeDescriptor(fds[1]);
    return false;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class PosixConnection final : public DisplayConnection {
public:
    PosixConnection(pid_t pid, int toDisplay, int fromDisplay)
        : pid_(pid), pidFd_(openPidFd(pid)), toDisplay_(toDisplay), fromDisplay_(fromDisplay) {
        ::fcntl(toDisplay_, F_SETFL, O_NONBLOCK);
        ::fcntl(fromDisplay_, F_SETFL, O_NONBLOCK);
    }
    ~PosixConnection() override { finish(0); }

    Exchange exchange(const std::vector<std::uint8_t>& out, std::size_t& sent, protocol::Reader& reader, int limitMs,
                      std::string& why) override {
        const bool sending = sent < out.size();
        pollfd entries[2] = {{fromDisplay_, POLLIN, 0}, {sending ? toDisplay_ : -1, POLLOUT, 0}};
        const int ready = ::poll(entries, 2, limitMs);
        if (ready < 0 && errno != EINTR) {
            why = errorText(errno);
            return Exchange::failed;
        }
        if (ready == 0) return Exchange::timedOut;
        if (entries[1].revents != 0) {
            const ssize_t count = ::write(toDisplay_, out.data() + sent, out.size() - sent);
            if (count > 0) sent += static_cast<std::size_t>(count);
            // A program that stopped reading has ended or is ending: what it
            // said last still counts, so reading goes on to its end of file.
            if (count < 0 && errno != EINTR && errno != EAGAIN) sent = out.size();
        }
        if (entries[0].revents != 0 && !receive(reader)) return Exchange::ended;
        return Exchange::moved;
    }

    ChannelHandle channel() const override { return fromDisplay_; }

    int finish(int limitMs) override {
        closeDescriptor(toDisplay_);
        closeDescriptor(fromDisplay_);
        if (pid_ < 0) return 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        const auto remaining = [&] {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<long long>(0, left.count()));
        };
        int status = 0;
        pid_t ended = 0;
        if (pidFd_ >= 0) {
            pollfd entry{pidFd_, POLLIN, 0};
            while (::poll(&entry, 1, remaining()) < 0 && errno == EINTR) {
            }
            ended = ::waitpid(pid_, &status, WNOHANG);
        } else {
            // Without pidfd_open (a kernel before 5.3, valgrind) the end is
            // looked for every millisecond instead.
            const timespec turn{0, 1000000};
            while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && remaining() > 0) ::nanosleep(&turn, nullptr);
        }
        if (ended == 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        closeDescriptor(pidFd_);
        pid_ = -1;
        return status;
    }

private:
    // Reads what the pipe holds; false at its end or on an error.
    bool receive(protocol::Reader& reader) {
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t count = ::read(fromDisplay_, buffer, sizeof buffer);
            if (count > 0) {
                reader.feed(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            return count < 0 && errno == EAGAIN;
        }
    }

    pid_t pid_;
    int pidFd_;  // to wait for the program's end, where the kernel has pidfd_open
    int toDisplay_;  // zcurve's ends of the two pipes, non-blocking
    int fromDisplay_;
};

}  // namespace

std::string locateDisplayProgram(const char* name, std::string& why) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        why = "the program's own path is unknown";
        return {};
    }
    self[length] = '\0';
    std::string folder(self, static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/'));
    // Found from the executable's own place, never from PATH or the
    // environment: nothing outside the installation decides what runs.
    const std::string beside = folder + "/" + name;
    const std::string installed = folder + "/" ZCURVE_LIBEXEC_DIRECTORY "/" + name;
    for (const std::string* path : {&beside, &installed}) {
        if (::access(path->c_str(), F_OK) == 0) return *path;
    }
    why = std::string(name) + " was found neither in " + folder + " nor in " + folder + "/" ZCURVE_LIBEXEC_DIRECTORY;
    return {};
}

std::unique_ptr<DisplayConnection> startDisplayConnection(const std::string& program,
                                                          const std::vector<std::string>& arguments,
                                                          DisplayWiring wiring, std::string& why) {
    const bool drawsOnTerminal = wiring == DisplayWiring::terminal;
    int toChild[2];
    int fromChild[2];
    if (!makePipe(toChild)) {
        why = "no pipe to " + baseName(program) + ": " + errorText(errno);
        return nullptr;
    }
    if (!makePipe(fromChild)) {
        why = "no pipe from " + baseName(program) + ": " + errorText(errno);
        closeDescriptor(toChild[0]);
        closeDescriptor(toChild[1]);
        return nullptr;
    }
    // A pipe that holds the whole first frame takes it in one write, with no
    // wait for the program to read each 64 KiB. Where the system refuses the
    // size, the frame goes in pieces.
    ::fcntl(toChild[1], F_SETPIPE_SZ, kWholeFrameBytes);

    // The program's descriptors: 0 and 1 the pipes, 2 the null device (for
    // the terminal display zcurve's standard error, where it says what of the
    // environment it did not take), 3 zcurve's standard output for the
    // terminal display (set first, before descriptor 1 becomes the pipe), and
    // no other.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (drawsOnTerminal) posix_spawn_file_actions_adddup2(&actions, 1, 3);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    if (!drawsOnTerminal) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, drawsOnTerminal ? 4 : 3);

    // Default dispositions and an empty mask: zcurve's ignored SIGPIPE is not
    // the program's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    startWithCleanSignals(attributes);

    std::string name = baseName(program);
    std::vector<std::string> given = arguments;
    std::vector<char*> argv{name.data()};
    for (std::string& argument : given) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (error != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        why = "cannot start " + program + ": " + errorText(error);
        return nullptr;
    }
    return std::make_unique<PosixConnection>(child, toChild[1], fromChild[0]);
}

std::string describeDisplayEnd(int status) {
    if (WIFSIGNALED(status)) {
        return ", killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    }
    if (WIFEXITED(status)) return ", with exit status " + std::to_string(WEXITSTATUS(status));
    return {};
}

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

HostFacts hostFacts() {
    HostFacts facts;
    facts.x11 = isSet("DISPLAY");
    facts.wayland = isSet("WAYLAND_DISPLAY");
    facts.inputTerminal = ::isatty(0) == 1;
    facts.outputTerminal = ::isatty(1) == 1;
    facts.term = std::getenv("TERM");
    return facts;
}

}  // namespace zcurve::platform
