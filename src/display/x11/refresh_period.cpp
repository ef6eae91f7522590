#include "display/x11/refresh_period.h"

#include <cmath>

namespace zcurve::x11 {

std::optional<std::chrono::nanoseconds> refreshPeriodOf(std::uint32_t dotClock, int htotal, int vtotal, bool interlaced,
                                                        bool doubleScan) {
    double lines = vtotal;
    if (interlaced) lines /= 2;
    if (doubleScan) lines *= 2;
    if (dotClock == 0 || htotal <= 0 || lines <= 0) return std::nullopt;
    const double rate = dotClock / (htotal * lines);
    if (rate < 1 || rate > 1000) return std::nullopt;
    return std::chrono::nanoseconds(std::llround(1e9 / rate));
}

}  // namespace zcurve::x11
