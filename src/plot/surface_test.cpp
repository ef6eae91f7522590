#include "plot/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "fake_display.h"
#include "picture_model.h"

namespace zcurve {
namespace {

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { surface.switchScreenMode(kGraphicsMode); }

    int count(std::uint8_t colour) const {
        int n = 0;
        for (int y = 0; y < GraphicsSurface::kHeight; ++y) {
            for (int x = 0; x < GraphicsSurface::kWidth; ++x) n += surface.pixel(x, y) == colour;
        }
        return n;
    }

    testing::FakeDisplay display;
    GraphicsSurface surface{display};
};

TEST_F(SurfaceTest, SwitchToGraphicsResetsTheState) {
    EXPECT_TRUE(surface.graphicsInForce());
    EXPECT_EQ(count(0), 640 * 480);
    EXPECT_EQ(surface.colour(), 15);
    EXPECT_EQ(surface.positionX(), 320);
    EXPECT_EQ(surface.positionY(), 240);
    // A second switch clears what was drawn; nothing else does.
    surface.plotWorldPoint(5, 5);
    EXPECT_EQ(surface.pixel(5, 5), 15);
    surface.placeViewport(0, 0, 10, 10);
    surface.mapWorldWindow(0, 0, 0, 10, 10);
    surface.chooseColour(3);
    EXPECT_EQ(surface.pixel(5, 5), 15);
    surface.plotWorldPoint(6, 6);  // drawn, not read, when the screen is cleared
    surface.switchScreenMode(kGraphicsMode);
    EXPECT_EQ(count(0), 640 * 480);
    EXPECT_EQ(surface.colour(), 15);
}

TEST_F(SurfaceTest, ColourClamp) {
    const std::pair<std::int16_t, std::uint8_t> cases[] = {{16, 15}, {20, 15}, {-1, 15}, {-9, 15}, {99, 15},
                                                           {0, 0},   {4, 4},   {15, 15}, {7, 7}};
    for (const auto& [index, colour] : cases) {
        surface.chooseColour(index);
        EXPECT_EQ(surface.colour(), colour) << index;
    }
}

TEST_F(SurfaceTest, WindowCornersMapToViewportCorners) {
    surface.placeViewport(2, 2, 202, 202);
    surface.mapWorldWindow(0, -9.2, -3.2, 4.4, 4.9);
    surface.chooseColour(9);
    surface.plotWorldPoint(4.4, -3.2);  // (wx2, wy1)
    surface.plotWorldPoint(-9.2, 4.9);  // (wx1, wy2)
    surface.plotWorldPoint(-9.2, -3.2);
    surface.plotWorldPoint(4.4, 4.9);
    EXPECT_EQ(surface.pixel(202, 2), 9);
    EXPECT_EQ(surface.pixel(2, 202), 9);
    EXPECT_EQ(surface.pixel(2, 2), 9);
    EXPECT_EQ(surface.pixel(202, 202), 9);
    EXPECT_EQ(count(9), 4);
}

TEST_F(SurfaceTest, InvertedWindowPutsTheLargerYOnTop) {
    surface.placeViewport(202, 202, 2, 2);  // corners in the other order
    surface.mapWorldWindow(1, 4.4, 4.9, -9.2, -3.2);
    surface.chooseColour(9);
    surface.plotWorldPoint(-9.2, 4.9);
    surface.plotWorldPoint(4.4, -3.2);
    EXPECT_EQ(surface.pixel(2, 2), 9);
    EXPECT_EQ(surface.pixel(202, 202), 9);
}

TEST_F(SurfaceTest, EdgesOf201PixelsShareTheirCorner) {
    surface.placeViewport(2, 2, 202, 202);
    surface.mapWorldWindow(0, 0, 0, 200, 200);  // world = view
    surface.chooseColour(2);
    surface.movePen(200, 0);
    surface.drawPenLine(200, 200);
    EXPECT_EQ(count(2), 201);
    for (int y = 2; y <= 202; ++y) EXPECT_EQ(surface.pixel(202, y), 2) << y;
    surface.chooseColour(5);
    surface.drawPenLine(0, 200);
    EXPECT_EQ(count(5), 201);
    for (int x = 2; x <= 202; ++x) EXPECT_EQ(surface.pixel(x, 202), 5) << x;
    EXPECT_EQ(count(2), 200);  // the corner now shows the second line
    EXPECT_EQ(surface.positionX(), 0);
    EXPECT_EQ(surface.positionY(), 200);
}

// Many more strokes than are held before being written: each lands, in the
// order drawn, whether read at the end or in the middle.
TEST_F(SurfaceTest, EveryStrokeLandsInTheOrderDrawn) {
    surface.mapWorldWindow(0, 0, 0, 639, 479);  // world = physical
    for (int x = 0; x < 640; ++x) {
        surface.chooseColour(static_cast<std::int16_t>(1 + x % 14));
        surface.plotWorldPoint(x, 100);
        surface.plotWorldPoint(x, 101);
    }
    surface.chooseColour(15);
    surface.movePen(100, 101);  // over the second row's points
    surface.drawPenLine(199, 101);
    EXPECT_EQ(surface.pixel(320, 100), 1 + 320 % 14);  // read in the middle
    surface.chooseColour(0);
    surface.plotWorldPoint(150, 101);  // a point over the line
    for (int x = 0; x < 640; ++x) {
        EXPECT_EQ(surface.pixel(x, 100), 1 + x % 14) << x;
        const int second = x == 150 ? 0 : x >= 100 && x <= 199 ? 15 : 1 + x % 14;
        EXPECT_EQ(surface.pixel(x, 101), second) << x;
    }
    EXPECT_EQ(count(0), 640 * 478 + 1);
}

TEST_F(SurfaceTest, HalvesRoundToEven) {
    surface.placeViewport(2, 2, 202, 202);
    surface.mapWorldWindow(0, 0, 0, 200, 200);
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {2.5001, 3}};
    for (const auto& [world, view] : cases) {
        surface.movePen(world, world);
        EXPECT_EQ(surface.positionX(), view) << world;
        EXPECT_EQ(surface.positionY(), view) << world;
    }
}

