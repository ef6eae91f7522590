/*
 * Turns a mask of cells into rectangles, row by row from the top. coverMarked takes each row's
 * runs from markedRuns and lengthens a rectangle that ended on the row above or starts a new one.
 * cutLarger needs no mask, only rectangles.
 */
#include "tiles.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zcurve::terminal {

std::vector<Area> markedRuns(const std::vector<bool>& marked, int width, int row) {
    std::vector<Area> runs;
    const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
        if (!marked[start + static_cast<std::size_t>(x)]) continue;
        // Without x > 0, a row's first cell would look at the end of the row before.
        if (x > 0 && marked[start + static_cast<std::size_t>(x) - 1]) {
            ++runs.back().width;
        } else {
            runs.push_back({x, row, 1, 1});
        }
    }
    return runs;
}

std::vector<Area> coverMarked(const std::vector<bool>& marked, int width, int height) {
    std::vector<Area> rectangles;
    std::vector<std::size_t> open;  // rectangles that reach the row above
    for (int y = 0; y < height; ++y) {
        std::vector<std::size_t> reaching;
        for (const Area& run : markedRuns(marked, width, y)) {
            bool joined = false;
            // Indices stay valid when the push_back below moves the rectangles.
            for (std::size_t index : open) {
                Area& above = rectangles[index];
                if (above.left == run.left && above.width == run.width) {
                    ++above.height;
                    reaching.push_back(index);
                    joined = true;
                    break;
                }
            }
            if (!joined) {
                reaching.push_back(rectangles.size());
                rectangles.push_back(run);
            }
        }
        // A rectangle this row did not lengthen drops out and grows no more.
        open = std::move(reaching);
    }
    return rectangles;
}

std::vector<Area> cutLarger(const std::vector<Area>& rectangles, int maxWidth, int maxHeight) {
    std::vector<Area> pieces;
    for (const Area& r : rectangles) {
        // Both limits must be above 0 for these loops to advance.
        for (int top = r.top; top < r.top + r.height; top += maxHeight) {
            for (int left = r.left; left < r.left + r.width; left += maxWidth) {
                // Width 7 from column 2, cut at 3, starts pieces at 2, 5 and 8, the last 2 + 7 - 8
                // = 1 wide.
                pieces.push_back({left, top, std::min(maxWidth, r.left + r.width - left),
                                  std::min(maxHeight, r.top + r.height - top)});
            }
        }
    }
    return pieces;
}

}  // namespace zcurve::terminal
