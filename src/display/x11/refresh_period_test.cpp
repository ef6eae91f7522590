#include "display/x11/refresh_period.h"

#include <gtest/gtest.h>

namespace zcurve::x11 {
namespace {

struct Mode {
    const char* name;
    std::uint32_t dotClock;
    std::uint16_t htotal, vtotal;
    bool interlaced, doubleScan;
    std::int64_t period;  // nanoseconds, 1e9 / (dotClock / (htotal × lines a frame)); 0: none
};

TEST(RefreshPeriod, ComesFromTheModesTimings) {
    const Mode modes[] = {
        // 148.5 MHz / (2200 × 1125) = 60 Hz exactly.
        {"1920 × 1080 at 60 Hz", 148'500'000, 2200, 1125, false, false, 16'666'667},
        // 148.351648 MHz / 2'475'000 = 59.94006 Hz: 16'683'333.37 ns.
        {"1920 × 1080 at 59.94 Hz", 148'351'648, 2200, 1125, false, false, 16'683'333},
        // Half the 1125 lines in each field: 74.25 MHz / (2200 × 562.5) = 60 fields a second.
        {"1920 × 1080 interlaced", 74'250'000, 2200, 1125, true, false, 16'666'667},
        // Each of 525 lines twice: 25.175 MHz / (800 × 1050) = 29.97 Hz.
        {"320 × 240 double-scanned", 25'175'000, 800, 525, false, true, 33'366'435},
        {"a virtual screen's mode", 0, 0, 0, false, false, 0},
        {"no line length", 148'500'000, 0, 1125, false, false, 0},
        {"no lines", 148'500'000, 2200, 0, false, false, 0},
        // 1 MHz / (1000 × 2000) = 0.5 Hz: no display refreshes that slowly.
        {"below 1 Hz", 1'000'000, 1000, 2000, false, false, 0},
        // 100 MHz / (10 × 10) = 1 MHz.
        {"beyond 1000 Hz", 100'000'000, 10, 10, false, false, 0},
    };
    for (const Mode& mode : modes) {
        const auto period = refreshPeriodOf(mode.dotClock, mode.htotal, mode.vtotal, mode.interlaced, mode.doubleScan);
        if (mode.period == 0) {
            EXPECT_FALSE(period.has_value()) << mode.name;
        } else {
            ASSERT_TRUE(period.has_value()) << mode.name;
            EXPECT_EQ(period->count(), mode.period) << mode.name;
        }
    }
}

// Two or three monitors lit side by side, and the window's middle on one,
// on none, or on a shared edge.
TEST(RefreshPeriod, TheMonitorUnderTheWindowsMiddlePacesThePicture) {
    const std::vector<protocol::Area> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::vector<protocol::Area> three = {{0, 0, 800, 600}, {800, 0, 800, 600}, {1600, 0, 800, 600}};
    struct Case {
        const std::vector<protocol::Area>* lit;
        int x, y;
        int monitor;
    };
    const std::vector<protocol::Area> none;
    const Case cases[] = {
        {&two, 960, 540, 0},   {&two, 2500, 500, 1},  {&two, 1919, 0, 0},     {&two, 1920, 0, 1},
        {&two, 2500, 1050, 0},  // below the second's bottom: on none, the first
        {&three, 1700, 10, 2}, {&three, 799, 599, 0}, {&three, 800, 300, 1},  {&none, 0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pacingMonitor(*c.lit, c.x, c.y), c.monitor) << c.lit->size() << " monitors, middle " << c.x << " "
                                                              << c.y;
    }
}

}  // namespace
}  // namespace zcurve::x11