TEST_F(SurfaceTest, ClippingKeepsToTheViewport) {
    surface.placeViewport(10, 10, 20, 20);
    surface.mapWorldWindow(0, 0, 0, 10, 10);  // world = view
    surface.chooseColour(3);
    surface.plotWorldPoint(-1, 5);   // left of the clip rectangle
    surface.plotWorldPoint(11, 5);   // right of it
    surface.plotWorldPoint(10, 10);  // its corner, which belongs to it
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(surface.pixel(20, 20), 3);

    surface.movePen(-5, 5);  // a horizontal line through the rectangle
    surface.drawPenLine(30, 5);
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(surface.pixel(x, 15), 3);
    EXPECT_EQ(surface.pixel(9, 15), 0);
    EXPECT_EQ(surface.pixel(21, 15), 0);

    surface.chooseColour(6);
    surface.movePen(-10, -10);  // a diagonal cut at both ends
    surface.drawPenLine(30, 30);
    EXPECT_EQ(count(6), 11);
    for (int k = 10; k <= 20; ++k) EXPECT_EQ(surface.pixel(k, k), 6) << k;

    surface.chooseColour(7);
    surface.movePen(-10, -5);  // wholly outside
    surface.drawPenLine(-1, 30);
    EXPECT_EQ(count(7), 0);
    EXPECT_EQ(surface.positionX(), -1);  // the position moves all the same
}

