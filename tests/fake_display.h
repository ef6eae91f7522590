// A display that shows nothing but remembers what it was asked to do.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/display.h"

namespace zcurve::testing {

class FakeDisplay : public screen::Display {
public:
    bool canShow = true;      // false: the graphics mode cannot be shown
    bool takesFrames_ = true;  // false: present() would look at nothing
    int opens = 0;
    int closes = 0;
    std::vector<std::vector<std::uint8_t>> frames;  // every presented screen

    bool open() override {
        ++opens;
        return canShow;
    }
    void present(const std::uint8_t* pixels) override {
        frames.emplace_back(pixels, pixels + protocol::kScreenSize);
    }
    bool takesFrames() const override { return takesFrames_; }
    void close() override { ++closes; }
    bool showing() const override { return false; }
    bool serviceEvents() override { return false; }
    platform::ChannelHandle channel() const override { return platform::kNoChannel; }
};

}  // namespace zcurve::testing
