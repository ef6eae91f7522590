// Where the picture stands on a terminal, and how it is brought to the
// resolution a cell grid can show. Pure code: the program's host files ask
// the terminal its size, the painters draw what these functions decide.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/picture.h"

namespace zcurve::terminal {

// The terminal's size as the kernel keeps it for its descriptor: text cells,
// and the pixels of its window when the terminal tells them (0 otherwise).
struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// A rectangle of pixels or of cells: left column, top row, width, height.
using protocol::Area;

// The picture shown by a pixel protocol: each picture pixel a scale × scale
// block, the whole centred in the text area with its top-left corner on a
// cell's corner.
struct PixelPlacement {
    int scale = 1;
    int cellWidth = 0;   // pixels of one cell; 0 when the terminal does not say
    int cellHeight = 0;
    Area picture;        // in screen pixels, from the text area's top-left pixel
};

// The picture placed in the text area as protocol::placeWhole places it, its
// top-left corner then moved to the corner of its cell. A terminal that does
// not tell its pixels gets scale 1 at the top-left.
PixelPlacement placePixels(const TerminalSize& size, int width, int height);

// The picture shown in cells: the largest rectangle of cells that keeps the
// picture's proportions, centred, and the grid of sub-cells (subColumns ×
// subRows to a cell) that the picture is reduced to. Cells are taken twice as
// tall as wide when the terminal does not tell its pixels.
struct BlockPlacement {
    Area cells;
    int gridWidth = 0;
    int gridHeight = 0;
};
BlockPlacement placeBlocks(const TerminalSize& size, int width, int height, int subColumns, int subRows);

// The picture (width × height colour indices, row by row) at toWidth ×
// toHeight. Each new pixel covers a rectangle of the picture's pixels, the
// ones it overlaps even in part; where that rectangle holds any drawn pixel
// (an index other than the background 0) it takes the drawn index that occurs
// most often there (the lowest of equals), otherwise the background. So a line
// one pixel wide survives any reduction, and an enlargement by a whole factor
// repeats each pixel exactly.
std::vector<std::uint8_t> reduce(const std::uint8_t* picture, int width, int height, int toWidth, int toHeight);

}  // namespace zcurve::terminal
