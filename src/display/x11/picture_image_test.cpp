#include "display/x11/picture_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zcurve::x11 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Under a window manager the frame's room is kept free: a 1280 × 1024 screen,
// whose width is the picture's twice over, takes scale 1, as a border would
// otherwise shrink a window of scale 2 below it.
TEST(PictureImage, UnderAWindowManagerTheScaleLeavesRoomForTheFrame) {
    struct Case {
        int width, height;
        bool managed;
        int scale;
    };
    const Case cases[] = {
        {1280, 1024, false, 2}, {1280, 1024, true, 1}, {1296, 1024, true, 2},  // 1280 + 16
        {1296, 1023, true, 1},  {1920, 1080, true, 2}, {1920, 1053, true, 2},  // a panel of 27 rows
        {2560, 1440, false, 3}, {2560, 1440, true, 2}, {640, 480, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowScale(c.width, c.height, c.managed), c.scale) << c.width << " × " << c.height << ", " << c.managed;
    }
}

// Where the picture stands is the kit's placement (its own table of cases);
// here, the window's pixels and the picture's that show each other.
TEST(PictureImage, PartsOfThePictureAndOfTheWindowShowEachOther) {
    // Picture pixels (3, 4) to (5, 5) at scale 2 from (0, 32): window (6, 40), 6 × 4.
    const Area shown = place(1280, 1024).windowArea({3, 4, 3, 2});
    EXPECT_EQ(shown.left, 6);
    EXPECT_EQ(shown.top, 40);
    EXPECT_EQ(shown.width, 6);
    EXPECT_EQ(shown.height, 4);

    // Back from the window: every picture pixel of which any window pixel
    // lies in the part, none outside the picture.
    struct Back {
        int width, height;
        Area part, pixels;
    };
    const Back backs[] = {
        {1280, 1024, {6, 40, 6, 4}, {3, 4, 3, 2}},            // the area above, exactly
        {1280, 1024, {7, 41, 4, 2}, {3, 4, 3, 2}},            // halves of its edge pixels
        {1280, 1024, {7, 41, 1, 1}, {3, 4, 1, 1}},            // one window pixel
        {1280, 1024, {0, 0, 1280, 32}, {}},                   // the band above the picture
        {1280, 1024, {0, 0, 1280, 1024}, {0, 0, 640, 480}},   // the whole window
        {1280, 1024, {1270, 980, 50, 50}, {635, 474, 5, 6}},  // past the picture's corner
        {600, 400, {0, 0, 600, 400}, {20, 40, 600, 400}},     // a window smaller than the picture
    };
    for (const Back& b : backs) {
        EXPECT_EQ(place(b.width, b.height).pictureArea(b.part), b.pixels)
            << b.part.left << "," << b.part.top << " " << b.part.width << " × " << b.part.height << " of "
            << b.width << " × " << b.height;
    }
}

TEST(PictureImage, AreasMeetAndJoin) {
    const Area a{10, 20, 30, 40};  // to (40, 60)
    const Area b{35, 55, 10, 10};  // to (45, 65)
    const Area both = intersect(a, b);
    EXPECT_EQ(both.left, 35);
    EXPECT_EQ(both.top, 55);
    EXPECT_EQ(both.width, 5);
    EXPECT_EQ(both.height, 5);
    EXPECT_TRUE(intersect(a, {40, 20, 5, 5}).empty()) << "touching edges share no pixel";
    const Area joined = unite(a, b);
    EXPECT_EQ(joined.left, 10);
    EXPECT_EQ(joined.top, 20);
    EXPECT_EQ(joined.width, 35);
    EXPECT_EQ(joined.height, 45);
    const Area alone = unite({}, b);
    EXPECT_EQ(alone.left, 35);
    EXPECT_EQ(alone.width, 10);
    EXPECT_EQ(unite(a, {}).width, 30);
}

