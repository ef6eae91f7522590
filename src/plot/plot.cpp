#include "plot/plot.h"

namespace zcurve {

namespace {

constexpr std::int16_t kFrames = 30;
constexpr std::int16_t kStep = 2;
constexpr std::int16_t kTenthFrameColour = 4;  // red

}  // namespace

void drawPlot(ProgramState& s, GraphicsSurface& surface) {
    surface.switchScreenMode(kGraphicsMode);
    s.IVX1 = 0;
    s.IVY1 = 0;
    s.IVX2 = 200;
    s.IVY2 = 200;
    for (s.I = 1; s.I <= kFrames; ++s.I) {
        s.IVX1 += kStep;
        s.IVY1 += kStep;
        s.IVX2 += kStep;
        s.IVY2 += kStep;
        surface.placeViewport(s.IVX1, s.IVY1, s.IVX2, s.IVY2);
        surface.mapWorldWindow(0, s.REMIN, s.IMMIN, s.REMAX, s.IMMAX);
        // The colour operation takes the low 16 bits of the colour index.
        surface.chooseColour(static_cast<std::int16_t>(s.ICOLF));
        if (s.I % 10 == 0) surface.chooseColour(kTenthFrameColour);
        surface.movePen(s.REMAX, s.IMMIN);
        surface.drawPenLine(s.REMAX, s.IMMAX);
        surface.drawPenLine(s.REMIN, s.IMMAX);
        surface.chooseColour(static_cast<std::int16_t>(s.ICOLP));
        surface.plotWorldPoint(s.RE(s.I), s.IM(s.I));
        surface.present();  // each frame is shown as soon as it is drawn
    }
}

void restoreScreenMode(GraphicsSurface& surface) { surface.switchScreenMode(kStartupMode); }

}  // namespace zcurve
