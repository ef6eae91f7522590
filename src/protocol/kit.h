// The kit that both sides of the display protocol share, so that each
// display program's own code is its drawing and its events alone: the
// grid of indices that pixels messages fill, the area that changed
// between two screens, where the picture stands in a display's room, the
// one refusal of another protocol version, and the cleaning of any text
// either side puts on a terminal for the other. The conversation itself is
// protocol/conversation.h.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/display_protocol.h"
#include "protocol/picture.h"

namespace zcurve::protocol {

// The picture's colour indices as pixels messages leave them: kWidth ×
// kHeight indices, row by row, black at first. Its memory comes zeroed from calloc, so that a page
// is touched only when a pixel on it is written or read: a display program
// that starts ahead of the picture does not spend its start on 300 KiB of
// zeros. Throws std::bad_alloc when there is no memory for it.
class PixelGrid {
public:
    PixelGrid();

    // Copies the rectangle of a checked pixels message in; returns it.
    Area apply(const Message& pixels);
    const std::uint8_t* data() const { return indices_.get(); }
    std::uint8_t* data() { return indices_.get(); }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> indices_;
};

// The smallest area that holds every pixel in which the screens before and
// now (kWidth × kHeight indices each) differ; empty when they are the same.
Area changedArea(const std::uint8_t* before, const std::uint8_t* now);

// The picture (width × height pixels) in a room of roomWidth × roomHeight
// pixels: at the largest whole scale at which it fits, at least 1, centred
// (the odd pixel to the right and below; in a room smaller than the picture
// it reaches past the room's edges, still centred). Every display program
// places the picture so; tests/placement_cases.txt holds the cases.
struct WholePlacement {
    int scale = 1;
    Area picture;  // in the room's pixels
};
WholePlacement placeWhole(int roomWidth, int roomHeight, int width = kWidth, int height = kHeight);

// The reason a display program gives, in a failed message, for a hello of
// a version other than kVersion.
std::string versionRefusal(std::uint16_t asked, std::string_view program);

// text fit for a line on a terminal: every byte other than printable ASCII
// (a control, an escape, a C1 byte, any byte of UTF-8 beyond ASCII) shows
// as '?', so that no control sequence reaches the terminal; at most the
// first `most` bytes of it, so that a long text leaves a line its words.
std::string printable(std::string_view text, std::size_t most = std::string_view::npos);

}  // namespace zcurve::protocol
