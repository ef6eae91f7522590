// Times the window path: from the switch to graphics until the first frame
// is on the screen, and the 30 frames against the display's refresh period.
// Run it with a display server reachable (bench/run.sh starts Xvfb).
#include <chrono>
#include <cstdio>

#include "platform/chosen_display.h"
#include "plot/plot.h"
#include "sampling/sampling.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything on, noting when each present has returned.
class TimedDisplay final : public zcurve::platform::Display {
public:
    explicit TimedDisplay(zcurve::platform::Display& inner) : inner_(inner) {}
    bool open() override { return inner_.open(); }
    void present(const std::uint8_t* pixels, const zcurve::platform::Palette& palette) override {
        inner_.present(pixels, palette);
        if (presents_++ == 0) first_ = Clock::now();
        last_ = Clock::now();
    }
    void close() override { inner_.close(); }
    bool showing() const override { return inner_.showing(); }
    bool serviceEvents() override { return inner_.serviceEvents(); }

    int presents_ = 0;
    Clock::time_point first_, last_;

private:
    zcurve::platform::Display& inner_;
};

}  // namespace

int main() {
    zcurve::ProgramState state;
    zcurve::sampleCurve(state);
    state.ICOLF = 1;
    state.ICOLP = 14;
    zcurve::platform::ChosenDisplay window(zcurve::platform::DisplayMode::window, zcurve::palette8());
    TimedDisplay timed(window);
    zcurve::GraphicsSurface surface(timed);

    const Clock::time_point start = Clock::now();
    zcurve::drawPlot(state, surface);
    if (timed.presents_ != 30) {
        std::fprintf(stderr, "window_timing: no window (%d frames shown)\n", timed.presents_);
        return 1;
    }
    const double toFirst = std::chrono::duration<double, std::milli>(timed.first_ - start).count();
    const double frames = std::chrono::duration<double, std::milli>(timed.last_ - start).count();
    const double afterFirst = std::chrono::duration<double, std::milli>(timed.last_ - timed.first_).count();
    std::printf("switch to graphics until the first frame is shown: %.1f ms\n", toFirst);
    std::printf("all 30 frames shown: %.1f ms (frames 2 to 30: %.1f ms, %.2f ms a frame)\n", frames, afterFirst,
                afterFirst / 29.0);
    zcurve::restoreScreenMode(surface);
    return 0;
}