TEST_F(SurfaceTest, AViewportPastTheScreenEdgeIsLimitedToTheScreen) {
    // Without a window world = view: the line runs 101 pixels along a row of
    // the viewport, of which only those on the screen may be set, and the
    // point lies in the viewport but off the screen. A window then spans
    // the clip rectangle, the part of the viewport on the screen: its far
    // corner is the view point (right − left, bottom − top) of that part.
    struct Case {
        std::int16_t x1, y1, x2, y2;
        double row, pointX, pointY;
        int firstColumn, lastColumn;  // the line's pixels on the screen
        int width, height;            // of the clip rectangle, in steps
    };
    const Case cases[] = {
        {600, 400, 700, 500, 20, 50, 30, 600, 639, 39, 79},  // past the right and bottom edges
        {-40, -40, 60, 60, 50, 10, 45, 0, 60, 60, 60},       // past the left and top edges
    };
    for (const Case& c : cases) {
        surface.switchScreenMode(kGraphicsMode);
        surface.placeViewport(c.x1, c.y1, c.x2, c.y2);
        surface.chooseColour(3);
        surface.movePen(0, c.row);
        surface.drawPenLine(100, c.row);
        surface.plotWorldPoint(c.pointX, c.pointY);
        const int y = c.y1 + static_cast<int>(c.row);
        EXPECT_EQ(count(3), c.lastColumn - c.firstColumn + 1) << c.x1;
        EXPECT_EQ(surface.pixel(c.firstColumn, y), 3) << c.x1;
        EXPECT_EQ(surface.pixel(c.lastColumn, y), 3) << c.x1;

        surface.mapWorldWindow(0, 0, 0, 100, 100);
        surface.movePen(100, 100);
        EXPECT_EQ(surface.positionX(), c.width) << c.x1;
        EXPECT_EQ(surface.positionY(), c.height) << c.x1;
    }
}

TEST_F(SurfaceTest, BresenhamSetsOnePixelPerStepOfTheLongerAxis) {
    surface.chooseColour(1);
    surface.movePen(100, 100);  // no window: world = view = pixel here
    surface.drawPenLine(110, 104);
    EXPECT_EQ(count(1), 11);
    for (int x = 100; x <= 110; ++x) {
        int inColumn = 0;
        for (int y = 99; y <= 105; ++y) inColumn += surface.pixel(x, y) == 1;
        EXPECT_EQ(inColumn, 1) << x;
    }
    EXPECT_EQ(surface.pixel(100, 100), 1);
    EXPECT_EQ(surface.pixel(110, 104), 1);
}

TEST(SurfaceLines, EveryDirectionSetsThePixelsNearestTheIdealLine) {
    // From (100, 100) to each end: across, down and up the screen at lengths
    // of 1 to 9 pixels, and into all eight octants at an odd length along
    // the longer axis, where the ideal line never passes half way between
    // two pixels, so that the nearest pixel is one.
    std::vector<std::pair<int, int>> ends;
    for (int n = 0; n <= 8; ++n) {
        for (const auto& end : {std::pair{100 + n, 100}, {100 - n, 100}, {100, 100 + n}, {100, 100 - n}}) {
            ends.push_back(end);
        }
    }
    for (int sx : {1, -1}) {
        for (int sy : {1, -1}) {
            ends.push_back({100 + 11 * sx, 100 + 4 * sy});
            ends.push_back({100 + 4 * sx, 100 + 11 * sy});
            ends.push_back({100 + 7 * sx, 100 + 6 * sy});
        }
    }
    for (const auto& [ex, ey] : ends) {
        testing::FakeDisplay display;
        GraphicsSurface surface{display};
        surface.switchScreenMode(kGraphicsMode);
        surface.chooseColour(9);
        surface.movePen(100, 100);  // no window: world = view = pixel here
        surface.drawPenLine(ex, ey);
        const int dx = ex - 100;
        const int dy = ey - 100;
        const bool alongX = std::abs(dx) >= std::abs(dy);
        const int steps = alongX ? std::abs(dx) : std::abs(dy);
        std::vector<std::uint8_t> expected(GraphicsSurface::kWidth * GraphicsSurface::kHeight, 0);
        for (int t = 0; t <= steps; ++t) {
            const int major = (alongX ? dx : dy) < 0 ? -t : t;
            const int minor = steps == 0 ? 0 : static_cast<int>(std::lround(major * static_cast<double>(alongX ? dy : dx) /
                                                                             (alongX ? dx : dy)));
            const int x = 100 + (alongX ? major : minor);
            const int y = 100 + (alongX ? minor : major);
            expected[static_cast<std::size_t>(y * GraphicsSurface::kWidth + x)] = 9;
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), surface.pixels())) << "to " << ex << ", " << ey;
    }
}

