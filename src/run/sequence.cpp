#include "run/sequence.h"

#include "plot/plot.h"
#include "run/sampling.h"

namespace zcurve {

void runSequence(ProgramState& state, Console& console, GraphicsSurface& surface, PlotObserver* observer) {
    console.readColourIndices(state);
    sampleCurve(state);
    console.writeReport(state.RE.data(), state.RE.size());
    console.pauseDialogue();
    console.writeReport(state.IM.data(), state.IM.size());
    console.pauseDialogue();
    const double extremes[] = {state.REMIN, state.IMMIN, state.REMAX, state.IMMAX};
    console.writeReport(extremes, 4);
    console.pauseDialogue();
    drawPlot(state, surface);
    if (observer != nullptr) observer->plotDrawn(surface);
    console.closingWait();
    restoreScreenMode(surface);
    console.stopProgram();
}

}  // namespace zcurve
