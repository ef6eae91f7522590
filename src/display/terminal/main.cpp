// The terminal display program on a POSIX host: the protocol on descriptors 0
// and 1, the terminal on descriptor 3 (and its answer to the device
// attributes query), signals through a pipe into the one loop, and the wait
// for the conversation's deadline.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device_attributes.h"
#include "session.h"

extern char** environ;

namespace zcurve::terminal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFromZcurve = 0;
constexpr int kToZcurve = 1;
constexpr int kTerminal = 3;
// The display's refresh period: no presented follows the one before sooner
// (from presented to presented, not from ready); the first is answered at once.
constexpr auto kRefreshPeriod = std::chrono::microseconds(1'000'000 / 60);

int signalWriter = -1;

void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalWriter, &byte, 1);
    errno = saved;
}

// Signals arrive as bytes on the returned descriptor: a new size, a stop
// (Ctrl+Z) and the going on after one, and those that end the program
// (Ctrl+C, Ctrl+\, a kill, the terminal's hang-up), which give the screen
// back first. A signal that ends or stops the program is left ignored where
// it was ignored when the program started (the user asked for that, as with
// nohup; a shell without job control ignores Ctrl+Z).
int catchSignals() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    signalWriter = ends[1];
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(number, &action, nullptr);
    }
    ::sigaction(SIGWINCH, &action, nullptr);
    ::sigaction(SIGCONT, &action, nullptr);
    return ends[0];
}

