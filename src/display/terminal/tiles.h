// Which parts of the screen a frame rewrites: from a mask of the cells that
// changed, a few rectangles that cover them all. Pure code.
#pragma once

#include <vector>

#include "fit.h"

namespace zcurve::terminal {

// The runs of marked cells side by side in one row of `width` cells
// (marked[0..width)), left to right, as {left, top = row, width, height = 1}.
// A run never crosses an unmarked cell: for cells of blocks that saved
// nothing over zcurve's frames, and an image that crosses one costs more
// than two images.
std::vector<Area> markedRuns(const std::vector<bool>& marked, int width, int row);

// Rectangles that together cover every marked cell of a width × height mask
// (row by row) and no other: the runs of each row, with a run joined to the
// rectangle above when it spans the same columns.
std::vector<Area> coverMarked(const std::vector<bool>& marked, int width, int height);

// The rectangles cut into pieces of at most maxWidth × maxHeight, left to
// right and top to bottom within each.
std::vector<Area> cutLarger(const std::vector<Area>& rectangles, int maxWidth, int maxHeight);

}  // namespace zcurve::terminal
