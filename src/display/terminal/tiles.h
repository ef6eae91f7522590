// Which parts of the screen a frame rewrites: from a mask of the cells that
// changed, a few rectangles that cover them all. Pure code.
#pragma once

#include <vector>

#include "fit.h"

namespace zcurve::terminal {

// The runs of marked cells in one row of `width` cells (marked[0..width)),
// left to right, as {left, top = row, width, height = 1}. Two marked cells
// stay in one run while fewer than `gap` unmarked cells lie between them: a
// few unchanged cells cost less written again than a new start.
std::vector<Area> markedRuns(const std::vector<bool>& marked, int width, int row, int gap);

// Rectangles that together cover every marked cell of a width × height mask
// (row by row) and no row without one: the runs of each row, with a run
// joined to the rectangle above when it spans the same columns.
std::vector<Area> coverMarked(const std::vector<bool>& marked, int width, int height, int gap);

// The rectangles cut into pieces of at most maxWidth × maxHeight, left to
// right and top to bottom within each.
std::vector<Area> cutLarger(const std::vector<Area>& rectangles, int maxWidth, int maxHeight);

}  // namespace zcurve::terminal
