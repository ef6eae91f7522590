// A display that shows nothing but remembers what it was asked to do.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace zcurve::testing {

class FakeDisplay : public platform::Display {
public:
    bool canShow = true;  // false: the graphics mode cannot be shown
    int opens = 0;
    int closes = 0;
    std::vector<std::vector<std::uint8_t>> frames;  // every presented screen

    bool open() override {
        ++opens;
        return canShow;
    }
    void present(const std::uint8_t* pixels, const platform::Palette&) override {
        frames.emplace_back(pixels, pixels + platform::kScreenWidth * platform::kScreenHeight);
    }
    void close() override { ++closes; }
    bool showing() const override { return false; }
    bool serviceEvents() override { return false; }
};

}  // namespace zcurve::testing
