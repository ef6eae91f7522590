// Sixel images in the picture's colours, byte for byte.
#include "sixel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zcurve::terminal {
namespace {

constexpr std::uint8_t U = kUnchanged;

protocol::Palette palette() {
    protocol::Palette out{};
    out[0] = {0, 0, 0};
    out[4] = {170, 0, 0};      // 66.7 % → 67
    out[9] = {85, 85, 255};    // 33.3 % → 33
    out[14] = {255, 255, 85};
    return out;
}

struct Case {
    const char* what;
    int width, height;
    std::vector<std::uint8_t> indices;
    const char* expected;
};

TEST(TerminalSixel, ImagesInThePicturesColours) {
    const std::vector<Case> cases = {
        // A sixel is '?' (63) plus its six bits, the top pixel the lowest.
        {"a column of six", 1, 6, {4, 4, 4, 4, 4, 4}, "\033P0;1;0q\"1;1;1;6#4;2;67;0;0#4~\033\\"},
        {"the top pixel, then the bottom one", 2, 6, {4, U, U, U, U, U, U, U, U, U, U, 4},
         "\033P0;1;0q\"1;1;2;6#4;2;67;0;0#4@_\033\\"},
        {"nothing changed: no register, no sixel", 2, 1, {U, U}, "\033P0;1;0q\"1;1;2;1\033\\"},
        // Two colours in a band: the second after a return to its start ($).
        {"two colours", 3, 1, {9, U, 14}, "\033P0;1;0q\"1;1;3;1#9;2;33;33;100#14;2;100;100;33#9@$#14??@\033\\"},
        // Seven rows: two bands, the second holding row 6 alone, in the colour
        // still selected.
        {"a second band", 1, 7, {0, U, U, U, U, U, 0}, "\033P0;1;0q\"1;1;1;7#0;2;0;0;0#0@-@\033\\"},
        {"an empty band between", 1, 13, {4, U, U, U, U, U, U, U, U, U, U, U, 9},
         "\033P0;1;0q\"1;1;1;13#4;2;67;0;0#9;2;33;33;100#4@--#9@\033\\"},
        {"no band after the last one drawn", 1, 12, {4, U, U, U, U, U, U, U, U, U, U, U},
         "\033P0;1;0q\"1;1;1;12#4;2;67;0;0#4@\033\\"},
        // Four alike or more are a repeat: !n and the sixel.
        {"runs", 9, 1, {4, 4, 4, 4, 4, U, 4, 4, 4},
         "\033P0;1;0q\"1;1;9;1#4;2;67;0;0#4!5@?@@@\033\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeSixel(c.indices, c.width, c.height, palette()), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace zcurve::terminal
