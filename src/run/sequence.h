// The run sequence: every stage once, in its fixed order, from the first
// console read to the stop.
#pragma once

#include "console/input.h"
#include "console/output.h"
#include "plot/surface.h"
#include "state/state.h"

namespace zcurve {

// Told when the 30 frames are drawn, before the closing wait reads its line.
class PlotObserver {
public:
    virtual ~PlotObserver() = default;
    virtual void plotDrawn(const GraphicsSurface& surface) = 0;
};

// Runs the program on state (zero at start) through the console and the
// surface. Ends the process through the stop or the fatal error report.
[[noreturn]] void runSequence(ProgramState& state, ConsoleOutput& output, ConsoleInput& input,
                              GraphicsSurface& surface, PlotObserver* observer = nullptr);

}  // namespace zcurve
