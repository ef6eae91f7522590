// The refresh period of a display mode, from its timings as RandR gives them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace zcurve::x11 {

// One frame's time for a mode of dotClock pixels a second, htotal × vtotal
// pixels a frame (blanking included), as RandR gives them: an interlaced mode shows half of its
// lines in each field, a double-scanned one each line twice. Nothing when
// the timings are missing (a virtual screen's mode has a dot clock of 0) or
// give no rate between 1 and 1000 Hz.
std::optional<std::chrono::nanoseconds> refreshPeriodOf(std::uint32_t dotClock, std::uint16_t htotal,
                                                        std::uint16_t vtotal, bool interlaced, bool doubleScan);

}  // namespace zcurve::x11
