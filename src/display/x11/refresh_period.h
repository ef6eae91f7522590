// The refresh period of a display mode, from its timings as RandR gives them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/picture.h"

namespace zcurve::x11 {

// One frame's time for a mode of dotClock pixels a second, htotal × vtotal
// pixels a frame (blanking included), as RandR gives them: an interlaced mode shows half of its
// lines in each field, a double-scanned one each line twice. Nothing when
// the timings are missing (a virtual screen's mode has a dot clock of 0) or
// give no rate between 1 and 1000 Hz.
std::optional<std::chrono::nanoseconds> refreshPeriodOf(std::uint32_t dotClock, std::uint16_t htotal,
                                                        std::uint16_t vtotal, bool interlaced, bool doubleScan);

// Which of the lit monitors (their areas on the screen, in RandR's order)
// paces the picture: the first under the window's middle (centreX,
// centreY), else the first of them; -1 when none is lit.
int pacingMonitor(const std::vector<protocol::Area>& lit, int centreX, int centreY);

}  // namespace zcurve::x11
