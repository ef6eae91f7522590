// The screen saved as a file.
#pragma once

#include <cstdint>

#include "protocol/picture.h"

namespace zcurve::screen {

// Writes 640 × 480 colour indices as a palette PNG, whole or not at all (see
// SavedFile). On failure returns false with the reason in why.
bool writePalettePng(const char* path, const std::uint8_t* pixels, const protocol::Palette& palette, char* why,
                     std::size_t whySize);

}  // namespace zcurve::screen
