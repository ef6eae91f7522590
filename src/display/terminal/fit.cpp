#include "fit.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "protocol/kit.h"

namespace zcurve::terminal {

namespace {

// numerator / denominator to the nearest whole number, halves up; both positive.
long roundedQuotient(long numerator, long denominator) { return (2 * numerator + denominator) / (2 * denominator); }

}  // namespace

PixelPlacement placePixels(const TerminalSize& size, int width, int height) {
    PixelPlacement placement;
    if (size.columns <= 0 || size.rows <= 0 || size.pixelWidth < size.columns || size.pixelHeight < size.rows) {
        placement.picture = {0, 0, width, height};
        return placement;
    }
    // The window may be wider than its cells (a border inside it): the text
    // area is whole cells.
    placement.cellWidth = size.pixelWidth / size.columns;
    placement.cellHeight = size.pixelHeight / size.rows;
    const int areaWidth = placement.cellWidth * size.columns;
    const int areaHeight = placement.cellHeight * size.rows;
    const protocol::WholePlacement placed = protocol::placeWhole(areaWidth, areaHeight, width, height);
    placement.scale = placed.scale;
    // Images start on a cell's corner, and never above or left of the text
    // area: the centred corner moved up and left to the cell it lies in.
    const int left = std::max(0, placed.picture.left) / placement.cellWidth * placement.cellWidth;
    const int top = std::max(0, placed.picture.top) / placement.cellHeight * placement.cellHeight;
    placement.picture = {left, top, placed.picture.width, placed.picture.height};
    return placement;
}

BlockPlacement placeBlocks(const TerminalSize& size, int width, int height, int subColumns, int subRows) {
    const int columns = std::max(1, size.columns);
    const int rows = std::max(1, size.rows);
    const bool pixelsKnown = size.pixelWidth >= columns && size.pixelHeight >= rows;
    const long cellWidth = pixelsKnown ? size.pixelWidth / columns : 1;
    const long cellHeight = pixelsKnown ? size.pixelHeight / rows : 2;
    // The picture's proportions in cells: cellsWide × cellWidth against
    // cellsHigh × cellHeight as width against height.
    long cellsWide = columns;
    long cellsHigh = rows;
    // Compares the two fits without dividing. For 640 × 480 on 80 × 24 cells of 1 × 2, 80 × 480 =
    // 38400 exceeds 48 × 640 = 30720, so the height decides and the width is 30720 / 480 = 64
    // cells.
    if (columns * cellWidth * height <= rows * cellHeight * width) {
        cellsHigh = roundedQuotient(columns * cellWidth * height, cellHeight * width);
    } else {
        cellsWide = roundedQuotient(rows * cellHeight * width, cellWidth * height);
    }
    // A very flat or narrow picture can round to 0 cells; one is kept.
    cellsWide = std::clamp(cellsWide, 1L, static_cast<long>(columns));
    cellsHigh = std::clamp(cellsHigh, 1L, static_cast<long>(rows));
    BlockPlacement placement;
    placement.cells = {static_cast<int>((columns - cellsWide) / 2), static_cast<int>((rows - cellsHigh) / 2),
                       static_cast<int>(cellsWide), static_cast<int>(cellsHigh)};
    placement.gridWidth = placement.cells.width * subColumns;
    placement.gridHeight = placement.cells.height * subRows;
    return placement;
}

std::vector<std::uint8_t> reduce(const std::uint8_t* picture, int width, int height, int toWidth, int toHeight) {
    std::vector<std::uint8_t> reduced(static_cast<std::size_t>(toWidth) * static_cast<std::size_t>(toHeight), 0);
    for (int y = 0; y < toHeight; ++y) {
        const int top = static_cast<int>(static_cast<long>(y) * height / toHeight);
        const int bottom = static_cast<int>((static_cast<long>(y + 1) * height + toHeight - 1) / toHeight);
        for (int x = 0; x < toWidth; ++x) {
            // The start rounds down and the end up, so no rectangle is empty and neighbours may
            // share pixels. From 10 to 4, column 1 starts at 10 / 4 = 2 and ends before (20 + 3) /
            // 4 = 5.
            const int left = static_cast<int>(static_cast<long>(x) * width / toWidth);
            const int right = static_cast<int>((static_cast<long>(x + 1) * width + toWidth - 1) / toWidth);
            std::array<int, 16> counts{};
            for (int row = top; row < bottom; ++row) {
                const std::uint8_t* line = picture + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
                // Indices are 0..15 (the protocol's reader checks them); the
                // mask keeps the counts safe all the same.
                for (int column = left; column < right; ++column) ++counts[line[column] & 15];
            }
            std::uint8_t chosen = 0;
            for (std::uint8_t index = 1; index < 16; ++index) {
                // A chosen value of 0 means nothing drawn so far, so the background's count is
                // never weighed. The strict comparison keeps the lower of equals.
                if (counts[index] > 0 && (chosen == 0 || counts[index] > counts[chosen])) chosen = index;
            }
            reduced[static_cast<std::size_t>(y) * static_cast<std::size_t>(toWidth) + static_cast<std::size_t>(x)] =
                chosen;
        }
    }
    return reduced;
}

}  // namespace zcurve::terminal
