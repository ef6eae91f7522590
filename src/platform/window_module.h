// The interface of the window module, a shared object of its own that links
// SDL2, so that the program itself starts without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display.h"

namespace zcurve::platform {

inline constexpr const char* kWindowModuleName = "zcurve-window.so";

// Opens a window titled "zcurve", black, through SDL's video driver named by
// driver (nullptr: SDL's own choice, SDL_VIDEODRIVER included). Returns
// nullptr and a reason in why when no window can be opened. The display is
// already open: its open() only clears it.
using OpenWindowFunction = Display* (*)(const char* driver, char* why, std::size_t whySize);
inline constexpr const char* kOpenWindowSymbol = "zcurve_window_open";

// Reads back what the window shows, as 640 × 480 RGB triples at the
// picture's own size. False when there is no window.
using ReadBackFunction = bool (*)(Display* window, std::uint8_t* rgb);
inline constexpr const char* kReadBackSymbol = "zcurve_window_read_back";

}  // namespace zcurve::platform