TEST_F(SurfaceTest, ARefusedWindowEndsTheWindowInForce) {
    surface.placeViewport(0, 0, 200, 200);
    surface.mapWorldWindow(0, 0, 0, 2, 2);
    surface.movePen(1, 1);
    EXPECT_EQ(surface.positionX(), 100);
    surface.mapWorldWindow(0, 5, 0, 5, 1);  // zero width
    surface.movePen(1, 1);
    EXPECT_EQ(surface.positionX(), 1);
    surface.mapWorldWindow(0, 0, 0, 2, 2);
    surface.mapWorldWindow(0, 0, 3, 2, 3);  // zero height
    surface.movePen(1, 1);
    EXPECT_EQ(surface.positionX(), 1);
}

TEST_F(SurfaceTest, AWindowIsRescaledToEachViewport) {
    surface.placeViewport(0, 0, 100, 100);
    surface.mapWorldWindow(0, 0, 0, 1, 1);
    surface.placeViewport(0, 0, 50, 50);
    surface.movePen(1, 1);
    EXPECT_EQ(surface.positionX(), 50);
}

TEST_F(SurfaceTest, TheSwitchBackClearsTheScreen) {
    surface.movePen(0, 0);
    surface.drawPenLine(639, 479);
    EXPECT_GT(count(15), 0);
    surface.switchScreenMode(kStartupMode);
    EXPECT_EQ(count(0), 640 * 480);
}

TEST(SurfaceModes, NothingIsDrawnWithoutTheGraphicsMode) {
    for (const char* when : {"before the switch", "after a failed switch", "after the switch back"}) {
        testing::FakeDisplay display;
        GraphicsSurface surface(display);
        const std::string phase = when;
        if (phase == "after a failed switch") {
            display.canShow = false;
            surface.switchScreenMode(kGraphicsMode);
        } else if (phase == "after the switch back") {
            surface.switchScreenMode(kGraphicsMode);
            surface.switchScreenMode(kStartupMode);
            EXPECT_EQ(display.closes, 1);
        }
        EXPECT_FALSE(surface.graphicsInForce()) << when;
        surface.placeViewport(0, 0, 100, 100);
        surface.mapWorldWindow(0, 0, 0, 100, 100);
        surface.chooseColour(3);
        surface.movePen(10, 10);
        surface.drawPenLine(50, 10);
        surface.plotWorldPoint(5, 5);
        surface.present();
        EXPECT_TRUE(display.frames.empty()) << when;
        EXPECT_EQ(surface.colour(), 15) << when;
        for (int x = 0; x < 640; ++x) EXPECT_EQ(surface.pixel(x, 10), 0) << when;
    }
}

TEST(SurfacePalette, TheDocumentedColoursInSixAndEightBits) {
    const protocol::Palette eight = palette8();
    for (int i = 0; i < 16; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const testing::Colour six = testing::kPalette63[at];
        EXPECT_EQ(kPalette6[at].red, six.red) << i;
        EXPECT_EQ(kPalette6[at].green, six.green) << i;
        EXPECT_EQ(kPalette6[at].blue, six.blue) << i;
        const testing::Colour wide = testing::colour255(i);
        EXPECT_EQ(eight[at].red, wide.red) << i;
        EXPECT_EQ(eight[at].green, wide.green) << i;
        EXPECT_EQ(eight[at].blue, wide.blue) << i;
    }
}

}  // namespace
}  // namespace zcurve
