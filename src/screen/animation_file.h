// The 30 frames of the picture kept as they are shown, and saved as an
// animated GIF.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/failure.h"
#include "screen/display.h"

namespace zcurve::screen {

// Passes everything on to the display it wraps, and keeps what changed in
// each presented frame.
class FrameRecorder final : public Display {
public:
    // palette: the colours of every frame, as the display shows them.
    FrameRecorder(Display& inner, const protocol::Palette& palette) : inner_(inner), palette_(palette) {}

    void prepare() override { inner_.prepare(); }
    bool open() override;
    void present(const std::uint8_t* pixels) override;
    void close() override { inner_.close(); }
    bool showing() const override { return inner_.showing(); }
    bool serviceEvents() override { return inner_.serviceEvents(); }
    platform::ChannelHandle channel() const override { return inner_.channel(); }

    // One frame: the smallest rectangle holding every pixel that changed
    // since the frame before (the whole screen for the first), row by row.
    struct Frame {
        protocol::Area area;
        std::vector<std::uint8_t> pixels;
    };
    const std::vector<Frame>& frames() const { return frames_; }
    const protocol::Palette& palette() const { return palette_; }

private:
    Display& inner_;
    std::vector<std::uint8_t> previous_;
    std::vector<Frame> frames_;
    protocol::Palette palette_;
};

// Writes the recorded frames as a looping GIF, whole or not at all (see
// SavedFile): frameDelay hundredths of a second a frame, the last held for
// lastDelay. On failure returns false and fills failure.
bool writeAnimatedGif(const char* path, const FrameRecorder& recorder, int frameDelay, int lastDelay,
                      Failure& failure);

}  // namespace zcurve::screen
