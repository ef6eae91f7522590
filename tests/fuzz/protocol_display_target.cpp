/*
 * Checks how the Reader handles messages sent to a display. For a complete frame of acceptable
 * length, checkReader compares the Reader's status with the verdict of wellFormedToDisplay. When
 * both accept, carriesToDisplay encodes the parsed message again and compares the result with the
 * original frame. The body given to the first function starts after the four length bytes and the
 * type byte; the frame given to the second includes them.
 */
#include <cstring>
#include <vector>

#include "protocol_targets.h"

namespace zcurve::fuzz {

namespace {

using protocol::kHeight;
using protocol::kWidth;

unsigned le16(const std::uint8_t* p) { return p[0] | unsigned{p[1]} << 8; }

// The rules for zcurve's messages, from the protocol's description.
bool wellFormedToDisplay(std::uint8_t type, const std::uint8_t* body, std::size_t size) {
    switch (type) {
    case 0x01: {  // hello
        if (size < 6 || std::memcmp(body, "ZCDP", 4) != 0) return false;
        // Another version passes on magic and version alone; version 1 must be exactly 58 bytes.
        if (le16(body + 4) != 1) return true;
        return size == 4 + 2 + 2 + 2 + 48 && le16(body + 6) == 640 && le16(body + 8) == 480;
    }
    case 0x02: {  // pixels
        if (size < 8) return false;
        const unsigned left = le16(body), top = le16(body + 2), width = le16(body + 4), height = le16(body + 6);
        // The sums of two 16-bit values cannot wrap in unsigned: left 638 with width 2 reaches 640
        // and passes, width 3 gives 641 and fails.
        if (width == 0 || height == 0 || left + width > 640 || top + height > 480) return false;
        if (size - 8 != std::size_t{width} * height) return false;
        for (std::size_t i = 8; i < size; ++i) {
            if (body[i] >= 16) return false;
        }
        return true;
    }
    case 0x03:  // present
        return size == 4;
    case 0x04:  // close
        return size == 0;
    default:
        return false;
    }
}

bool carriesToDisplay(const protocol::Message& message, const std::uint8_t* frame, std::size_t size) {
    std::vector<std::uint8_t> encoded;
    switch (message.type) {
    case protocol::Type::hello:
        // Offset 9 skips four length bytes, the type and the four-byte magic.
        if (message.version != protocol::kVersion) {
            // Only the magic and the version are read from another version's hello.
            return message.version == le16(frame + 9);
        }
        protocol::encodeHello(encoded, message.palette);
        break;
    case protocol::Type::pixels: {
        static std::vector<std::uint8_t> screen(kWidth * kHeight);
        // These bounds must hold before the rows are copied, or memcpy would write outside screen.
        if (message.width < 1 || message.height < 1 || message.left + message.width > kWidth ||
            message.top + message.height > kHeight) {
            return false;
        }
        // The packed rows go back to their screen positions because encodePixels takes a whole
        // screen and a rectangle.
        for (int row = 0; row < message.height; ++row) {
            std::memcpy(&screen[static_cast<std::size_t>((message.top + row) * kWidth + message.left)],
                        message.indices + static_cast<std::size_t>(row * message.width),
                        static_cast<std::size_t>(message.width));
        }
        protocol::encodePixels(encoded, screen.data(), message.left, message.top, message.width, message.height);
        break;
    }
    case protocol::Type::present:
        protocol::encodePresent(encoded, message.serial);
        break;
    case protocol::Type::close:
        protocol::encodeClose(encoded);
        break;
    default:
        return false;
    }
    return encoded.size() == size && std::memcmp(encoded.data(), frame, size) == 0;
}

}  // namespace

void fuzzProtocolDisplay(const std::uint8_t* data, std::size_t size) {
    checkReader(protocol::Side::display, data, size, wellFormedToDisplay, carriesToDisplay);
}

}  // namespace zcurve::fuzz
