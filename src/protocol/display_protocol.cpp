/*
 * Turns messages between a program and its display into bytes and back. The encode functions
 * append to the caller's vector, so several messages can be queued in one buffer. On the wire a
 * message is a four-byte length, a type byte and a body, with numbers low byte first. Reader takes
 * bytes in pieces of whatever size through feed, and next is then called until it stops returning
 * a message. Each framed message passes through check, and one malformed message ends the stream
 * for good, since the start of the next can no longer be relied on.
 */
#include "protocol/display_protocol.h"

#include <cstring>

namespace zcurve::protocol {

namespace {

// Magic, version, width, height, then 16 colours of three bytes. The fixed offsets in check rely
// on a four-byte magic, which makes this 4 + 6 + 48 = 58.
constexpr std::size_t kHelloVersion1 = sizeof kMagic + 2 + 2 + 2 + 16 * 3;

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift: as a plain int, a top byte of 128 or more shifted by 24
// would run into the sign bit.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Starts a message of type whose body will have size bytes.
void begin(std::vector<std::uint8_t>& out, Type type, std::size_t bodySize) {
    // The length counts the type byte but not itself: a present message with its 4-byte serial has
    // length 5 and takes 9 bytes.
    put32(out, static_cast<std::uint32_t>(1 + bodySize));
    out.push_back(static_cast<std::uint8_t>(type));
}

}  // namespace

void encodeHello(std::vector<std::uint8_t>& out, const Palette& palette) {
    begin(out, Type::hello, kHelloVersion1);
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    put16(out, kVersion);
    put16(out, kWidth);
    put16(out, kHeight);
    for (const Rgb& entry : palette) {
        out.push_back(entry.red);
        out.push_back(entry.green);
        out.push_back(entry.blue);
    }
}

// The rectangle must lie within the screen, as nothing is checked here. Rows are copied one by one
// because they lie kWidth bytes apart in the screen but are packed without gaps in the message.
void encodePixels(std::vector<std::uint8_t>& out, const std::uint8_t* screen, int left, int top, int width,
                  int height) {
    begin(out, Type::pixels, 8 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    put16(out, static_cast<unsigned>(left));
    put16(out, static_cast<unsigned>(top));
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    for (int y = top; y < top + height; ++y) {
        const std::uint8_t* row = screen + static_cast<std::size_t>(y) * kWidth + left;
        out.insert(out.end(), row, row + width);
    }
}

void encodePresent(std::vector<std::uint8_t>& out, std::uint32_t serial) {
    begin(out, Type::present, 4);
    put32(out, serial);
}

void encodeClose(std::vector<std::uint8_t>& out) { begin(out, Type::close, 0); }

void encodeReady(std::vector<std::uint8_t>& out) {
    begin(out, Type::ready, 2);
    put16(out, kVersion);
}

void encodeFailed(std::vector<std::uint8_t>& out, std::string_view reason) {
    // The reader refuses a longer reason as malformed, so the text is cut before its size goes
    // into the header.
    if (reason.size() > kMaxReason) reason = reason.substr(0, kMaxReason);
    begin(out, Type::failed, reason.size());
    out.insert(out.end(), reason.begin(), reason.end());
}

void encodePresented(std::vector<std::uint8_t>& out, std::uint32_t serial) {
    begin(out, Type::presented, 4);
    put32(out, serial);
}

void encodeInput(std::vector<std::uint8_t>& out, Key key) {
    begin(out, Type::input, 1);
    out.push_back(static_cast<std::uint8_t>(key));
}

void encodeClosed(std::vector<std::uint8_t>& out) { begin(out, Type::closed, 0); }

void Reader::feed(const std::uint8_t* data, std::size_t size) {
    if (malformed_ || size == 0) return;
    // Drop what was taken before growing, so the buffer holds at most one
    // message and what arrived after it.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

// On needMore nothing is consumed and out is left alone, so the same header is read again after
// the next feed.
Reader::Status Reader::next(Message& out) {
    if (malformed_) return Status::malformed;
    const std::size_t available = buffer_.size() - start_;
    if (available < 4) return Status::needMore;
    const std::uint8_t* head = buffer_.data() + start_;
    const std::uint32_t length = get32(head);
    // Checked before waiting for the body, so a bad length cannot make the buffer grow without
    // end. Zero would leave no room for the type byte and make length - 1 wrap.
    if (length == 0 || length > kMaxLength) {
        malformed_ = true;
        return Status::malformed;
    }
    if (available - 4 < length) return Status::needMore;
    const Status status = check(head[4], head + 5, length - 1, out);
    if (status == Status::malformed) {
        malformed_ = true;
        return status;
    }
    // Only the start moves and the bytes stay put, so the indices pointer of a pixels message
    // holds until the next feed.
    start_ += 4 + length;
    return status;
}

Reader::Status Reader::check(std::uint8_t type, const std::uint8_t* body, std::size_t size, Message& out) const {
    const bool toDisplay = type < 0x80;
    // Types below 0x80 travel to the display and the rest come from it; a message going the wrong
    // way is malformed.
    if (toDisplay != (side_ == Side::display)) return Status::malformed;
    out = Message{};
    out.type = static_cast<Type>(type);
    switch (out.type) {
    case Type::hello:
        if (size < sizeof kMagic + 2 || std::memcmp(body, kMagic, sizeof kMagic) != 0) return Status::malformed;
        out.version = get16(body + 4);
        // Returned before the size check, since another version may lay out the rest differently;
        // the dimensions and palette are then not filled in.
        if (out.version != kVersion) return Status::message;  // answered with `failed`
        if (size != kHelloVersion1 || get16(body + 6) != kWidth || get16(body + 8) != kHeight) {
            return Status::malformed;
        }
        for (std::size_t i = 0; i < out.palette.size(); ++i) {
            const std::uint8_t* entry = body + 10 + 3 * i;
            out.palette[i] = {entry[0], entry[1], entry[2]};
        }
        return Status::message;
    case Type::pixels: {
        if (size < 8) return Status::malformed;
        out.left = get16(body);
        out.top = get16(body + 2);
        out.width = get16(body + 4);
        out.height = get16(body + 6);
        // A rectangle may touch the edge but not pass it: left 600 with width 40 ends at 640 and
        // is accepted, width 41 is not.
        if (out.width < 1 || out.height < 1 || out.left + out.width > kWidth || out.top + out.height > kHeight) {
            return Status::malformed;
        }
        if (size != 8 + static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height)) {
            return Status::malformed;
        }
        out.indices = body + 8;
        for (std::size_t i = 0; i + 8 < size; ++i) {
            // Keeps each index within the 16 palette entries.
            if (out.indices[i] > 15) return Status::malformed;
        }
        return Status::message;
    }
    case Type::present:
    case Type::presented:
        if (size != 4) return Status::malformed;
        out.serial = get32(body);
        return Status::message;
    case Type::close:
    case Type::closed:
        return size == 0 ? Status::message : Status::malformed;
    case Type::ready:
        if (size != 2) return Status::malformed;
        out.version = get16(body);
        // Unlike in hello, another version here is malformed.
        return out.version == kVersion ? Status::message : Status::malformed;
    case Type::failed:
        if (size > kMaxReason) return Status::malformed;
        out.reason = {reinterpret_cast<const char*>(body), size};
        return Status::message;
    case Type::input:
        if (size != 1 || body[0] < 1 || body[0] > 3) return Status::malformed;
        out.key = static_cast<Key>(body[0]);
        return Status::message;
    }
    return Status::malformed;  // an unknown type
}

}  // namespace zcurve::protocol
