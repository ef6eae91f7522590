// Sixel images in the picture's own colours. libchafa's sixel encoder maps
// an image onto a palette of its own making, which blends the picture's
// colours (light blue came out as 33 %, 33 %, 99 %, blue as 60 % where 67 %
// is due); the picture has 16 colours, and here each has a colour register
// of its own, so every pixel shows its colour as closely as a sixel can say
// it: to a percent. Pure code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/display_protocol.h"

namespace zcurve::terminal {

// A pixel the image leaves as the screen shows it.
inline constexpr std::uint8_t kUnchanged = 0xFF;

// The sixel image, from its DCS to its ST, of indices (width × height, row by
// row, each 0..15 or kUnchanged). Pixels left unchanged are transparent; the
// registers of the indices used are set to their palette colours (register
// i to entry i) and no others. Each band of six rows gives one run of sixels
// to each colour that it uses, run-length coded and ended at its last sixel;
// a colour stays selected into the next band, and bands after the last one
// drawn are left out.
std::string encodeSixel(const std::vector<std::uint8_t>& indices, int width, int height,
                        const protocol::Palette& palette);

}  // namespace zcurve::terminal
