// The display protocol's messages (display_protocol.h), framed by hand, in
// order:
//   the helpers: a message framed, a Reader fed in pieces, and the
//     graphics screen's palette, the picture model's;
//   each message's bytes: hello, pixels, the whole screen, and the small
//     messages as a table;
//   a conversation split anywhere, a part message, and a hello of another
//     version taken so that it can be refused;
//   every malformed message ending the conversation, and the screen's edges;
//   the fuzzers' corpus replayed.
#include "protocol/display_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/protocol_targets.h"
#include "picture_model.h"

namespace zcurve::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A message framed by hand: the length (type byte included) little-endian,
// the type, the body.
Bytes frame(std::uint8_t type, const Bytes& body) {
    // An empty body gives 1, the smallest length allowed; ready's two-byte body gives 3.
    const std::size_t length = 1 + body.size();
    Bytes out = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24), type};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Takes the left operand by value and grows that copy, so neither operand changes and one message
// can appear twice in a chain such as good + bad + good. Bytes is a std::vector, so the operator
// is found because its callers sit in this namespace, not through its arguments.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a Reader gave for one message, copied out of the Reader.
struct Taken {
    Message message;  // its views point into a Reader that is gone: use the copies
    // Filled for a pixels message only; empty for the other types.
    Bytes indices;
    std::string reason;
};

// last is the status that ended the reading: needMore when the bytes ran out, whether at the end
// of a message or inside one, and malformed when the Reader refused them.
struct Outcome {
    std::vector<Taken> messages;
    Reader::Status last = Reader::Status::needMore;
};

// Feeds bytes in pieces of piece bytes (0: all at once), taking every
// message as soon as it is whole.
Outcome readAll(Side side, const Bytes& bytes, std::size_t piece = 0) {
    Reader reader(side);
    Outcome outcome;
    std::size_t at = 0;
    // The body runs before the test, so even empty input is fed once and the Reader is asked once.
    do {
        // With piece 0 the first turn takes everything and the loop ends. Otherwise the last piece
        // is what remains: 7 bytes in pieces of 3 go in as 3, 3 and 1.
        const std::size_t size = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        reader.feed(bytes.data() + at, size);
        at += size;
        Message message;
        // One feed can complete several messages, so the Reader is drained before the next piece.
        // The status that stops this inner loop is the one kept in outcome.last.
        while ((outcome.last = reader.next(message)) == Reader::Status::message) {
            // The copies must be made now: the next call of next or feed ends the validity of the
            // views in message. The reason of a message that has none is an empty view and gives
            // an empty string.
            Taken taken{message, {}, std::string(message.reason)};
            if (message.type == Type::pixels) {
                taken.indices.assign(message.indices,
                                     message.indices + static_cast<std::size_t>(message.width * message.height));
            }
            outcome.messages.push_back(taken);
        }
        // Feeding stops at the first malformed answer, so what a Reader says after that needs a
        // Reader of its own to test.
        if (outcome.last == Reader::Status::malformed) break;
    } while (at < bytes.size());
    return outcome;
}

// The graphics screen's palette on the 0..255 scale, as the picture model
// gives it.
Palette modelPalette() {
    Palette out{};
    for (int i = 0; i < 16; ++i) {
        // The casts keep eight bits, so the model's channels have to lie in 0..255 to arrive
        // unchanged.
        const testing::Colour c = testing::colour255(i);
        out[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                                             static_cast<std::uint8_t>(c.blue)};
    }
    return out;
}
const Palette kPalette = modelPalette();

