// The fit of the picture: its place on pixel and cell terminals, and the
// reduction that keeps thin lines.
#include "fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zcurve::terminal {
namespace {

// A picture drawn from rows of characters: '.' the background, a hex digit
// the index.
std::vector<std::uint8_t> drawn(const std::vector<std::string>& rows) {
    std::vector<std::uint8_t> picture;
    for (const std::string& row : rows) {
        for (char c : row) picture.push_back(c == '.' ? 0 : static_cast<std::uint8_t>(std::stoi(std::string(1, c), nullptr, 16)));
    }
    return picture;
}

struct ReductionCase {
    const char* what;
    std::vector<std::string> picture;
    int toWidth, toHeight;
    std::vector<std::string> expected;
};

TEST(TerminalFit, ReductionKeepsEveryDrawnPixel) {
    const std::vector<ReductionCase> cases = {
        {"a column one pixel wide, a quarter as wide",
         {"......9.", "......9.", "......9.", "......9."}, 2, 4, {".9", ".9", ".9", ".9"}},
        {"a row one pixel high, a quarter as high",
         {"....", "....", "....", "....", "....", "cccc", "....", "...."}, 4, 2, {"....", "cccc"}},
        {"one pixel, a quarter in each direction",
         {"........", "........", ".......e", "........", "........", "........", "........", "........"}, 2, 2,
         {".e", ".."}},
        {"the colour found most often in a block",
         {"44c.", "ccc.", "....", "...."}, 1, 1, {"c"}},
        {"the lower of two found as often",
         {"cc..", "44..", "....", "...."}, 1, 1, {"4"}},
        // 10 → 4: the new pixels cover [0, 3), [2, 5), [5, 8), [7, 10).
        {"a pixel two new pixels overlap shows in both", {"..a......."}, 4, 1, {"aa.."}},
        {"a pixel on a boundary shows in the one that starts there", {".....a...."}, 4, 1, {"..a."}},
        {"the same size is the same picture", {"1.", ".2"}, 2, 2, {"1.", ".2"}},
        {"twice the size repeats each pixel", {"1.", ".2"}, 4, 4, {"11..", "11..", "..22", "..22"}},
        {"three times as wide, as high", {"3.5"}, 9, 1, {"333...555"}},
    };
    for (const ReductionCase& c : cases) {
        const std::vector<std::uint8_t> picture = drawn(c.picture);
        const int width = static_cast<int>(c.picture[0].size());
        const int height = static_cast<int>(c.picture.size());
        EXPECT_EQ(reduce(picture.data(), width, height, c.toWidth, c.toHeight), drawn(c.expected)) << c.what;
    }
}

TEST(TerminalFit, ALineOnePixelWideSurvivesAtEveryOffset) {
    // 640 → 160: column x falls in new column x / 4, wherever it stands in its block.
    for (int x = 0; x < 8; ++x) {
        std::vector<std::uint8_t> picture(640 * 480, 0);
        for (int y = 0; y < 480; ++y) picture[static_cast<std::size_t>(y * 640 + x)] = 10;
        for (int y = 0; y < 4; ++y) picture[static_cast<std::size_t>((4 * y + x % 4) * 640 + 300)] = 11;
        const std::vector<std::uint8_t> reduced = reduce(picture.data(), 640, 480, 160, 120);
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(reduced[static_cast<std::size_t>(60 * 160 + column)], column == x / 4 ? 10 : 0)
                << "line at " << x << ", new column " << column;
        }
        // A pixel at the same offset in each of four blocks of rows shows in each new row.
        for (int row = 0; row < 4; ++row) EXPECT_EQ(reduced[static_cast<std::size_t>(row * 160 + 75)], 11);
    }
}

struct BlockCase {
    const char* what;
    TerminalSize size;
    Area cells;
};