TEST(PictureImage, RowsArePaddedAsTheServerSays) {
    struct Case {
        int bitsPerPixel, scanlinePad, width;
        std::size_t bytes;
    };
    const Case cases[] = {
        {32, 32, 1, 4},  {32, 32, 3, 12}, {24, 32, 1, 4},   // 24 bits padded to 32
        {24, 32, 3, 12},                                    // 72 bits padded to 96
        {24, 32, 4, 12}, {24, 8, 3, 9},   {24, 16, 3, 10},  // 72 bits padded to 80
    };
    for (const Case& c : cases) {
        PixelFormat format;
        format.bitsPerPixel = c.bitsPerPixel;
        format.scanlinePad = c.scanlinePad;
        EXPECT_EQ(rowBytes(format, c.width), c.bytes) << c.bitsPerPixel << " bpp, pad " << c.scanlinePad;
    }
}

TEST(PictureImage, AColourIsLaidOutAsTheServersPixel) {
    protocol::Palette palette{};
    palette[6] = {170, 85, 255};
    struct Case {
        const char* name;
        PixelFormat format;
        std::array<std::uint8_t, 4> bytes;
        int size;
    };
    const Case cases[] = {
        // 0x00AA55FF, lowest byte first and highest byte first.
        {"32 bits, LSB first", {32, 32, false, 0xFF0000, 0x00FF00, 0x0000FF}, {0xFF, 0x55, 0xAA, 0x00}, 4},
        {"32 bits, MSB first", {32, 32, true, 0xFF0000, 0x00FF00, 0x0000FF}, {0x00, 0xAA, 0x55, 0xFF}, 4},
        {"24 bits, LSB first", {24, 32, false, 0xFF0000, 0x00FF00, 0x0000FF}, {0xFF, 0x55, 0xAA, 0}, 3},
        {"24 bits, MSB first", {24, 32, true, 0xFF0000, 0x00FF00, 0x0000FF}, {0xAA, 0x55, 0xFF, 0}, 3},
        // Blue in the high byte: 0x00FF55AA.
        {"32 bits, blue high", {32, 32, false, 0x0000FF, 0x00FF00, 0xFF0000}, {0xAA, 0x55, 0xFF, 0x00}, 4},
        // 5-6-5 bits: round(170 × 31 / 255) = 21, round(85 × 63 / 255) = 21,
        // 31: (21 << 11) | (21 << 5) | 31 = 0xAABF.
        {"5-6-5 masks", {32, 32, false, 0xF800, 0x07E0, 0x001F}, {0xBF, 0xAA, 0x00, 0x00}, 4},
    };
    for (const Case& c : cases) {
        const Colours colours = coloursOf(c.format, palette);
        EXPECT_EQ(colours.size, c.size) << c.name;
        for (int b = 0; b < c.size; ++b) {
            EXPECT_EQ(colours.bytes[6][static_cast<std::size_t>(b)], c.bytes[static_cast<std::size_t>(b)])
                << c.name << ", byte " << b;
        }
        for (int b = 0; b < c.size; ++b) EXPECT_EQ(colours.bytes[0][static_cast<std::size_t>(b)], 0) << c.name;
    }
}

// Colour i as the 32-bit pixel with i in every byte but the top one, lowest first.
Colours numbered() {
    Colours colours;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i);
        colours.bytes[i] = {v, v, v, 0};
    }
    return colours;
}

TEST(PictureImage, EachWindowPixelShowsThePicturePixelUnderIt) {
    std::vector<std::uint8_t> indices(640 * 480, 0);
    indices[0] = 1;
    indices[1] = 2;
    indices[640] = 3;
    indices[641] = 4;
    // Scale 3 from (10, 20): picture pixel (0, 0) covers window columns
    // 10..12 and rows 20..22, pixel (1, 1) columns 13..15 and rows 23..25.
    const Placement placement{3, {10, 20, 1920, 1440}};
    const PixelFormat format;
    const Colours colours = numbered();
    Bytes out(3 * 4 * 4, 0xEE);
    // Window columns 11..14, rows 21..23: picture columns 0, 0, 1, 1 and rows 0, 0, 1.
    renderArea(format, colours, indices.data(), placement, {11, 21, 4, 3}, out.data());
    const Bytes expected = {
        1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2, 0,  //
        1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2, 0,  //
        3, 3, 3, 0, 3, 3, 3, 0, 4, 4, 4, 0, 4, 4, 4, 0,  //
    };
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 48), expected);
}

