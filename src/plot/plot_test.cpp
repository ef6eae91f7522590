#include "plot/plot.h"

#include <gtest/gtest.h>

#include "fake_display.h"
#include "picture_model.h"
#include "sampling/sampling.h"

namespace zcurve {
namespace {

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override { sampleCurve(state); }

    void draw(int frameColour, int pointColour) {
        state.ICOLF = frameColour;
        state.ICOLP = pointColour;
        drawPlot(state, surface);
    }

    ProgramState state;
    testing::FakeDisplay display;
    // Built from display, which therefore has to be declared first.
    GraphicsSurface surface{display};
};

TEST_F(PlotTest, PicturesForSeveralColourPairs) {
    // Several values lie outside 0 to 15, so their reduction to a colour must agree with the
    // model's. All pairs share one surface, so a picture must not depend on the one before.
    const std::pair<int, int> pairs[] = {{1, 14}, {0, 14}, {4, 2}, {16, -1}, {-1, 99}, {7, 0}};
    for (const auto& [frame, point] : pairs) {
        draw(frame, point);
        const std::vector<std::uint8_t> expected = testing::modelPicture(frame, point);
        const std::vector<std::uint8_t> actual(surface.pixels(), surface.pixels() + 640 * 480);
        // Counting gives one failure per picture instead of one per wrong pixel.
        int differences = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) differences += actual[i] != expected[i];
        EXPECT_EQ(differences, 0) << "colours " << frame << ", " << point;
    }
}

TEST_F(PlotTest, PointPixelsAndEdgesOfTheFirstAndLastFrames) {
    draw(1, 14);
    for (const testing::Pixel& p : testing::kPointPixels) EXPECT_EQ(surface.pixel(p.x, p.y), 14) << p.x << "," << p.y;
    // Frame 1: column 202 from row 2 and row 202 from column 2.
    for (int k = 2; k <= 202; ++k) {
        EXPECT_EQ(surface.pixel(202, k), 1) << k;
        EXPECT_EQ(surface.pixel(k, 202), 1) << k;
    }
    // Points on edges show in the point colour: 6 on frame 2's bottom edge,
    // 4 on its own, 9 and 17 on the right edges of frames 5 and 2.
    EXPECT_EQ(surface.pixel(173, 204), 14);
    EXPECT_EQ(surface.pixel(138, 208), 14);
    EXPECT_EQ(surface.pixel(210, 164), 14);
    EXPECT_EQ(surface.pixel(204, 43), 14);
    EXPECT_EQ(surface.pixel(202, 1), 0);
    EXPECT_EQ(surface.pixel(1, 202), 0);
    // Frame 30: red.
    for (int k = 60; k <= 260; ++k) {
        // The corners have moved 30 × 2 pixels, to 60 and 260, and 30 is a multiple of 10, so red
        // replaces colour 1.
        EXPECT_EQ(surface.pixel(260, k), 4) << k;
        EXPECT_EQ(surface.pixel(k, 260), 4) << k;
    }
    EXPECT_EQ(surface.pixel(260, 59), 0);
    EXPECT_EQ(surface.pixel(261, 260), 0);
}

// The last frame shown is the finished picture, and the start-up mode comes
// back once, when it is restored. (Frame 30's viewport shows in its red box.)
TEST_F(PlotTest, TheLastFrameShownIsThePictureAndTheModeComesBack) {
    draw(1, 14);
    EXPECT_EQ(display.frames.size(), 30U);  // each frame shown once drawn
    EXPECT_EQ(display.frames.back(), std::vector<std::uint8_t>(surface.pixels(), surface.pixels() + 640 * 480));
    EXPECT_TRUE(surface.graphicsInForce());
    restoreScreenMode(surface);
    EXPECT_FALSE(surface.graphicsInForce());
    EXPECT_EQ(display.closes, 1);
}

// Each frame shown is the whole picture up to it: frame k holds frame k's
// right edge (column 200 + 2k) and nothing of frame k + 1's.
TEST_F(PlotTest, EachFrameShownHoldsEverythingDrawnBeforeIt) {
    draw(1, 14);
    ASSERT_EQ(display.frames.size(), 30U);
    for (int k = 1; k <= 30; ++k) {
        const std::vector<std::uint8_t>& frame = display.frames[static_cast<std::size_t>(k - 1)];
        const int edge = 200 + 2 * k;
        const std::uint8_t colour = k % 10 == 0 ? 4 : 1;
        EXPECT_EQ(frame[static_cast<std::size_t>((2 * k + 100) * 640 + edge)], colour) << k;
        if (k < 30) {
            EXPECT_EQ(frame[static_cast<std::size_t>((2 * k + 100) * 640 + edge + 2)], 0) << k;
        }
    }
}

// A display that takes no frames gets none, and the finished picture read
// afterwards is the one a display that takes them was shown last.
TEST_F(PlotTest, APictureThatNoDisplayTakesIsTheSameWhenRead) {
    draw(1, 14);
    const std::vector<std::uint8_t> shown = display.frames.back();
    testing::FakeDisplay unseen;
    unseen.takesFrames_ = false;
    GraphicsSurface other{unseen};
    drawPlot(state, other);
    EXPECT_TRUE(unseen.frames.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(other.pixels(), other.pixels() + 640 * 480), shown);
}

TEST_F(PlotTest, ADisplayThatCannotShowTheModeDrawsNothing) {
    display.canShow = false;
    draw(1, 14);
    EXPECT_TRUE(display.frames.empty());
    for (const testing::Pixel& p : testing::kPointPixels) EXPECT_EQ(surface.pixel(p.x, p.y), 0);
}

}  // namespace
}  // namespace zcurve
