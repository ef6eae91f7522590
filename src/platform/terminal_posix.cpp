// The terminal's modes on POSIX: its termios settings, read and set on
// standard output through the host's system-call table.
#include <poll.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

#include "platform/system_posix.h"
#include "platform/terminal.h"

namespace zcurve::platform {

namespace {

constexpr int kTerminal = 1;

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

class PosixSavedTerminal final : public SavedTerminal {
public:
    PosixSavedTerminal() { saved_ = systemCalls.tcgetattr(kTerminal, &modes_) == 0; }

    void giveBack(std::string_view bytes) override {
        writeAll(bytes);
        if (!saved_) return;
        // Set only where they differ: the same modes set again would still
        // stop zcurve in the background (SIGTTOU). A terminal that cannot
        // be read or set now is gone, and has nothing to give back to.
        termios now{};
        if (systemCalls.tcgetattr(kTerminal, &now) == 0 && sameModes(now, modes_)) return;
        systemCalls.tcsetattr(kTerminal, TCSANOW, &modes_);
    }

private:
    static void writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t count = systemCalls.write(kTerminal, bytes.data(), bytes.size());
            if (count > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(count));
            } else if (count < 0 && errno == EAGAIN) {
                // Left non-blocking by whoever shares the terminal.
                pollfd entry{kTerminal, POLLOUT, 0};
                systemCalls.poll(&entry, 1, -1);
            } else if (count == 0 || errno != EINTR) {
                return;
            }
        }
    }

    termios modes_{};
    bool saved_ = false;
};

}  // namespace

std::unique_ptr<SavedTerminal> saveTerminal() { return std::make_unique<PosixSavedTerminal>(); }

}  // namespace zcurve::platform
