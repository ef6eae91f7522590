// What a frame writes on the terminal. A painter turns the picture into the
// bytes that show it and keeps a record of what the screen shows, so that a
// frame writes only the cells that changed. Two painters, one for each way a
// terminal shows pictures: cells of Unicode blocks in the terminal's colours,
// which libchafa picks, and pixels through a pixel protocol, kitty's and
// iTerm2's images encoded by libchafa and sixel images by sixel.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "detect.h"
#include "fit.h"
#include "protocol/display_protocol.h"

namespace zcurve::terminal {

class Painter {
public:
    virtual ~Painter() = default;

    // Appends to out the bytes that clear a screen of this size to the
    // picture's background (palette entry 0) and leave the cursor at the start
    // of the last row, where the user's typing echoes; the record becomes an
    // all-background picture.
    virtual void start(const TerminalSize& size, std::string& out) = 0;
    // As start, on a screen that a resize has just given this size, with the
    // closing line's echo kept: it stood on the last row of a screen of
    // rowsBefore rows, with the cursor after it, and it is moved to the new
    // last row with the cursor still after it; the rest is cleared.
    virtual void restart(const TerminalSize& size, int rowsBefore, std::string& out) = 0;
    // Appends the bytes that bring the screen from the record to picture
    // (kWidth × kHeight colour indices 0..15, row by row), nothing when the
    // two look alike; the record becomes picture. The cursor, and the text
    // colours with it, are left where they were: after the echo of what the
    // user has typed so far.
    virtual void paint(const std::uint8_t* picture, std::string& out) = 0;
    // Appends the bytes that undo what a pixel protocol keeps (kitty's
    // images), for a painter that takes the screen over from this one.
    virtual void handOver(std::string& out) = 0;
    // Appends the bytes that undo what start did apart from the screen
    // switch: the terminal's own colours, and what a pixel protocol keeps.
    virtual void finish(std::string& out) = 0;
};

// The painter for the detected terminal of this size, with palette as the
// picture's colours; `detected.info` must outlive it. A pixel protocol paints
// where the whole picture fits the text area at scale 1 at least, and sixel
// also where the terminal does not tell its pixels (at scale 1 from the
// top-left corner; kitty and iTerm2 fit an image to cells of a size they
// must be told). Elsewhere the picture is painted in blocks, whole.
std::unique_ptr<Painter> makePainter(const Detected& detected, const protocol::Palette& palette,
                                     const TerminalSize& size);

}  // namespace zcurve::terminal
