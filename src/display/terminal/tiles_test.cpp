// The cells a frame rewrites: runs in a row and the rectangles that cover them.
#include "tiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zcurve::terminal {
namespace {

// A mask from rows of characters: 'x' marked.
std::vector<bool> mask(const std::vector<std::string>& rows) {
    std::vector<bool> marked;
    for (const std::string& row : rows) {
        // Rows are laid end to end without padding, so each string must be as long as the width
        // given to the tested function.
        for (char c : row) marked.push_back(c == 'x');
    }
    return marked;
}

// Writes the areas in their order with nothing between them, so one string comparison checks their
// number, order, places and sizes; no areas give an empty string.
std::string text(const std::vector<Area>& areas) {
    std::string out;
    for (const Area& a : areas) {
        // Piece by piece: GCC 12 warns falsely (-Wrestrict) of a literal added to a temporary.
        out += '(';
        out += std::to_string(a.left);
        out += ',';
        out += std::to_string(a.top);
        out += ' ';
        out += std::to_string(a.width);
        out += 'x';
        out += std::to_string(a.height);
        out += ')';
    }
    return out;
}

struct RunCase {
    std::vector<std::string> rows;  // the runs of the last row are asked for
    const char* expected;
};

TEST(TerminalTiles, RunsAreMarkedCellsSideBySide) {
    const std::vector<RunCase> cases = {
        {{".........."}, ""},
        {{"x........."}, "(0,0 1x1)"},
        {{"xxxxxxxxxx"}, "(0,0 10x1)"},
        {{"xxx......x"}, "(0,0 3x1)(9,0 1x1)"},
        {{"x..x.x...x"}, "(0,0 1x1)(3,0 1x1)(5,0 1x1)(9,0 1x1)"},  // one unmarked cell parts them
        {{".x.x.x.x.x"}, "(1,0 1x1)(3,0 1x1)(5,0 1x1)(7,0 1x1)(9,0 1x1)"},
        {{"........xx", "xx........"}, "(0,1 2x1)"},  // a row's first cell starts a run
    };
    for (const RunCase& c : cases) {
        const int row = static_cast<int>(c.rows.size()) - 1;
        EXPECT_EQ(text(markedRuns(mask(c.rows), 10, row)), c.expected) << c.rows.back();
    }
}

// One mask and the rectangles expected from it, in the order they were started; what names the
// case when it fails.
struct CoverCase {
    const char* what;
    std::vector<std::string> rows;
    const char* expected;
};

TEST(TerminalTiles, RectanglesCoverTheMarkedCells) {
    const std::vector<CoverCase> cases = {
        {"nothing", {"......", "......"}, ""},
        {"a frame's corner: a column, then a row",
         {"...x..", "...x..", "...x..", "xxxx.."}, "(3,0 1x3)(0,3 4x1)"},
        {"a row without a mark ends a rectangle", {".xx...", "......", ".xx..."}, "(1,0 2x1)(1,2 2x1)"},
        {"two columns side by side", {"x....x", "x....x", "x....x"}, "(0,0 1x3)(5,0 1x3)"},
        {"a run of another span starts anew", {"xx....", "xxx...", "xxx..."}, "(0,0 2x1)(0,1 3x2)"},
        {"columns one cell apart stay apart", {"x.x...", "x.x..."}, "(0,0 1x2)(2,0 1x2)"},
    };
    for (const CoverCase& c : cases) {
        EXPECT_EQ(text(coverMarked(mask(c.rows), 6, static_cast<int>(c.rows.size()))), c.expected) << c.what;
    }
}

TEST(TerminalTiles, LargeRectanglesAreCut) {
    // Columns 2 to 8 and rows 1 to 5: pieces start at columns 2, 5 and 8 and rows 1, 3 and 5, so
    // the last column of pieces is 1 wide and the last row 1 high.
    EXPECT_EQ(text(cutLarger({{2, 1, 7, 5}}, 3, 2)),
              "(2,1 3x2)(5,1 3x2)(8,1 1x2)(2,3 3x2)(5,3 3x2)(8,3 1x2)(2,5 3x1)(5,5 3x1)(8,5 1x1)");
    // A rectangle exactly at the limit and one below it each come out whole.
    EXPECT_EQ(text(cutLarger({{0, 0, 3, 2}, {4, 4, 1, 1}}, 3, 2)), "(0,0 3x2)(4,4 1x1)");
}

}  // namespace
}  // namespace zcurve::terminal
