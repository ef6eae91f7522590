// The display protocol: how zcurve talks to a display program (the X11
// window, the terminal display, the Windows window), each a program of its
// own so that no graphics or terminal library is ever linked into zcurve.
// This header is the whole contract; both sides build their messages with
// the encoders and check what they receive with a Reader.
//
// Transport. zcurve starts the display program, found beside its own
// executable or (POSIX) in the installed folder of display programs, never
// through PATH, with its name alone as its arguments, every signal at its default
// and none blocked, a pipe on its standard input (messages from zcurve) and
// a pipe on its standard output (messages back), and no other descriptor of
// zcurve's. Its standard error is the null device, so that a display
// library's chatter never reaches the user; a reason to tell travels in a
// `failed` message. A program that draws on the terminal (POSIX) is the
// exception: its standard error is zcurve's own, where it says what of the
// environment it did not take, and zcurve's standard output is its
// descriptor 3, which it draws on. A program ends with status 0 after
// `closed` or when the user closed its window, and with status 1 otherwise
// (zcurve gone, the screen not had, a hello of another version); zcurve
// tells how a program that never answered ready ended.
//
// Framing. Every message is a 4-byte little-endian length, then that many
// bytes: one type byte and the body. All numbers are little-endian. The
// length counts the type byte, so it is at least 1 and at most kMaxLength.
//
// The conversation, in order:
//   zcurve  -> hello      magic "ZCDP", u16 version; for version 1 then
//                         u16 width (640), u16 height (480), and the palette,
//                         16 entries of u8 red, green, blue (0..255).
//   display <- ready      u16 version: the window (or the terminal's picture)
//                         is shown, all black. Or:
//   display <- failed     a reason in UTF-8 (at most kMaxReason bytes), for
//                         one line on zcurve's standard error; the display
//                         program then ends.
//   zcurve  -> pixels     u16 left, u16 top, u16 width, u16 height (a
//                         rectangle inside the screen, width and height at
//                         least 1), then width × height colour indices
//                         (0..15), row by row. Not shown yet.
//   zcurve  -> present    u32 serial: show every pixel received so far.
//   display <- presented  u32 serial: that picture is on the screen. The
//                         display answers at its own pace (a refresh period),
//                         and zcurve waits for the answer before it draws the
//                         next frame.
//   display <- input      u8 key: 1 Enter, 2 Escape, 3 the window was closed.
//                         Sent at any time after ready; zcurve takes it as a
//                         line typed at the console while the picture shows.
//   zcurve  -> close      empty: give the screen back.
//   display <- closed     empty: the screen is given back (the window is gone,
//                         the terminal shows its main screen again); the
//                         display program then ends.
//
// Anything unexpected is the other side gone: end of file, a length of 0 or
// beyond kMaxLength, an unknown type, a body of the wrong size, a message of
// the wrong direction, a rectangle off the screen, an index above 15 (the
// Reader checks all of these), a second hello or ready, a serial that was not
// asked for (the two ends check these). zcurve then goes on without the
// display (the picture is kept in memory); a display program gives its screen
// back and ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/picture.h"

namespace zcurve::protocol {

inline constexpr std::uint16_t kVersion = 1;
inline constexpr char kMagic[4] = {'Z', 'C', 'D', 'P'};
// A pixels message of the whole screen is the largest.
inline constexpr std::uint32_t kMaxLength = 1 + 8 + kWidth * kHeight;
inline constexpr std::size_t kMaxReason = 200;

enum class Type : std::uint8_t {
    // zcurve to the display
    hello = 0x01,
    pixels = 0x02,
    present = 0x03,
    close = 0x04,
    // the display to zcurve
    ready = 0x81,
    failed = 0x82,
    presented = 0x83,
    input = 0x84,
    closed = 0x85,
};

enum class Key : std::uint8_t {
    enter = 1,
    escape = 2,
    windowClosed = 3,
};

// Encoders: each appends one whole message to out.
void encodeHello(std::vector<std::uint8_t>& out, const Palette& palette);
// The rectangle of screen (kWidth × kHeight indices, row by row); the
// rectangle must lie inside the screen.
void encodePixels(std::vector<std::uint8_t>& out, const std::uint8_t* screen, int left, int top, int width,
                  int height);
void encodePresent(std::vector<std::uint8_t>& out, std::uint32_t serial);
void encodeClose(std::vector<std::uint8_t>& out);
void encodeReady(std::vector<std::uint8_t>& out);
// A reason longer than kMaxReason is cut there.
void encodeFailed(std::vector<std::uint8_t>& out, std::string_view reason);
void encodePresented(std::vector<std::uint8_t>& out, std::uint32_t serial);
void encodeInput(std::vector<std::uint8_t>& out, Key key);
void encodeClosed(std::vector<std::uint8_t>& out);

// One received message. Only the fields of its type are meaningful; the
// views point into the Reader and stay valid until its next feed or next.
struct Message {
    Type type = Type::hello;
    std::uint16_t version = 0;  // hello, ready
    Palette palette{};          // hello of version 1
    int left = 0, top = 0, width = 0, height = 0;  // pixels
    const std::uint8_t* indices = nullptr;          // pixels: width × height, row by row
    std::uint32_t serial = 0;                       // present, presented
    Key key = Key::enter;                           // input
    std::string_view reason;                        // failed
};

// Which side reads: a display program reads zcurve's messages, zcurve reads
// the display's. A message meant for the other direction is malformed.
enum class Side {
    display,
    zcurve,
};

// Splits received bytes into checked messages.
class Reader {
public:
    explicit Reader(Side side) : side_(side) {}

    enum class Status {
        message,    // out holds the next message
        needMore,   // no whole message yet: feed more bytes
        malformed,  // the other side is gone; every later call says so too
    };

    // Takes bytes as they arrived, in any pieces.
    void feed(const std::uint8_t* data, std::size_t size);
    // The next whole message, checked as the header above says. A hello of
    // another version is a message (version set, nothing else read), so that
    // the display can answer it with `failed`.
    Status next(Message& out);

private:
    Status check(std::uint8_t type, const std::uint8_t* body, std::size_t size, Message& out) const;

    Side side_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;  // first byte not yet taken
    bool malformed_ = false;
};

}  // namespace zcurve::protocol