// Writes all of data; false when the descriptor refuses it. Waits where the
// descriptor was left non-blocking by whoever shares it.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t count = ::write(fd, bytes, size);
        if (count > 0) {
            bytes += count;
            size -= static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EAGAIN) {
            pollfd entry{fd, POLLOUT, 0};
            ::poll(&entry, 1, -1);
        } else if (count < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// How long a terminal that has not answered the device attributes query is
// waited for: one that answers does so within milliseconds, on this machine
// or across a network; one that does not answer at all costs this, once.
constexpr auto kAnswerLimit = std::chrono::milliseconds(500);

// Everything the terminal's input holds now, in its mode without waiting.
std::string drainTerminal() {
    std::string bytes;
    char buffer[256];
    for (;;) {
        const ssize_t count = ::read(kTerminal, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return bytes;
        }
    }
}

// Puts typed back into the terminal's input as if typed again, echoed as
// its modes now say; false when the kernel refuses a byte.
bool giveBackTyped(const std::string& typed) {
    for (const char byte : typed) {
        if (::ioctl(kTerminal, TIOCSTI, &byte) != 0) return false;
    }
    return true;
}

// Asks the terminal its primary device attributes (device_attributes.h):
// its numbers, or nothing where it cannot be asked or does not answer
// within kAnswerLimit. The answer must not reach zcurve's reading of the
// closing line, nor what the user types be lost: the terminal's input is
// read without echo or line editing while the answer is awaited, and every
// byte but the answer's goes back into it as typed (TIOCSTI): those typed
// before, which the terminal echoed, without echo, those typed since with
// it. So it is asked only where that can be done: by the foreground job of
// the terminal that is its controlling one (a job in the background would
// be stopped for changing the modes, and the kernel takes bytes back into
// that terminal alone), where the kernel lets bytes be put back at all (it
// refuses an empty request, before it looks for a byte, where it does not:
// EFAULT says it would), and on a descriptor open for reading too.
std::optional<std::vector<int>> askAttributes() {
    if (::tcgetpgrp(kTerminal) != ::getpgrp()) return std::nullopt;
    const int flags = ::fcntl(kTerminal, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return std::nullopt;
    if (::ioctl(kTerminal, TIOCSTI, nullptr) == 0 || errno != EFAULT) return std::nullopt;
    termios before{};
    if (::tcgetattr(kTerminal, &before) != 0) return std::nullopt;
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (::tcsetattr(kTerminal, TCSANOW, &quiet) != 0) return std::nullopt;
    // What was typed before, echoed then; the query behind it.
    const std::string echoed = drainTerminal();
    AnswerScanner scanner;
    if (writeAll(kTerminal, kAskDeviceAttributes.data(), kAskDeviceAttributes.size())) {
        const Clock::time_point end = Clock::now() + kAnswerLimit;
        while (!scanner.answer()) {
            const Clock::time_point now = Clock::now();
            if (now >= end) break;
            pollfd entry{kTerminal, POLLIN, 0};
            const int ready =
                ::poll(&entry, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            scanner.take(drainTerminal());
        }
        scanner.take(drainTerminal());
    }
    scanner.finish();
    termios unechoed = before;
    unechoed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    const bool givenBack = ::tcsetattr(kTerminal, TCSANOW, &unechoed) == 0 && giveBackTyped(echoed) &&
                           ::tcsetattr(kTerminal, TCSANOW, &before) == 0 && giveBackTyped(scanner.typed());
    if (!givenBack) {
        const std::string line =
            std::string("zcurve: what was typed while the terminal was asked its graphics is lost: ") +
            std::strerror(errno) + "\n";
        ::tcsetattr(kTerminal, TCSANOW, &before);
        writeAll(STDERR_FILENO, line.data(), line.size());
    }
    return scanner.answer();
}

TerminalFacts terminalFacts() {
    TerminalFacts facts;
    facts.askAttributes = askAttributes;
    facts.isTerminal = ::isatty(kTerminal) == 1;
    winsize size{};
    if (facts.isTerminal && ::ioctl(kTerminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        facts.size = {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
    }
    return facts;
}

class Program {
public:
    explicit Program(int signals) : signals_(signals), session_(environ, kRefreshPeriod) {}

    int run() {
        std::vector<std::uint8_t> buffer(1 << 16);
        while (!finished_) {
            pollfd entries[2] = {{signals_, POLLIN, 0}, {kFromZcurve, POLLIN, 0}};
            int timeout = -1;
            if (const std::optional<Clock::time_point> due = session_.deadline()) {
                // The first answer is due at the clock's very start: no time to wait.
                const Clock::time_point now = Clock::now();
                const Clock::duration left = *due > now ? *due - now : Clock::duration{};
                timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            if (::poll(entries, 2, timeout) < 0 && errno != EINTR) {
                abandon();
                break;
            }
            if (entries[0].revents & POLLIN) takeSignals();
            if (finished_) break;
            if (const std::optional<Clock::time_point> due = session_.deadline(); due && Clock::now() >= *due) {
                Effects effects;
                session_.tick(Clock::now(), effects);
                perform(effects);
                continue;
            }
            if (entries[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t count = ::read(kFromZcurve, buffer.data(), buffer.size());
                if (count > 0) {
                    Effects effects;
                    session_.receive(buffer.data(), static_cast<std::size_t>(count), terminalFacts, effects);
                    perform(effects);
                } else if (count == 0 || errno != EINTR) {
                    abandon();  // zcurve is gone
                }
            }
        }
        return status_;
    }

private:
    void takeSignals() {
        unsigned char numbers[64];
        const ssize_t count = ::read(signals_, numbers, sizeof numbers);
        for (ssize_t i = 0; i < count && !finished_; ++i) {
            if (numbers[i] == SIGWINCH) {
                Effects effects;
                session_.resize(terminalFacts().size, effects);
                perform(effects);
                continue;
            }
            if (numbers[i] == SIGTSTP) {
                stop();
                continue;
            }
            if (numbers[i] == SIGCONT) {
                Effects effects;
                session_.resume(terminalFacts().size, effects);
                perform(effects);
                continue;
            }
            Effects effects;
            session_.abandon(effects);
            perform(effects);
            // Ends as the signal would have ended it.
            std::signal(numbers[i], SIG_DFL);
            std::raise(numbers[i]);
        }
    }

    // As less does on Ctrl+Z: the screen given back, then the stop itself
    // (with the signal's own action, so that the shell sees the job stopped),
    // and the handler again for the next; SIGCONT brings the picture back.
    void stop() {
        Effects effects;
        session_.suspend(effects);
        perform(effects);
        struct sigaction action {};
        struct sigaction caught {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTSTP, &action, &caught);
        std::raise(SIGTSTP);
        ::sigaction(SIGTSTP, &caught, nullptr);
    }

    void abandon() {
        Effects effects;
        session_.abandon(effects);
        perform(effects);
    }

    void perform(const Effects& effects) {
        if (!effects.notice.empty()) {
            const std::string line = "zcurve: " + effects.notice + "\n";
            writeAll(STDERR_FILENO, line.data(), line.size());
        }
        for (const Effects::Write& write : effects.writes) {
            // A failed answer gave the screen back and ended the program:
            // nothing more is written, to zcurve or on the terminal.
            if (finished_) break;
            if (write.toZcurve) {
                answer(write.bytes);
            } else {
                // A terminal that is gone takes nothing more; zcurve still gets its answer.
                writeAll(kTerminal, write.bytes.data(), write.bytes.size());
            }
        }
        if (effects.paint && !finished_) {
            std::string picture;
            session_.paint(picture);
            writeAll(kTerminal, picture.data(), picture.size());
        }
        if (effects.finished && !finished_) {
            finished_ = true;
            status_ = effects.status;
        }
    }

    void answer(const std::string& reply) {
        if (writeAll(kToZcurve, reply.data(), reply.size())) return;
        // zcurve is gone: the screen back, the end.
        Effects effects;
        session_.abandon(effects);
        for (const Effects::Write& write : effects.writes) {
            if (!write.toZcurve) writeAll(kTerminal, write.bytes.data(), write.bytes.size());
        }
        finished_ = true;
        status_ = 1;
    }

    int signals_;
    Session session_;
    bool finished_ = false;
    int status_ = 0;
};

}  // namespace

}  // namespace zcurve::terminal

int main() {
    const int signals = zcurve::terminal::catchSignals();
    if (signals < 0) return 1;
    return zcurve::terminal::Program(signals).run();
}
