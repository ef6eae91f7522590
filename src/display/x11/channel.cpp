/*
 * Moves bytes between two pipe descriptors and the display protocol's reader and encoders. The
 * public send functions each encode into one shared buffer, which send() writes out and empties
 * for the next.
 */
#include "display/x11/channel.h"

#include <unistd.h>

#include <cerrno>

namespace zcurve::x11 {

Channel::Received Channel::receive() {
    for (;;) {
        const ssize_t n = ::read(in_, buffer_, sizeof buffer_);
        if (n > 0) {
            reader_.feed(buffer_, static_cast<std::size_t>(n));
            return Received::bytes;
        }
        if (n == 0) return Received::end;
        // A signal that interrupts the wait is no failure: the read starts again.
        if (errno != EINTR) return Received::error;
    }
}

bool Channel::sendReady() {
    protocol::encodeReady(message_);
    return send();
}

bool Channel::sendFailed(std::string_view reason) {
    protocol::encodeFailed(message_, reason);
    return send();
}

bool Channel::sendPresented(std::uint32_t serial) {
    protocol::encodePresented(message_, serial);
    return send();
}

bool Channel::sendInput(protocol::Key key) {
    protocol::encodeInput(message_, key);
    return send();
}

bool Channel::sendClosed() {
    protocol::encodeClosed(message_);
    return send();
}

bool Channel::send() {
    std::size_t done = 0;
    while (done < message_.size()) {
        // A pipe may take part of a message: after 10 of 25 bytes, the next write starts at byte
        // 10.
        const ssize_t n = ::write(out_, message_.data() + done, message_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool whole = done == message_.size();
    // Emptied after a failure too, so an unsent rest is dropped, not retried.
    message_.clear();
    return whole;
}

}  // namespace zcurve::x11
