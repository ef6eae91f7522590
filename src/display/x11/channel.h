// The two pipes to zcurve: its bytes arrive on one descriptor, the answers
// leave on the other. What the bytes say is the conversation's business
// (protocol/conversation.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zcurve::x11 {

class Channel {
public:
    Channel(int in, int out) : in_(in), out_(out) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int in() const { return in_; }

    enum class Received {
        bytes,  // some arrived: data() and size() hold them until the next receive
        end,    // end of file: zcurve is gone
        error,  // the pipe cannot be read
    };
    // Reads what zcurve has sent, waiting for it when nothing has arrived.
    Received receive();
    const std::uint8_t* data() const { return buffer_; }
    std::size_t size() const { return size_; }

    // Writes one whole message; false when zcurve can no longer be written
    // to (it is gone: SIGPIPE is ignored, so that is EPIPE).
    bool send(const std::vector<std::uint8_t>& message);

private:
    int in_;
    int out_;
    std::uint8_t buffer_[65536];
    std::size_t size_ = 0;
};

}  // namespace zcurve::x11
