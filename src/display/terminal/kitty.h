// kitty's images in the picture's own colours. libchafa's encoder sends
// some pixels of a picture of 16 colours with alpha 243 (kitty shows them
// dimmed); here every pixel is sent as its palette colour, opaque. Pure code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/display_protocol.h"

namespace zcurve::terminal {

// The kitty image of indices (width × height, row by row, each 0..15) in
// palette's colours: transmitted and shown at once at the cursor, pixel for
// pixel, as 24-bit RGB (no alpha), in pieces of 4096 base64 characters. The
// terminal answers nothing (q=2: an answer would arrive among the lines the
// user types) and leaves the cursor where it is (C=1).
std::string encodeKitty(const std::vector<std::uint8_t>& indices, int width, int height,
                        const protocol::Palette& palette);

}  // namespace zcurve::terminal
