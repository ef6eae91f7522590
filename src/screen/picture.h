// The picture as every display and file takes it: 640 × 480 colour indices,
// row by row, and a palette of 16 colours in 8 bits a channel.
#pragma once

#include <array>
#include <cstdint>

namespace zcurve::screen {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

using Palette = std::array<Rgb, 16>;

}  // namespace zcurve::screen