TEST(PictureImage, APaddedRowLeavesItsPaddingAlone) {
    std::vector<std::uint8_t> indices(640 * 480, 0);
    indices[639] = 5;
    PixelFormat format;
    format.bitsPerPixel = 24;
    format.scanlinePad = 32;
    const Colours colours = coloursOf(format, {{{}, {}, {}, {}, {}, {1, 2, 3}}});
    // The last three columns of the first two rows at scale 1: 9 bytes a row, padded to 12.
    Bytes out(24, 0xEE);
    renderArea(format, colours, indices.data(), {1, {0, 0, 640, 480}}, {637, 0, 3, 2}, out.data());
    const Bytes row0 = {0, 0, 0, 0, 0, 0, 3, 2, 1, 0xEE, 0xEE, 0xEE};
    const Bytes row1 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), row0);
    EXPECT_EQ(Bytes(out.begin() + 12, out.end()), row1);
}

// A frame of the plot: a column and a row of one colour meeting at a
// corner, and a point of another over a pixel that keeps its index. The
// fills cover exactly the changed pixels, each of one index, and merge
// what lines up: the column's rows into one rectangle.
TEST(PictureImage, ChangedPixelsBecomeAFewFills) {
    Bytes shown(640 * 480, 0);
    shown[static_cast<std::size_t>(150 * 640 + 100)] = 14;  // already there: not filled again
    Bytes now = shown;
    for (int y = 2; y <= 202; ++y) now[static_cast<std::size_t>(y * 640 + 202)] = 1;
    for (int x = 2; x <= 202; ++x) now[static_cast<std::size_t>(202 * 640 + x)] = 1;
    now[static_cast<std::size_t>(120 * 640 + 90)] = 14;
    now[static_cast<std::size_t>(120 * 640 + 91)] = 3;  // one run splits where the index changes
    for (int x = 400; x < 405; ++x) now[static_cast<std::size_t>(301 * 640 + x)] = 5;
    for (int x = 400; x < 403; ++x) now[static_cast<std::size_t>(300 * 640 + x)] = 5;  // narrower: not merged

    std::vector<Fill> fills;
    ASSERT_TRUE(changedFills(shown.data(), now.data(), {0, 0, 640, 480}, 16, fills));
    // The column above the corner row, the two points, the corner row and
    // the two runs of unlike width.
    ASSERT_EQ(fills.size(), 6U);
    Bytes painted = shown;
    for (const Fill& fill : fills) {
        for (int y = fill.area.top; y < fill.area.bottom(); ++y) {
            for (int x = fill.area.left; x < fill.area.right(); ++x) {
                const std::size_t at = static_cast<std::size_t>(y * 640 + x);
                EXPECT_NE(shown[at], now[at]) << x << "," << y << " filled though unchanged";
                EXPECT_EQ(painted[at], shown[at]) << x << "," << y << " filled twice";
                painted[at] = fill.index;
            }
        }
    }
    EXPECT_EQ(painted, now);
    EXPECT_EQ(fills[0].area, (Area{202, 2, 1, 200}));

    // Beyond the limit: the image is put instead.
    EXPECT_FALSE(changedFills(shown.data(), now.data(), {0, 0, 640, 480}, 5, fills));
    // Only the changed area is looked at.
    ASSERT_TRUE(changedFills(shown.data(), now.data(), {0, 0, 100, 480}, 16, fills));
    ASSERT_EQ(fills.size(), 3U);
    EXPECT_EQ(fills[0].area, (Area{90, 120, 1, 1}));
    EXPECT_EQ(fills[1].area, (Area{91, 120, 1, 1}));
    EXPECT_EQ(fills[2].area, (Area{2, 202, 98, 1}));
    ASSERT_TRUE(changedFills(shown.data(), shown.data(), {0, 0, 640, 480}, 0, fills));
    EXPECT_TRUE(fills.empty());
    // Against a picture all of index 0 (none given), the point at (100, 150)
    // is filled too.
    ASSERT_TRUE(changedFills(nullptr, now.data(), {0, 0, 640, 480}, 16, fills));
    EXPECT_EQ(fills.size(), 7U);
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const Fill& fill) {
        return fill.area == Area{100, 150, 1, 1} && fill.index == 14;
    }));
}

}  // namespace
}  // namespace zcurve::x11
