/*
 * Checks how the Reader handles messages a display program sends to zcurve. checkReader compares
 * the Reader's status with wellFormedToZcurve, then has carriesToZcurve encode an accepted message
 * again, so a field parsed wrongly shows up as differing bytes.
 */
#include <cstring>
#include <vector>

#include "protocol_targets.h"

namespace zcurve::fuzz {

namespace {

// The rules for a display program's messages, from the protocol's description.
bool wellFormedToZcurve(std::uint8_t type, const std::uint8_t* body, std::size_t size) {
    switch (type) {
    case 0x81:  // ready
        // The version is little-endian, so bytes 1, 0 mean 1; unlike a hello, no other version
        // passes.
        return size == 2 && body[0] == 1 && body[1] == 0;
    case 0x82:  // failed
        // An empty reason is allowed, and 200 bytes is the longest accepted.
        return size <= 200;
    case 0x83:  // presented
        return size == 4;
    case 0x84:  // input
        return size == 1 && body[0] >= 1 && body[0] <= 3;
    case 0x85:  // closed
        return size == 0;
    default:
        return false;
    }
}

bool carriesToZcurve(const protocol::Message& message, const std::uint8_t* frame, std::size_t size) {
    std::vector<std::uint8_t> encoded;
    switch (message.type) {
    case protocol::Type::ready:
        if (message.version != protocol::kVersion) return false;
        protocol::encodeReady(encoded);
        break;
    case protocol::Type::failed:
        protocol::encodeFailed(encoded, message.reason);
        break;
    case protocol::Type::presented:
        protocol::encodePresented(encoded, message.serial);
        break;
    case protocol::Type::input:
        protocol::encodeInput(encoded, message.key);
        break;
    case protocol::Type::closed:
        protocol::encodeClosed(encoded);
        break;
    default:
        return false;
    }
    // Sizes are compared first, so memcmp never reads past the end of a shorter encoding.
    return encoded.size() == size && std::memcmp(encoded.data(), frame, size) == 0;
}

}  // namespace

void fuzzProtocolZcurve(const std::uint8_t* data, std::size_t size) {
    checkReader(protocol::Side::zcurve, data, size, wellFormedToZcurve, carriesToZcurve);
}

}  // namespace zcurve::fuzz
