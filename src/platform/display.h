// Whatever shows the picture: a window, or nothing but memory. An interface
// because the host, the user's choice and tests each bring their own.
#pragma once

#include <cstdint>

#include "platform/picture.h"

namespace zcurve::platform {

class Display {
public:
    virtual ~Display() = default;

    // Shows a black 640 × 480 picture; false when it cannot be shown.
    virtual bool open() = 0;
    // Shows pixels (640 × 480 colour indices, row by row) in palette, and
    // keeps them for redrawing. Returns once they are on the screen.
    virtual void present(const std::uint8_t* pixels, const Palette& palette) = 0;
    // Gives the screen back; nothing is shown afterwards.
    virtual void close() = 0;
    // True while a window is on the screen whose events need servicing.
    virtual bool showing() const = 0;
    // Handles what the window system sent (redraws, resizes); true when the
    // user pressed Enter or Escape in the picture or closed it.
    virtual bool serviceEvents() = 0;
};

// The picture held in memory only: it can always be shown, and there is no
// window to look after.
class MemoryDisplay final : public Display {
public:
    bool open() override { return true; }
    void present(const std::uint8_t*, const Palette&) override {}
    void close() override {}
    bool showing() const override { return false; }
    bool serviceEvents() override { return false; }
};

}  // namespace zcurve::platform
