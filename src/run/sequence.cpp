#include "run/sequence.h"

#include "plot/plot.h"
#include "sampling/sampling.h"

namespace zcurve {

void runSequence(ProgramState& state, ConsoleOutput& output, ConsoleInput& input, GraphicsSurface& surface,
                 PlotObserver* observer) {
    input.readColourIndices(state);
    sampleCurve(state);
    output.writeReport(state.RE.data(), state.RE.size());
    input.pauseDialogue();
    output.writeReport(state.IM.data(), state.IM.size());
    input.pauseDialogue();
    const double extremes[] = {state.REMIN, state.IMMIN, state.REMAX, state.IMMAX};
    output.writeReport(extremes, 4);
    // The picture follows the last pause: a display program that is slow to
    // start starts while the pause waits.
    surface.prepareGraphics();
    input.pauseDialogue();
    drawPlot(state, surface);
    if (observer != nullptr) observer->plotDrawn(surface);
    input.closingWait();
    restoreScreenMode(surface);
    output.stopProgram();
}

}  // namespace zcurve
