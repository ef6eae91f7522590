// The terminal display program on a POSIX host: the protocol on descriptors 0
// and 1, the terminal on descriptor 3, signals through a pipe into the one
// loop, and the wait for the conversation's deadline.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

TerminalFacts terminalFacts() {
    TerminalFacts facts;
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
