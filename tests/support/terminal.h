// A pseudo-terminal for runs of the real binary: the test types at the
// master side and reads there what the program writes to the terminal.
// Echo and output post-processing are off, so the bytes arrive as written.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/wait.h"

namespace zcurve::testing {

// A namespace of its own, so that this class and the display tests'
// pseudo-terminal of the same name stay two classes for the linker.
inline namespace console_terminal {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) return;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave_, TCSANOW, &mode);
    }
    ~PseudoTerminal() {
        closeSlave();
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ready() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& name() const { return name_; }
    // The test's own descriptor of the terminal side, to hand to a child.
    int slave() const { return slave_; }

    // Types text at the terminal.
    bool type(const std::string& text) {
        return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Collects what arrives into received until done() holds; false when
    // timeout passed first.
    template <typename Done>
    bool receiveUntil(Done done, std::chrono::milliseconds timeout = kPatience) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            readWhatArrives(5);
        }
        return true;
    }

    // Until text has arrived count times in all.
    bool receiveCount(const std::string& text, int count) {
        return receiveUntil([&] {
            int n = 0;
            for (std::size_t at = 0; (at = received.find(text, at)) != std::string::npos; at += text.size()) ++n;
            return n >= count;
        });
    }

    // What was typed and is still unread at the terminal, taken from it.
    std::string unread() {
        std::string text;
        const int flags = ::fcntl(slave_, F_GETFL);
        ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
        char buffer[256];
        for (ssize_t n; (n = ::read(slave_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::fcntl(slave_, F_SETFL, flags);
        return text;
    }

    void closeSlave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }

    // Once every descriptor of the terminal side is closed (the test's own
    // and the ended program's), collects the rest of what it wrote: the
    // master reads it out, then reports the other side gone.
    void receiveRest() {
        while (readWhatArrives(10000)) {
        }
    }

    std::string received;  // everything read at the master so far

private:
    // One wait of at most milliseconds and one read; false once the
    // terminal side is gone or nothing arrived in time.
    bool readWhatArrives(int milliseconds) {
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, milliseconds) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO: no descriptor of the terminal side is left
        received.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

}  // namespace console_terminal

}  // namespace zcurve::testing
