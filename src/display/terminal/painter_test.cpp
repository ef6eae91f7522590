// The cell of blocks the painter picks for four sub-cells: the picture on a
// terminal of one cell, each quarter of it one sub-cell.
#include "painter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terminal/cell_screen.h"
#include "terminal/test_rig.h"

namespace zcurve::terminal {
namespace {

using testing::CellScreen;
using testing::Detection;
using testing::Look;
using testing::lookOf;
using testing::palette;

// The picture whose quarters are the sub-cells: upper left, upper right,
// lower left, lower right.
std::vector<std::uint8_t> quarters(const std::array<std::uint8_t, 4>& sub) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(protocol::kWidth) * protocol::kHeight);
    for (int y = 0; y < protocol::kHeight; ++y) {
        for (int x = 0; x < protocol::kWidth; ++x) {
            const std::size_t k = (y < protocol::kHeight / 2 ? 0U : 2U) + (x < protocol::kWidth / 2 ? 0U : 1U);
            picture[static_cast<std::size_t>(y) * protocol::kWidth + static_cast<std::size_t>(x)] = sub[k];
        }
    }
    return picture;
}

// The truecolour raw colour of a palette entry: 0xRRGGBB.
int rgb(std::size_t index) {
    const protocol::Rgb c = palette()[index];
    return c.red << 16 | c.green << 8 | c.blue;
}

struct CellCase {
    const char* what;
    std::vector<std::string> environment;
    std::array<std::uint8_t, 4> sub;
    Look expected;
};

TEST(TerminalPainter, ACellShowsItsSubCellsInTwoColours) {
    const std::vector<std::string> truecolour = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
    const std::vector<std::string> twoShades = {"TERM=vt100", "LANG=C.UTF-8"};
    const std::vector<CellCase> cases = {
        {"one colour", truecolour, {9, 9, 9, 9}, {rgb(9), rgb(9), rgb(9), rgb(9)}},
        {"one drawn sub-cell", truecolour, {0, 9, 0, 0}, {rgb(0), rgb(9), rgb(0), rgb(0)}},
        {"the background the fewer", truecolour, {9, 9, 0, 9}, {rgb(9), rgb(9), rgb(0), rgb(9)}},
        // Light blue (85, 85, 255) lies as far from black as from dark red
        // (170, 0, 0): it is not drawn, and the background stays.
        {"a third colour as far from both", truecolour, {4, 9, 0, 0}, {rgb(4), rgb(0), rgb(0), rgb(0)}},
        // Yellow (255, 255, 85) lies nearer dark red than black.
        {"a third colour nearer the drawn one", truecolour, {4, 14, 0, 0}, {rgb(4), rgb(4), rgb(0), rgb(0)}},
        {"in two shades a dark colour drawn light", twoShades, {4, 0, 0, 1}, {1, 0, 0, 1}},
        {"in two shades the background dark", twoShades, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const CellCase& c : cases) {
        const Detection detection(c.environment);
        const TerminalSize size{1, 1, 0, 0};
        std::unique_ptr<Painter> painter = makePainter(detection.detected, palette(), size);
        std::string out;
        painter->start(size, out);
        const std::vector<std::uint8_t> picture = quarters(c.sub);
        painter->paint(picture.data(), out);
        CellScreen screen(1, 1);
        screen.feed(out);
        EXPECT_EQ(lookOf(screen.at(0, 0)), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace zcurve::terminal
