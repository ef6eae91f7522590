// The picture as both sides of the display protocol hold it: the screen's
// size, its 16-colour palette, and areas of it. These are the only such
// types: zcurve's display side, its picture files and every display program
// use them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zcurve::protocol {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
// The screen's colour indices, row by row.
inline constexpr std::size_t kScreenSize = static_cast<std::size_t>(kWidth) * kHeight;

// A palette entry in 8 bits a channel.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
using Palette = std::array<Rgb, 16>;

// A rectangle of pixels (or of a display's cells): left column, top row,
// width, height. One without width or height is empty.
struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const Area&) const = default;
};

// The pixels that lie in both; empty when they do not meet.
Area intersect(Area a, Area b);
// The smallest area that holds both; an empty area adds nothing.
Area unite(Area a, Area b);

}  // namespace zcurve::protocol
