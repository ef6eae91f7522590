/*
 * Moves raw bytes over two descriptors, retrying when a signal interrupts; received bytes are not
 * split into messages here.
 */
#include "display/x11/channel.h"

#include <unistd.h>

#include <cerrno>

namespace zcurve::x11 {

Channel::Received Channel::receive() {
    for (;;) {
        // Each read fills the buffer from its start, so earlier bytes must be used before the next
        // call.
        const ssize_t n = ::read(in_, buffer_, sizeof buffer_);
        if (n > 0) {
            size_ = static_cast<std::size_t>(n);
            return Received::bytes;
        }
        if (n == 0) return Received::end;
        if (errno != EINTR) return Received::error;
    }
}

bool Channel::send(const std::vector<std::uint8_t>& message) {
    std::size_t done = 0;
    while (done < message.size()) {
        // A write may take only part: after 4 of 10 bytes, the next turn offers 6 from offset 4.
        const ssize_t n = ::write(out_, message.data() + done, message.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace zcurve::x11
