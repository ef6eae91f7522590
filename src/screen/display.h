// Whatever shows the picture: a display program (a window, the terminal),
// or nothing but memory. An interface because the host, the user's choice
// and tests each bring their own.
#pragma once

#include <cstdint>

#include "events/event_source.h"
#include "platform/channel.h"
#include "protocol/picture.h"

namespace zcurve::screen {

// Its events (EventSource) are what the user did in the picture: Enter,
// Escape, the window closed. Its channel is platform::kNoChannel while
// nothing outside zcurve shows the picture.
class Display : public EventSource {
public:
    virtual ~Display() = default;

    // The picture will be asked for soon (the run waits in its last pause):
    // a display that takes long to start may start now, showing nothing and
    // telling nothing until open().
    virtual void prepare() {}
    // Shows a black 640 × 480 picture; false when it cannot be shown.
    virtual bool open() = 0;
    // Shows pixels (protocol::kWidth × protocol::kHeight colour indices, row
    // by row) in the display's palette. Returns once they are on the screen:
    // that paces the frames.
    virtual void present(const std::uint8_t* pixels) = 0;
    // False while present() would look at nothing: the frames then need not
    // be made, only the picture that is read at the end.
    virtual bool takesFrames() const { return true; }
    // Gives the screen back; nothing is shown afterwards.
    virtual void close() = 0;
    // True while something outside zcurve shows the picture.
    virtual bool showing() const = 0;
};

// The picture held in memory only: it can always be shown, and nothing
// outside zcurve shows it.
class MemoryDisplay final : public Display {
public:
    bool open() override { return true; }
    void present(const std::uint8_t*) override {}
    bool takesFrames() const override { return false; }
    void close() override {}
    bool showing() const override { return false; }
    bool serviceEvents() override { return false; }
    platform::ChannelHandle channel() const override { return platform::kNoChannel; }
};

}  // namespace zcurve::screen
