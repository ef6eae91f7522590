#include "display/x11/refresh_period.h"

namespace zcurve::x11 {

std::optional<std::chrono::nanoseconds> refreshPeriodOf(std::uint32_t dotClock, std::uint16_t htotal,
                                                        std::uint16_t vtotal, bool interlaced, bool doubleScan) {
    if (dotClock == 0 || htotal == 0 || vtotal == 0) return std::nullopt;
    // period = htotal × lines / dotClock seconds, in whole numbers (rounded
    // to the nearest nanosecond) so that the program needs no maths library:
    // 65535 × 65535 × 2 × 10^9 still fits in 64 bits.
    std::uint64_t numerator = std::uint64_t{htotal} * vtotal * 1'000'000'000u * (doubleScan ? 2u : 1u);
    const std::uint64_t denominator = std::uint64_t{dotClock} * (interlaced ? 2u : 1u);
    numerator += denominator / 2;
    const std::uint64_t period = numerator / denominator;
    // Between 1000 Hz and 1 Hz.
    if (period < 1'000'000 || period > 1'000'000'000) return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(period));
}

int pacingMonitor(const std::vector<protocol::Area>& lit, int centreX, int centreY) {
    for (std::size_t i = 0; i < lit.size(); ++i) {
        const protocol::Area& a = lit[i];
        if (centreX >= a.left && centreX < a.right() && centreY >= a.top && centreY < a.bottom()) {
            return static_cast<int>(i);
        }
    }
    return lit.empty() ? -1 : 0;
}

}  // namespace zcurve::x11
