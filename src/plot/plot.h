// The plot: 30 frames, each a 201 × 201 viewport two pixels further down and
// right than the one before, with the right and bottom edges of the samples'
// window and one sample point.
#pragma once

#include "plot/surface.h"
#include "state/state.h"

namespace zcurve {

// Switches to graphics and draws the 30 frames from RE, IM and the extremes
// in ICOLF (red in every tenth frame) and ICOLP; sets IVX1..IVY2 and I (31
// afterwards). The picture stays on the screen.
void drawPlot(ProgramState& state, GraphicsSurface& surface);

// Gives the screen back in its start-up mode.
void restoreScreenMode(GraphicsSurface& surface);

}  // namespace zcurve
