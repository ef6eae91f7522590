// The display protocol's fuzz targets, callable from libFuzzer and from the
// corpus replay test, and the harness they share. Each target feeds its
// bytes to a Reader in pieces and checks every answer against an
// independent model of the message rules; it aborts with a message when one
// fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protocol/display_protocol.h"

namespace zcurve::fuzz {

// What zcurve sends, as a display program reads it: the first byte is the
// size of the pieces the rest arrives in (0: all at once).
void fuzzProtocolDisplay(const std::uint8_t* data, std::size_t size);

// What a display program sends, as zcurve reads it; the first byte as above.
void fuzzProtocolZcurve(const std::uint8_t* data, std::size_t size);

[[noreturn]] inline void protocolFailure(const char* what) {
    std::fprintf(stderr, "protocol invariant broken: %s\n", what);
    std::abort();
}

// The model's rule for one whole message of the side's direction: is the
// body right for the type?
using WellFormed = bool (*)(std::uint8_t type, const std::uint8_t* body, std::size_t size);
// Does the message the Reader gave carry exactly the bytes of frame (length,
// type and body)?
using Carries = bool (*)(const protocol::Message& message, const std::uint8_t* frame, std::size_t size);

inline void checkReader(protocol::Side side, const std::uint8_t* data, std::size_t size, WellFormed wellFormed,
                        Carries carries) {
    if (size == 0) return;
    const std::size_t piece = data[0];
    ++data;
    --size;
    protocol::Reader reader(side);
    std::size_t fed = 0;
    std::size_t taken = 0;
    do {
        const std::size_t count = piece == 0 ? size - fed : std::min(piece, size - fed);
        reader.feed(data + fed, count);
        fed += count;
        for (;;) {
            protocol::Message message;
            const protocol::Reader::Status status = reader.next(message);
            // The model's verdict on what has arrived and not been taken.
            const std::uint8_t* front = data + taken;
            const std::size_t available = fed - taken;
            protocol::Reader::Status expected = protocol::Reader::Status::needMore;
            std::uint32_t length = 0;
            if (available >= 4) {
                length = std::uint32_t{front[0]} | std::uint32_t{front[1]} << 8 | std::uint32_t{front[2]} << 16 |
                         std::uint32_t{front[3]} << 24;
                if (length == 0 || length > protocol::kMaxLength) {
                    expected = protocol::Reader::Status::malformed;
                } else if (available - 4 >= length) {
                    expected = wellFormed(front[4], front + 5, length - 1) ? protocol::Reader::Status::message
                                                                           : protocol::Reader::Status::malformed;
                }
            }
            if (status != expected) protocolFailure("the Reader and the model disagree");
            if (status == protocol::Reader::Status::needMore) break;
            if (status == protocol::Reader::Status::malformed) {
                const std::uint8_t more[5] = {1, 0, 0, 0, 0x04};
                reader.feed(more, sizeof more);
                if (reader.next(message) != protocol::Reader::Status::malformed) {
                    protocolFailure("a malformed stream recovered");
                }
                return;
            }
            if (message.type != static_cast<protocol::Type>(front[4]) || !carries(message, front, 4 + length)) {
                protocolFailure("a message does not carry its bytes");
            }
            taken += 4 + length;
        }
    } while (fed < size);
}

}  // namespace zcurve::fuzz
