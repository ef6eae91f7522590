// The screen saved as a file.
#pragma once

#include <cstdint>

#include "protocol/failure.h"
#include "protocol/picture.h"

namespace zcurve::screen {

// Writes 640 × 480 colour indices as a palette PNG, whole or not at all (see
// SavedFile). On failure returns false and fills failure.
bool writePalettePng(const char* path, const std::uint8_t* pixels, const protocol::Palette& palette,
                     Failure& failure);

}  // namespace zcurve::screen
