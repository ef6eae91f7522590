// An independent model of the finished picture: 30 corner shapes and the 30
// point pixels of the table worked out from the samples by hand, and the 16
// colours of the graphics mode as its palette table gives them.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zcurve::testing {

struct Pixel {
    int x, y;
};

// The pixel (column, row) of point I = 1..30.
inline const std::array<Pixel, 30> kPointPixels = {{
    {2, 160},   {97, 186},  {119, 201}, {138, 208}, {156, 209}, {173, 204}, {188, 194}, {200, 180},
    {210, 164}, {217, 145}, {222, 126}, {224, 107}, {224, 90},  {221, 74},  {217, 61},  {211, 50},
    {204, 43},  {197, 39},  {190, 38},  {183, 40},  {177, 45},  {171, 52},  {167, 60},  {164, 71},
    {161, 82},  {161, 94},  {161, 105}, {162, 117}, {165, 128}, {168, 138},
}};

struct Colour {
    int red, green, blue;
};

// The palette table of the graphics mode, 0..63 a channel, typed from the
// table rather than taken from the program.
inline constexpr std::array<Colour, 16> kPalette63 = {{
    {0, 0, 0},     // 0 black
    {0, 0, 42},    // 1 blue
    {0, 42, 0},    // 2 green
    {0, 42, 42},   // 3 cyan
    {42, 0, 0},    // 4 red
    {42, 0, 42},   // 5 magenta
    {42, 21, 0},   // 6 brown
    {42, 42, 42},  // 7 light grey
    {21, 21, 21},  // 8 dark grey
    {21, 21, 63},  // 9 light blue
    {21, 63, 21},  // 10 light green
    {21, 63, 63},  // 11 light cyan
    {63, 21, 21},  // 12 light red
    {63, 21, 63},  // 13 light magenta
    {63, 63, 21},  // 14 yellow
    {63, 63, 63},  // 15 white
}};

// The same colours on the 0..255 scale: round(v × 255 / 63).
inline Colour colour255(int index) {
    auto scale = [](int v) { return static_cast<int>(std::lround(v * 255.0 / 63.0)); };
    const Colour c = kPalette63[static_cast<std::size_t>(index)];
    return {scale(c.red), scale(c.green), scale(c.blue)};
}

// A colour index as drawn: outside 0..15 it shows white.
inline std::uint8_t drawnColour(int index) { return (index < 0 || index > 15) ? 15 : static_cast<std::uint8_t>(index); }

// The 640 × 480 indices after frame `frames` (by default the 30th, the
// finished picture) with frame colour f and point colour p.
inline std::vector<std::uint8_t> modelPicture(int frameColour, int pointColour, int frames = 30) {
    std::vector<std::uint8_t> screen(640 * 480, 0);
    for (int i = 1; i <= frames; ++i) {
        const std::uint8_t colour = i % 10 == 0 ? 4 : drawnColour(frameColour);
        const int corner = 200 + 2 * i;
        for (int k = 2 * i; k <= corner; ++k) {
            screen[static_cast<std::size_t>(k * 640 + corner)] = colour;  // right edge
            screen[static_cast<std::size_t>(corner * 640 + k)] = colour;  // bottom edge
        }
        const Pixel p = kPointPixels[static_cast<std::size_t>(i - 1)];
        screen[static_cast<std::size_t>(p.y * 640 + p.x)] = drawnColour(pointColour);
    }
    return screen;
}

}  // namespace zcurve::testing
