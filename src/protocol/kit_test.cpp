/*
 * Checks the kit's grid, changed area, placement and refusal text against results written out by
 * hand or read from a table. Screens are built as flat vectors of kScreenSize indices, with at()
 * turning a column and row into an offset, and are compared whole or through the area they yield.
 */
#include "protocol/kit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zcurve::protocol {
namespace {

std::size_t at(int x, int y) { return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x); }

// A pixels message lands where its rectangle says, row by row, and leaves
// every other index as it was.
TEST(Kit, APixelGridTakesThePixelsOfTheirRectangle) {
    PixelGrid grid;
    std::vector<std::uint8_t> encoded;
    // The rectangle ends at the screen's last column and row, where a wrong offset would run past
    // the buffer. Its rows are 1 2 0 and 3 0 4, so swapped rows or a wrong stride show.
    const std::vector<std::uint8_t> source = [] {
        std::vector<std::uint8_t> s(kScreenSize, 0);
        s[at(637, 478)] = 1;
        s[at(638, 478)] = 2;
        s[at(637, 479)] = 3;
        s[at(639, 479)] = 4;
        return s;
    }();
    encodePixels(encoded, source.data(), 637, 478, 3, 2);
    // The message passes through the encoder and the reader, so apply gets it in the form a
    // display program does.
    Reader reader(Side::display);
    reader.feed(encoded.data(), encoded.size());
    Message message;
    ASSERT_EQ(reader.next(message), Reader::Status::message);
    EXPECT_EQ(grid.apply(message), (Area{637, 478, 3, 2}));
    EXPECT_EQ(std::vector<std::uint8_t>(grid.data(), grid.data() + kScreenSize), source);
}

TEST(Kit, TheChangedAreaHoldsEveryChangedPixelAndNoMore) {
    struct Case {
        std::vector<std::pair<int, int>> changed;
        Area area;
    };
    // No change must give the all-zero Area, as == compares all four fields. Opposite corners span
    // the whole screen, and in the last case the unchanged row 101 still counts: 102 - 100 + 1 =
    // 3.
    const Case cases[] = {
        {{}, {}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{639, 479}}, {639, 479, 1, 1}},
        {{{639, 0}, {0, 479}}, {0, 0, 640, 480}},
        // The leftmost change in one row, the rightmost in another.
        {{{10, 20}, {300, 5}, {12, 40}}, {10, 5, 291, 36}},
        {{{200, 100}, {200, 102}}, {200, 100, 1, 3}},
    };
    const std::vector<std::uint8_t> before(kScreenSize, 7);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> now = before;
        for (const auto& [x, y] : c.changed) now[at(x, y)] = 8;
        const Area area = changedArea(before.data(), now.data());
        EXPECT_EQ(area, c.area) << c.changed.size() << " changed: " << area.left << " " << area.top << " "
                                << area.width << " " << area.height;
    }
}

TEST(Kit, ThePictureStandsAtTheLargestWholeScaleCentred) {
    std::ifstream file(ZCURVE_TEST_DATA "/placement_cases.txt");
    int rows = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int roomWidth, roomHeight, scale;
        Area picture;
        fields >> roomWidth >> roomHeight >> scale >> picture.left >> picture.top >> picture.width >> picture.height;
        const WholePlacement placed = placeWhole(roomWidth, roomHeight);
        EXPECT_EQ(placed.scale, scale) << line;
        EXPECT_EQ(placed.picture, picture) << line;
        ++rows;
    }
    // A table that cannot be opened yields no lines, and the loop would then pass without checking
    // anything.
    EXPECT_GE(rows, 10) << "the table was not read";
}

TEST(Kit, AnotherVersionIsRefusedInOneText) {
    // The expected words hold the number 1, so a change of kVersion must be made here too.
    EXPECT_EQ(versionRefusal(2, "zcurve-window"),
              "display protocol version 2 is not spoken here: zcurve-window speaks version 1");
    EXPECT_EQ(versionRefusal(0, "zcurve-terminal"),
              "display protocol version 0 is not spoken here: zcurve-terminal speaks version 1");
}

}  // namespace
}  // namespace zcurve::protocol