// Checks the encoder against bytes written by hand, then reads the same bytes back. Width 640 is
// 0x0280 and stands as 0x80, 2; height 480 is 0x01E0 and stands as 0xE0, 1.
TEST(DisplayProtocol, HelloCarriesTheVersionTheScreenAndThePalette) {
    Bytes encoded;
    encodeHello(encoded, kPalette);
    // 1 type + 4 magic + 2 version + 2 width + 2 height + 48 palette = 59.
    const Bytes header = {59, 0, 0, 0, 0x01, 'Z', 'C', 'D', 'P', 1, 0, 0x80, 2, 0xE0, 1};
    // Then each colour's red, green and blue, a byte each, colour 0 first.
    Bytes expected = header;
    for (int i = 0; i < 16; ++i) {
        const testing::Colour c = testing::colour255(i);
        for (const int channel : {c.red, c.green, c.blue}) expected.push_back(static_cast<std::uint8_t>(channel));
    }
    EXPECT_EQ(encoded, expected);
    // Piece 0 gives the message whole; piece 1 gives it byte by byte, so the Reader has to keep a
    // part of the length, and then a part of the body, from one feed to the next.
    for (const std::size_t piece : {0u, 1u}) {
        const Outcome outcome = readAll(Side::display, encoded, piece);
        // An ASSERT, because the lines below index messages[0], which must exist.
        ASSERT_EQ(outcome.messages.size(), 1u);
        const Message& hello = outcome.messages[0].message;
        EXPECT_EQ(hello.type, Type::hello);
        EXPECT_EQ(hello.version, 1);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(hello.palette[i].red, kPalette[i].red) << i;
            EXPECT_EQ(hello.palette[i].green, kPalette[i].green) << i;
            EXPECT_EQ(hello.palette[i].blue, kPalette[i].blue) << i;
        }
    }
}

TEST(DisplayProtocol, PixelsCarryTheRectangleRowByRow) {
    // A screen whose index at (x, y) is (x + 3y) mod 16; the 3 × 2 rectangle
    // at (637, 478) is the bottom-right corner.
    Bytes screen(kWidth * kHeight);
    // Neighbours in a row differ by 1 and neighbours in a column by 3, modulo 16, so a wrong
    // start, stride or row order shows up in the six indices.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            screen[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>((x + 3 * y) % 16);
    }
    Bytes encoded;
    // The length is 1 + 8 + 6 = 15. Left 637 is 0x027D and top 478 is 0x01DE. The last pixel,
    // (639, 479), has (639 + 1437) mod 16 = 12.
    encodePixels(encoded, screen.data(), 637, 478, 3, 2);
    // (637 + 1434) mod 16 = 7, then 8, 9; the next row starts 3 further on, at 10.
    const Bytes expected = {15, 0, 0, 0, 0x02, 0x7D, 2, 0xDE, 1, 3, 0, 2, 0, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(encoded, expected);
    for (const std::size_t piece : {0u, 1u}) {
        const Outcome outcome = readAll(Side::display, encoded, piece);
        ASSERT_EQ(outcome.messages.size(), 1u);
        const Taken& pixels = outcome.messages[0];
        EXPECT_EQ(pixels.message.type, Type::pixels);
        EXPECT_EQ(pixels.message.left, 637);
        EXPECT_EQ(pixels.message.top, 478);
        EXPECT_EQ(pixels.message.width, 3);
        EXPECT_EQ(pixels.message.height, 2);
        EXPECT_EQ(pixels.indices, (Bytes{7, 8, 9, 10, 11, 12}));
    }
}

TEST(DisplayProtocol, TheWholeScreenIsTheLongestMessage) {
    // 15 is the highest index a message may carry, here at every place.
    const Bytes screen(kWidth * kHeight, 15);
    Bytes encoded;
    encodePixels(encoded, screen.data(), 0, 0, kWidth, kHeight);
    // kMaxLength counts the type byte and the body but not the four length bytes in front, hence
    // the 4.
    ASSERT_EQ(encoded.size(), 4 + kMaxLength);
    EXPECT_EQ(encoded[0] | encoded[1] << 8 | encoded[2] << 16 | encoded[3] << 24, 1 + 8 + 640 * 480);
    // The message is 307213 bytes, which is 75 pieces of 4096 and a last one of 13, so it becomes
    // whole only at the 76th feed.
    const Outcome outcome = readAll(Side::display, encoded, 4096);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].indices, screen);
}

