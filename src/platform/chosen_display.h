// The display of a run, decided at the first switch to graphics: a window
// through the window module where a display server is reachable, else the
// picture in memory only.
#pragma once

#include <cstddef>

#include "platform/display.h"
#include "platform/display_mode.h"

namespace zcurve::platform {

class ChosenDisplay final : public Display {
public:
    explicit ChosenDisplay(DisplayMode mode) : mode_(mode) {}
    ~ChosenDisplay() override;

    bool open() override;
    void present(const std::uint8_t* pixels, const Palette& palette) override;
    void close() override;
    bool showing() const override;
    bool serviceEvents() override;

    // The window's picture read back (see window_module.h); false without a window.
    bool readBack(std::uint8_t* rgb);

private:
    // Loads the module and opens a window; nullptr when none can be had, with
    // the reason in why.
    Display* openWindow(char* why, std::size_t whySize);

    DisplayMode mode_;
    MemoryDisplay memory_;
    void* module_ = nullptr;
    Display* window_ = nullptr;
    Display* active_ = nullptr;
};

}  // namespace zcurve::platform
