// The display client on POSIX: the program started with posix_spawn, two
// pipes, poll with a deadline, and pidfd_open to wait for the program's end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/display_client.h"

extern char** environ;

namespace zcurve::platform {

namespace {

// How long the program may take: to show the black picture (a connection to
// the display server and a window mapped), to put a frame on the screen (a
// refresh period, usually), and to give the screen back and end.
constexpr int kReadyLimitMs = 5000;
constexpr int kPresentedLimitMs = 2000;
constexpr int kClosedLimitMs = 2000;
// A program that is gone is given this long to end by itself (the terminal
// display gives the screen back on the end of file) before it is killed.
constexpr int kGoneLimitMs = 500;

constexpr std::size_t kScreenSize = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

std::string errorText(int error) { return std::strerror(error); }

// A point in time a wait must not pass.
class Deadline {
public:
    explicit Deadline(int limitMs) : end_(now() + limitMs) {}
    // Milliseconds left, rounded up; 0 once the deadline has passed.
    int remaining() const { return static_cast<int>(std::max<long long>(0, end_ - now())); }

private:
    static long long now() {
        timespec time{};
        ::clock_gettime(CLOCK_MONOTONIC, &time);
        return static_cast<long long>(time.tv_sec) * 1000 + (time.tv_nsec + 999999) / 1000000;
    }
    long long end_;
};

// Every signal, the C library's own real-time ones included (as for the
// pause commands in process_posix.cpp): sigfillset leaves out those below
// SIGRTMIN, and their bits are set here directly, as Linux lays the set out.
sigset_t everySignal() {
    sigset_t set;
    sigfillset(&set);
    constexpr int bitsPerWord = 8 * sizeof(unsigned long);
    for (int sig = 32; sig < SIGRTMIN; ++sig) {
        set.__val[(sig - 1) / bitsPerWord] |= 1UL << ((sig - 1) % bitsPerWord);
    }
    return set;
}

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

// The reason a program gave, fit for a line on a terminal: bytes other than
// printable ASCII show as '?', so that no control sequence reaches it.
std::string printable(std::string_view reason) {
    std::string line(reason);
    for (char& c : line) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return line;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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

DisplayClient::DisplayClient(std::string program, bool drawsOnTerminal, const Palette& palette)
    : program_(std::move(program)), drawsOnTerminal_(drawsOnTerminal) {
    for (std::size_t i = 0; i < palette.size(); ++i) palette_[i] = {palette[i].red, palette[i].green, palette[i].blue};
}

DisplayClient::~DisplayClient() { close(); }

bool DisplayClient::start() {
    int toChild[2];
    int fromChild[2];
    if (!makePipe(toChild)) {
        failure_ = "no pipe to " + baseName(program_) + ": " + errorText(errno);
        return false;
    }
    if (!makePipe(fromChild)) {
        failure_ = "no pipe from " + baseName(program_) + ": " + errorText(errno);
        closeDescriptor(toChild[0]);
        closeDescriptor(toChild[1]);
        return false;
    }

    // The program's descriptors: 0 and 1 the pipes, 2 the null device, 3
    // zcurve's standard output for the terminal display (set first, before
    // descriptor 1 becomes the pipe), and no other.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (drawsOnTerminal_) posix_spawn_file_actions_adddup2(&actions, 1, 3);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, drawsOnTerminal_ ? 4 : 3);

    // Default dispositions and an empty mask: zcurve's ignored SIGPIPE is not
    // the program's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const sigset_t all = everySignal();
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string name = baseName(program_);
    char* argv[] = {name.data(), nullptr};
    pid_t child = 0;
    const int error = ::posix_spawn(&child, program_.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (error != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        failure_ = "cannot start " + program_ + ": " + errorText(error);
        return false;
    }
    pid_ = child;
    pidFd_ = ::pidfd_open(child, 0);
    toDisplay_ = toChild[1];
    fromDisplay_ = fromChild[0];
    ::fcntl(toDisplay_, F_SETFL, O_NONBLOCK);
    ::fcntl(fromDisplay_, F_SETFL, O_NONBLOCK);
    reader_ = protocol::Reader(protocol::Side::zcurve);
    serial_ = 0;
    return true;
}

// Memory running out in the middle of a conversation (the screen copied,
// a message built) is the display gone, as any other failure of it is.
bool DisplayClient::open() try {
    if (showing()) {
        const std::vector<std::uint8_t> black(kScreenSize, 0);
        previous_.clear();
        present(black.data(), Palette{});
        return showing();
    }
    failure_.clear();
    lineEnded_ = false;
    if (!start()) return false;
    out_.clear();
    sent_ = 0;
    protocol::encodeHello(out_, palette_);
    if (!converse(Awaited::ready, kReadyLimitMs)) {
        const bool ended = endedEarly_;
        const int status = finish(kGoneLimitMs);
        // How it ended tells a program that could not run (a truncated file,
        // a missing library) from one that gave up.
        if (ended && WIFSIGNALED(status)) {
            failure_ += ", killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        } else if (ended && WIFEXITED(status)) {
            failure_ += ", with exit status " + std::to_string(WEXITSTATUS(status));
        }
        return false;
    }
    previous_.clear();
    return true;
} catch (const std::bad_alloc&) {
    failure_ = "out of memory";
    finish(kGoneLimitMs);
    return false;
}

void DisplayClient::present(const std::uint8_t* pixels, const Palette&) try {
    if (!showing()) return;
    out_.clear();
    sent_ = 0;
    int left = 0, top = 0, right = kScreenWidth - 1, bottom = kScreenHeight - 1;
    bool changed = true;
    if (!previous_.empty()) {
        // The rows that changed, then the columns within them.
        const auto rowChanged = [&](int y) {
            const std::size_t start = static_cast<std::size_t>(y) * kScreenWidth;
            return std::memcmp(pixels + start, previous_.data() + start, kScreenWidth) != 0;
        };
        top = 0;
        while (top < kScreenHeight && !rowChanged(top)) ++top;
        changed = top < kScreenHeight;
        if (changed) {
            bottom = kScreenHeight - 1;
            while (!rowChanged(bottom)) --bottom;
            left = kScreenWidth;
            right = -1;
            for (int y = top; y <= bottom; ++y) {
                const std::uint8_t* now = pixels + static_cast<std::size_t>(y) * kScreenWidth;
                const std::uint8_t* before = previous_.data() + static_cast<std::size_t>(y) * kScreenWidth;
                for (int x = 0; x < left; ++x) {
                    if (now[x] != before[x]) left = x;
                }
                for (int x = kScreenWidth - 1; x > right; --x) {
                    if (now[x] != before[x]) right = x;
                }
            }
        }
    }
    if (changed) protocol::encodePixels(out_, pixels, left, top, right - left + 1, bottom - top + 1);
    protocol::encodePresent(out_, ++serial_);
    previous_.assign(pixels, pixels + kScreenSize);
    if (!converse(Awaited::presented, kPresentedLimitMs)) finish(kGoneLimitMs);
} catch (const std::bad_alloc&) {
    finish(kGoneLimitMs);
}

void DisplayClient::close() try {
    if (pid_ < 0) return;
    if (shown_) {
        out_.clear();
        sent_ = 0;
        protocol::encodeClose(out_);
        converse(Awaited::closed, kClosedLimitMs);
    }
    finish(kClosedLimitMs);
} catch (const std::bad_alloc&) {
    finish(kGoneLimitMs);
}

bool DisplayClient::showing() const { return shown_; }

bool DisplayClient::serviceEvents() {
    try {
        if (shown_ && !converse(Awaited::nothing, 0)) finish(kGoneLimitMs);
    } catch (const std::bad_alloc&) {
        finish(kGoneLimitMs);
    }
    const bool ended = lineEnded_;
    lineEnded_ = false;
    return ended;
}

int DisplayClient::channel() const { return shown_ ? fromDisplay_ : -1; }

bool DisplayClient::receive() {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fromDisplay_, buffer, sizeof buffer);
        if (count > 0) {
            reader_.feed(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        return count < 0 && errno == EAGAIN;
    }
}

DisplayClient::Outcome DisplayClient::take(const protocol::Message& message, Awaited awaited) {
    using protocol::Type;
    switch (message.type) {
    case Type::ready:
        if (awaited != Awaited::ready) break;
        shown_ = true;
        return Outcome::done;
    case Type::failed:
        if (awaited != Awaited::ready) break;
        failure_ = printable(message.reason);
        if (failure_.empty()) failure_ = baseName(program_) + " failed without a reason";
        return Outcome::gone;
    case Type::presented:
        if (awaited != Awaited::presented || message.serial != serial_) break;
        return Outcome::done;
    case Type::input:
        if (!shown_) break;
        // Whatever the key, the user is done with the picture; while the
        // screen is given back it no longer matters.
        if (awaited != Awaited::closed) lineEnded_ = true;
        return Outcome::more;
    case Type::closed:
        if (awaited != Awaited::closed) break;
        return Outcome::done;
    default:
        break;
    }
    failure_ = baseName(program_) + " answered out of turn";
    return Outcome::gone;
}

bool DisplayClient::converse(Awaited awaited, int limitMs) {
    const Deadline deadline(limitMs);
    bool ended = false;
    endedEarly_ = false;
    for (;;) {
        protocol::Message message;
        for (protocol::Reader::Status status; (status = reader_.next(message)) != protocol::Reader::Status::needMore;) {
            if (status == protocol::Reader::Status::malformed) {
                failure_ = baseName(program_) + " sent a malformed message";
                return false;
            }
            switch (take(message, awaited)) {
            case Outcome::more:
                break;
            case Outcome::done:
                return true;
            case Outcome::gone:
                return false;
            }
        }
        if (ended) {
            if (awaited == Awaited::closed) return true;  // the end of file answers a close as well
            failure_ = baseName(program_) + " ended before it answered";
            endedEarly_ = true;
            return false;
        }

        const bool sending = sent_ < out_.size();
        pollfd entries[2] = {{fromDisplay_, POLLIN, 0}, {sending ? toDisplay_ : -1, POLLOUT, 0}};
        const int remaining = deadline.remaining();
        const int ready = ::poll(entries, 2, remaining);
        if (ready < 0 && errno != EINTR) {
            failure_ = "cannot wait for " + baseName(program_) + ": " + errorText(errno);
            return false;
        }
        if (ready == 0) {
            if (awaited == Awaited::nothing) return true;
            failure_ = baseName(program_) + " did not answer within " + std::to_string(limitMs / 1000) + " s";
            return false;
        }
        if (entries[1].revents != 0) {
            const ssize_t count = ::write(toDisplay_, out_.data() + sent_, out_.size() - sent_);
            if (count > 0) sent_ += static_cast<std::size_t>(count);
            // A program that stopped reading has ended or is ending: what it
            // said last still counts, so reading goes on to its end of file.
            if (count < 0 && errno != EINTR && errno != EAGAIN) sent_ = out_.size();
        }
        if (entries[0].revents != 0) ended = !receive();
    }
}

int DisplayClient::finish(int limitMs) {
    shown_ = false;
    closeDescriptor(toDisplay_);
    closeDescriptor(fromDisplay_);
    out_.clear();
    out_.shrink_to_fit();
    previous_.clear();
    previous_.shrink_to_fit();
    sent_ = 0;
    if (pid_ < 0) return 0;
    if (pidFd_ >= 0) {
        pollfd entry{pidFd_, POLLIN, 0};
        const Deadline deadline(limitMs);
        while (::poll(&entry, 1, deadline.remaining()) < 0 && errno == EINTR) {
        }
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeDescriptor(pidFd_);
    pid_ = -1;
    return status;
}

}  // namespace zcurve::platform
