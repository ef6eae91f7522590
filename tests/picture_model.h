// An independent model of the finished picture: 30 corner shapes and the 30
// point pixels of the table worked out from the samples by hand.
#pragma once

#include <array>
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

// A colour index as drawn: outside 0..15 it shows white.
inline std::uint8_t drawnColour(int index) { return (index < 0 || index > 15) ? 15 : static_cast<std::uint8_t>(index); }

// The 640 × 480 indices after the 30th frame with frame colour f and point colour p.
inline std::vector<std::uint8_t> modelPicture(int frameColour, int pointColour) {
    std::vector<std::uint8_t> screen(640 * 480, 0);
    for (int i = 1; i <= 30; ++i) {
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