// The messages without a rectangle or a palette, each with its bytes worked
// out by hand and the field it carries.
struct Small {
    const char* name;
    // The encoders take different arguments; each case wraps its own call in a lambda, so that one
    // loop can run them all.
    std::function<void(Bytes&)> encode;
    Bytes bytes;
    // The side that may receive this message; a Reader for the other side would call it malformed.
    Side reader;
    std::function<void(const Taken&)> check;
};

// The encoder and the Reader are each held against the bytes written by hand, not against each
// other, so the same mistake in both cannot pass. Serial 0x04030201 has four different bytes to
// show their order, and 0xFFFFFFFE has its top bit set, which a signed reading would spoil.
TEST(DisplayProtocol, SmallMessagesRoundTrip) {
    // Longer than kMaxReason by 50: the encoder must keep 200 bytes and write the length 201, the
    // type byte included. One of the lambdas below holds it by reference, so it has to outlive the
    // table.
    const std::string longReason(250, 'x');
    const Small cases[] = {
        {"present",
         [](Bytes& out) { encodePresent(out, 0x04030201); },
         {5, 0, 0, 0, 0x03, 1, 2, 3, 4},
         Side::display,
         [](const Taken& t) { EXPECT_EQ(t.message.serial, 0x04030201u); }},
        {"close", [](Bytes& out) { encodeClose(out); }, {1, 0, 0, 0, 0x04}, Side::display, [](const Taken&) {}},
        {"ready",
         [](Bytes& out) { encodeReady(out); },
         {3, 0, 0, 0, 0x81, 1, 0},
         Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.message.version, 1); }},
        {"failed",
         [](Bytes& out) { encodeFailed(out, "no X"); },
         {5, 0, 0, 0, 0x82, 'n', 'o', ' ', 'X'},
         Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.reason, "no X"); }},
        {"failed, empty",
         [](Bytes& out) { encodeFailed(out, ""); },
         {1, 0, 0, 0, 0x82},
         Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.reason, ""); }},
        {"failed, cut at 200", [&](Bytes& out) { encodeFailed(out, longReason); },
         Bytes{201, 0, 0, 0, 0x82} + Bytes(200, 'x'), Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.reason, std::string(200, 'x')); }},
        {"presented",
         [](Bytes& out) { encodePresented(out, 0xFFFFFFFE); },
         {5, 0, 0, 0, 0x83, 0xFE, 0xFF, 0xFF, 0xFF},
         Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.message.serial, 0xFFFFFFFEu); }},
        {"input Enter",
         [](Bytes& out) { encodeInput(out, Key::enter); },
         {2, 0, 0, 0, 0x84, 1},
         Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.message.key, Key::enter); }},
        {"input Escape",
         [](Bytes& out) { encodeInput(out, Key::escape); },
         {2, 0, 0, 0, 0x84, 2},
         Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.message.key, Key::escape); }},
        {"input window closed",
         [](Bytes& out) { encodeInput(out, Key::windowClosed); },
         {2, 0, 0, 0, 0x84, 3},
         Side::zcurve,
         [](const Taken& t) { EXPECT_EQ(t.message.key, Key::windowClosed); }},
        {"closed", [](Bytes& out) { encodeClosed(out); }, {1, 0, 0, 0, 0x85}, Side::zcurve, [](const Taken&) {}},
    };
    for (const Small& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes encoded;
        c.encode(encoded);
        EXPECT_EQ(encoded, c.bytes);
        for (const std::size_t piece : {0u, 1u}) {
            const Outcome outcome = readAll(c.reader, c.bytes, piece);
            ASSERT_EQ(outcome.messages.size(), 1u);
            // Nothing may be left over: the Reader took the whole message and now waits for
            // another.
            EXPECT_EQ(outcome.last, Reader::Status::needMore);
            // The type follows the four length bytes, so it is byte 4 of every framed message.
            EXPECT_EQ(static_cast<int>(outcome.messages[0].message.type), c.bytes[4]);
            c.check(outcome.messages[0]);
        }
    }
}