TEST(TerminalFit, BlocksKeepThePicturesProportions) {
    const std::vector<BlockCase> cases = {
        // Cells twice as tall as wide: 24 rows are 48 widths, 4:3 of them 64.
        {"80 × 24, pixels unknown", {80, 24, 0, 0}, {8, 0, 64, 24}},
        // 50 rows are 100 widths; 4:3 of them 133.3.
        {"200 × 50, pixels unknown", {200, 50, 0, 0}, {33, 0, 133, 50}},
        // 40 columns are 20 heights; 3:4 of them 15.
        {"40 × 40, pixels unknown", {40, 40, 0, 0}, {0, 12, 40, 15}},
        // Cells of 8 × 17: 800 pixels wide, 600 high is 35.3 rows.
        {"100 × 40 of 8 × 17 pixels", {100, 40, 800, 680}, {0, 2, 100, 35}},
        // Square cells: 30 rows, 40 columns.
        {"100 × 30 of square cells", {100, 30, 1000, 300}, {30, 0, 40, 30}},
    };
    for (const BlockCase& c : cases) {
        const BlockPlacement placement = placeBlocks(c.size, 640, 480, 2, 2);
        EXPECT_EQ(placement.cells.left, c.cells.left) << c.what;
        EXPECT_EQ(placement.cells.top, c.cells.top) << c.what;
        EXPECT_EQ(placement.cells.width, c.cells.width) << c.what;
        EXPECT_EQ(placement.cells.height, c.cells.height) << c.what;
        EXPECT_EQ(placement.gridWidth, 2 * c.cells.width) << c.what;
        EXPECT_EQ(placement.gridHeight, 2 * c.cells.height) << c.what;
    }
}

struct PixelCase {
    const char* what;
    TerminalSize size;
    int scale, cellWidth, cellHeight;
    Area picture;
};

TEST(TerminalFit, PixelsAtTheLargestWholeScaleThatFits) {
    const std::vector<PixelCase> cases = {
        // xterm counts its 2-pixel border: cells of 8 × 17, a text area of
        // 800 × 680; (800 - 640) / 2 = 80 is column 10, (680 - 480) / 2 = 100
        // falls in row 5, which starts at 85.
        {"100 × 40 in 804 × 684", {100, 40, 804, 684}, 1, 8, 17, {80, 85, 640, 480}},
        // 1360 × 1020 holds 1280 × 960: (1360 - 1280) / 2 = 40, (1020 - 960) / 2
        // = 30 falls in row 1, at 17.
        {"170 × 60 in 1364 × 1024", {170, 60, 1364, 1024}, 2, 8, 17, {40, 17, 1280, 960}},
        {"exactly the picture", {80, 24, 640, 480}, 1, 8, 20, {0, 0, 640, 480}},
        // 2400 × 680 is three pictures wide but one high: (2400 - 640) / 2 =
        // 880 is column 110.
        {"wide: the height decides", {300, 40, 2400, 680}, 1, 8, 17, {880, 85, 640, 480}},
        // 800 × 2040: one picture wide; (2040 - 480) / 2 = 780 falls in row 45, at 765.
        {"tall: the width decides", {100, 120, 800, 2040}, 1, 8, 17, {80, 765, 640, 480}},
        // 2000 × 1500 holds 1920 × 1440: 40 is column 4, 30 row 2.
        {"three times and a little", {200, 100, 2000, 1500}, 3, 10, 15, {40, 30, 1920, 1440}},
        {"smaller than the picture", {40, 12, 320, 240}, 1, 8, 20, {0, 0, 640, 480}},
        {"pixels unknown", {80, 24, 0, 0}, 1, 0, 0, {0, 0, 640, 480}},
    };
    for (const PixelCase& c : cases) {
        const PixelPlacement placement = placePixels(c.size, 640, 480);
        EXPECT_EQ(placement.scale, c.scale) << c.what;
        EXPECT_EQ(placement.cellWidth, c.cellWidth) << c.what;
        EXPECT_EQ(placement.cellHeight, c.cellHeight) << c.what;
        EXPECT_EQ(placement.picture.left, c.picture.left) << c.what;
        EXPECT_EQ(placement.picture.top, c.picture.top) << c.what;
        EXPECT_EQ(placement.picture.width, c.picture.width) << c.what;
        EXPECT_EQ(placement.picture.height, c.picture.height) << c.what;
    }
}

}  // namespace
}  // namespace zcurve::terminal
