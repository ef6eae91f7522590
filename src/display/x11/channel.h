// The conversation with zcurve over two pipes: its messages arrive on one
// descriptor, the answers leave on the other, framed and checked by the
// display protocol.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/display_protocol.h"

namespace zcurve::x11 {

class Channel {
public:
    Channel(int in, int out) : in_(in), out_(out) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int in() const { return in_; }

    enum class Received {
        bytes,  // some arrived: take the messages they complete with next()
        end,    // end of file: zcurve is gone
        error,  // the pipe cannot be read
    };
    // Reads what zcurve has sent, waiting for it when nothing has arrived.
    Received receive();

    // The next whole message received, checked.
    protocol::Reader::Status next(protocol::Message& message) { return reader_.next(message); }

    // Each writes one whole message; false when zcurve can no longer be
    // written to (it is gone: SIGPIPE is ignored, so that is EPIPE).
    bool sendReady();
    bool sendFailed(std::string_view reason);
    bool sendPresented(std::uint32_t serial);
    bool sendInput(protocol::Key key);
    bool sendClosed();

private:
    bool send();

    int in_;
    int out_;
    protocol::Reader reader_{protocol::Side::display};
    std::vector<std::uint8_t> message_;
    std::uint8_t buffer_[65536];
};

}  // namespace zcurve::x11