TEST(DisplayProtocol, AConversationSplitAnywhereReadsTheSame) {
    Bytes screen(kWidth * kHeight, 0);
    // The only pixel that is not 0 is (5, 0). The rectangle below starts at column 4 and is two
    // wide, so its indices must be 0, 9.
    screen[5] = 9;
    Bytes conversation;
    encodeHello(conversation, kPalette);
    encodePixels(conversation, screen.data(), 4, 0, 2, 1);
    encodePresent(conversation, 1);
    encodePresent(conversation, 2);
    encodeClose(conversation);
    // The messages take 63, 15, 9, 9 and 5 bytes, 101 together. The small pieces cut inside
    // lengths and bodies at shifting places, while the first piece of 64 holds the whole hello and
    // one byte of pixels.
    for (const std::size_t piece : {0u, 1u, 2u, 3u, 5u, 7u, 64u}) {
        SCOPED_TRACE(piece);
        const Outcome outcome = readAll(Side::display, conversation, piece);
        ASSERT_EQ(outcome.messages.size(), 5u);
        EXPECT_EQ(outcome.last, Reader::Status::needMore);
        EXPECT_EQ(outcome.messages[0].message.type, Type::hello);
        EXPECT_EQ(outcome.messages[1].indices, (Bytes{0, 9}));
        EXPECT_EQ(outcome.messages[2].message.serial, 1u);
        EXPECT_EQ(outcome.messages[3].message.serial, 2u);
        EXPECT_EQ(outcome.messages[4].message.type, Type::close);
    }
}

TEST(DisplayProtocol, APartMessageWantsMore) {
    Bytes present;
    encodePresent(present, 7);
    // Present is 9 bytes, so the sizes 0 to 8 cover no bytes at all, a cut length, a length
    // without its type, and a body one byte short. Each size gets a new Reader, so nothing adds up
    // between turns.
    for (std::size_t size = 0; size < present.size(); ++size) {
        Reader reader(Side::display);
        reader.feed(present.data(), size);
        Message message;
        EXPECT_EQ(reader.next(message), Reader::Status::needMore) << size << " bytes";
    }
}

TEST(DisplayProtocol, AHelloOfAnotherVersionIsTakenSoThatItCanBeRefused) {
    // The first body is version 2 and ends there. The second is version 256, bytes 0, 1, which
    // would be 1 if read high byte first, with a screen cut short. Neither has the size of a
    // version 1 hello, so the Reader must look at the version before the size.
    for (const Bytes& body : {Bytes{'Z', 'C', 'D', 'P', 2, 0}, Bytes{'Z', 'C', 'D', 'P', 0, 1, 0x80, 2, 0xE0}}) {
        const Outcome outcome = readAll(Side::display, frame(0x01, body));
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].message.type, Type::hello);
        EXPECT_EQ(outcome.messages[0].message.version, body[4] | body[5] << 8);
    }
}

