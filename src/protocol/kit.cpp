/*
 * Works out rectangles, copies pixels and builds texts for the display protocol. Edges are
 * half-open: right() and bottom() lie one past the last pixel, while changedArea tracks inclusive
 * rows and columns and so adds 1. Apart from the buffer that apply fills, nothing is kept between
 * calls.
 */
#include "protocol/kit.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zcurve::protocol {

Area intersect(Area a, Area b) {
    const int left = std::max(a.left, b.left);
    const int top = std::max(a.top, b.top);
    const int right = std::min(a.right(), b.right());
    const int bottom = std::min(a.bottom(), b.bottom());
    // Areas that merely touch share no pixel: columns 0 to 9 and 10 to 14 give right 10, left 10,
    // hence empty.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

Area unite(Area a, Area b) {
    // Without these returns an empty area's position, often 0, 0, would stretch the result to
    // reach it.
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int left = std::min(a.left, b.left);
    const int top = std::min(a.top, b.top);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

PixelGrid::PixelGrid() : indices_(static_cast<std::uint8_t*>(std::calloc(kScreenSize, 1))) {
    if (!indices_) throw std::bad_alloc();
}

Area PixelGrid::apply(const Message& pixels) {
    for (int row = 0; row < pixels.height; ++row) {
        // Source rows are packed at the message's width, grid rows lie kWidth apart. Nothing is
        // clipped here, so the rectangle must already lie within the screen.
        std::memcpy(&indices_[static_cast<std::size_t>(pixels.top + row) * kWidth + static_cast<std::size_t>(pixels.left)],
                    pixels.indices + static_cast<std::size_t>(row) * static_cast<std::size_t>(pixels.width),
                    static_cast<std::size_t>(pixels.width));
    }
    return {pixels.left, pixels.top, pixels.width, pixels.height};
}

Area changedArea(const std::uint8_t* before, const std::uint8_t* now) {
    const auto row = [](const std::uint8_t* screen, int y) { return screen + static_cast<std::size_t>(y) * kWidth; };
    // The rows that changed, then the columns within them.
    int top = 0;
    while (top < kHeight && std::memcmp(row(before, top), row(now, top), kWidth) == 0) ++top;
    if (top == kHeight) return {};
    // Needs no bound: row top differs, so the search stops there at the latest.
    int bottom = kHeight - 1;
    while (std::memcmp(row(before, bottom), row(now, bottom), kWidth) == 0) --bottom;
    int left = kWidth;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* was = row(before, y);
        const std::uint8_t* is = row(now, y);
        // Each row is searched only outside the columns already found, so left can only shrink and
        // right only grow.
        for (int x = 0; x < left; ++x) {
            if (was[x] != is[x]) {
                left = x;
                break;
            }
        }
        for (int x = kWidth - 1; x > right; --x) {
            if (was[x] != is[x]) {
                right = x;
                break;
            }
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

WholePlacement placeWhole(int roomWidth, int roomHeight, int width, int height) {
    // Whole division: a room of 1921 × 1000 gives min(3, 2) = 2, so 1280 × 960 at 320, 20. Width
    // and height must not be zero.
    const int scale = std::max(1, std::min(roomWidth / width, roomHeight / height));
    return {scale, {(roomWidth - width * scale) / 2, (roomHeight - height * scale) / 2, width * scale, height * scale}};
}

std::string versionRefusal(std::uint16_t asked, std::string_view program) {
    return "display protocol version " + std::to_string(asked) + " is not spoken here: " + std::string(program) +
           " speaks version " + std::to_string(kVersion);
}

std::string printable(std::string_view text, std::size_t most) {
    std::string line(text.substr(0, most));
    for (char& c : line) {
        // Where char is signed, bytes from 0x80 up are negative and meet the first test; where
        // unsigned, the second. Each byte becomes one '?', so the length stays.
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return line;
}

}  // namespace zcurve::protocol