// Two bytes, little-endian, at body[at].
void put16(Bytes& body, std::size_t at, int value) {
    // Overwrites two bytes and does not grow the body, so the caller must have made it at least at
    // + 2 long.
    body[at] = static_cast<std::uint8_t>(value);
    body[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A pixels body: the rectangle, then count indices of value index.
Bytes pixelsBody(int left, int top, int width, int height, std::size_t count, std::uint8_t index = 0) {
    // count is separate from width × height, so that a case can carry one index too few or too
    // many. The fill value also lands in the first 8 bytes, and the four calls below replace all
    // of those.
    Bytes body(8 + count, index);
    put16(body, 0, left);
    put16(body, 2, top);
    put16(body, 4, width);
    put16(body, 6, height);
    return body;
}

// A hello body of version 1 for a screen of width × height, with
// paletteBytes bytes of palette (48 is right).
Bytes helloBody(int width, int height, std::size_t paletteBytes) {
    // Ten bytes come before the palette: 4 of magic and 2 each for version, width and height. The
    // palette stays zero, as only its size matters to the cases.
    Bytes body(10 + paletteBytes, 0);
    std::memcpy(body.data(), "ZCDP", 4);
    put16(body, 4, 1);
    put16(body, 6, width);
    put16(body, 8, height);
    return body;
}

// bytes is the whole message with its framing, because some cases break the length itself.
struct Malformed {
    const char* rule;
    Side reader;
    Bytes bytes;
};

// Each case breaks one rule and keeps to the others where it can, so that the check for that rule
// has to catch it. In the case far off the screen, left 65535 plus width 1 is 65536, which would
// wrap to 0 in sixteen bits and look as if it were inside.
TEST(DisplayProtocol, EveryMalformedMessageEndsTheConversation) {
    // The count is right for a width of 4, and only the last index is out of range, so a check
    // that stops one index early would let it through.
    Bytes sixteen = pixelsBody(0, 0, 4, 1, 3);
    sixteen.push_back(16);
    const Malformed cases[] = {
        {"a length of 0", Side::display, {0, 0, 0, 0}},
        {"a length of 0, to zcurve", Side::zcurve, {0, 0, 0, 0}},
        // kMaxLength is 1 + 8 + 307200 = 307209 = 0x4B009.
        {"a length one beyond the longest", Side::display, {0x0A, 0xB0, 0x04, 0x00}},
        {"a length of 2^32 - 1", Side::zcurve, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"type 0x00", Side::display, frame(0x00, {})},
        {"type 0x05", Side::display, frame(0x05, {})},
        {"type 0x7F", Side::display, frame(0x7F, {})},
        {"type 0x80", Side::zcurve, frame(0x80, {})},
        {"type 0x86", Side::zcurve, frame(0x86, {})},
        {"type 0xFF", Side::zcurve, frame(0xFF, {})},
        {"ready sent to the display", Side::display, frame(0x81, {1, 0})},
        {"closed sent to the display", Side::display, frame(0x85, {})},
        {"hello sent to zcurve", Side::zcurve, frame(0x01, helloBody(640, 480, 48))},
        {"present sent to zcurve", Side::zcurve, frame(0x03, {1, 0, 0, 0})},
        {"hello without its version", Side::display, frame(0x01, {'Z', 'C', 'D', 'P', 1})},
        {"hello with another magic", Side::display, frame(0x01, {'Z', 'C', 'D', 'Q', 1, 0})},
        {"hello one palette byte short", Side::display, frame(0x01, helloBody(640, 480, 47))},
        {"hello one byte long", Side::display, frame(0x01, helloBody(640, 480, 49))},
        {"hello of another width", Side::display, frame(0x01, helloBody(641, 480, 48))},
        {"hello of another height", Side::display, frame(0x01, helloBody(640, 479, 48))},
        {"pixels without a whole rectangle", Side::display, frame(0x02, {0, 0, 0, 0, 1, 0, 1})},
        {"pixels of width 0", Side::display, frame(0x02, pixelsBody(0, 0, 0, 1, 0))},
        {"pixels of height 0", Side::display, frame(0x02, pixelsBody(0, 0, 1, 0, 0))},
        {"pixels one column off the screen", Side::display, frame(0x02, pixelsBody(639, 0, 2, 1, 2))},
        {"pixels one row off the screen", Side::display, frame(0x02, pixelsBody(0, 479, 1, 2, 2))},
        {"pixels far off the screen", Side::display, frame(0x02, pixelsBody(65535, 65535, 1, 1, 1))},
        {"pixels one index short", Side::display, frame(0x02, pixelsBody(0, 0, 2, 2, 3))},
        {"pixels one index long", Side::display, frame(0x02, pixelsBody(0, 0, 2, 2, 5))},
        {"an index of 16, last", Side::display, frame(0x02, sixteen)},
        {"an index of 255", Side::display, frame(0x02, pixelsBody(10, 10, 1, 1, 1, 255))},
        {"present of 3 bytes", Side::display, frame(0x03, {1, 0, 0})},
        {"present of 5 bytes", Side::display, frame(0x03, {1, 0, 0, 0, 0})},
        {"close with a body", Side::display, frame(0x04, {0})},
        {"ready of 1 byte", Side::zcurve, frame(0x81, {1})},
        {"ready of another version", Side::zcurve, frame(0x81, {2, 0})},
        {"failed of 201 bytes", Side::zcurve, frame(0x82, Bytes(201, 'x'))},
        {"presented of 3 bytes", Side::zcurve, frame(0x83, {1, 0, 0})},
        {"input without a key", Side::zcurve, frame(0x84, {})},
        {"input of two keys", Side::zcurve, frame(0x84, {1, 1})},
        {"input key 0", Side::zcurve, frame(0x84, {0})},
        {"input key 4", Side::zcurve, frame(0x84, {4})},
        {"closed with a body", Side::zcurve, frame(0x85, {0})},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.rule);
        Bytes good;
        // The good message has to travel in the same direction as the bad one, or it would be
        // malformed itself.
        if (c.reader == Side::display) {
            encodePresent(good, 1);
        } else {
            encodePresented(good, 1);
        }
        for (const std::size_t piece : {0u, 1u}) {
            // A good message before the bad one still comes out; nothing after it does.
            const Outcome outcome = readAll(c.reader, good + c.bytes + good, piece);
            EXPECT_EQ(outcome.messages.size(), 1u);
            EXPECT_EQ(outcome.last, Reader::Status::malformed);
        }
        // The bad bytes alone, with nothing behind them. For a bad length these are just four
        // bytes, so the Reader must refuse the length at once and not wait for a body.
        Reader reader(c.reader);
        reader.feed(c.bytes.data(), c.bytes.size());
        Message message;
        EXPECT_EQ(reader.next(message), Reader::Status::malformed);
        // A good message after the bad one must not bring the Reader back: once the stream is
        // malformed, there is no telling where a message begins.
        reader.feed(good.data(), good.size());
        EXPECT_EQ(reader.next(message), Reader::Status::malformed) << "a later call forgot";
    }
}

// The largest values that are still allowed, one step inside the limits of the malformed cases:
// 639 + 1 = 640 columns, 479 + 1 = 480 rows, index 15, and a reason of 200 bytes.
TEST(DisplayProtocol, TheEdgesOfTheScreenAreInside) {
    const Bytes cases[] = {
        frame(0x02, pixelsBody(639, 479, 1, 1, 1, 15)),
        frame(0x02, pixelsBody(0, 0, 640, 1, 640)),
        frame(0x02, pixelsBody(0, 0, 1, 480, 480)),
        frame(0x82, Bytes(200, 'x')),
    };
    for (const Bytes& bytes : cases) {
        // Types below 0x80 go to the display and the others to zcurve, so the type byte chooses
        // the Reader's side.
        const Outcome outcome = readAll(bytes[4] < 0x80 ? Side::display : Side::zcurve, bytes);
        // As an int, since a std::uint8_t would be printed as a character.
        EXPECT_EQ(outcome.messages.size(), 1u) << "type " << int{bytes[4]};
        EXPECT_EQ(outcome.last, Reader::Status::needMore);
    }
}

// The fuzzers' corpus, replayed in every build so that what they found stays found.
void replay(const char* folder, void (*target)(const std::uint8_t*, std::size_t)) {
    const std::filesystem::path dir = std::filesystem::path(ZCURVE_CORPUS) / folder;
    int count = 0;
    // One file is one input. A folder that is not there makes the iterator throw, which fails the
    // test.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The stream buffer iterators read each byte as it is, where formatted reading would skip
        // white space. An empty file gives an input of size 0.
        const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        // The target returns nothing to compare, so an input passes here when the call comes back.
        target(bytes.data(), bytes.size());
        ++count;
    }
    // An empty folder would replay nothing and still pass without this.
    EXPECT_GT(count, 0) << dir;
}

TEST(FuzzCorpus, ProtocolDisplay) { replay("protocol_display", fuzz::fuzzProtocolDisplay); }

TEST(FuzzCorpus, ProtocolZcurve) { replay("protocol_zcurve", fuzz::fuzzProtocolZcurve); }

}  // namespace
}  // namespace zcurve::protocol
