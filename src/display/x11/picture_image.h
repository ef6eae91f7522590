// The picture as the X server's image: where it sits in the window, how a
// palette colour is laid out as one pixel of the server's image, and the
// image bytes of any part of the scaled picture. Nothing here talks to the
// server, so that the pixel arithmetic can be tested on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/display_protocol.h"
#include "protocol/picture.h"

namespace zcurve::x11 {

using protocol::Area;
using protocol::intersect;
using protocol::unite;

// The room a window manager's frame takes around a window at most, as the
// common managers draw it: a border on each side, a title bar and a bottom
// edge. The window's size is not known to the manager's frame until it is
// mapped, so this much is kept free beforehand.
inline constexpr int kFrameWidth = 16;
inline constexpr int kFrameHeight = 64;

// The scale of the window's first size on a screen area of width × height:
// the largest whole one at which the picture fits (protocol::placeWhole),
// and under a window manager (managed) that of the area less its frame, so
// that the manager keeps the size asked for whole.
int windowScale(int width, int height, bool managed);

// Where the picture goes in a window of width × height: as
// protocol::placeWhole places it.
struct Placement {
    int scale = 1;
    Area picture;  // in window coordinates

    // The window pixels that show the picture pixels of part (picture coordinates).
    Area windowArea(Area part) const;
    // The picture pixels that show in part of the window (window
    // coordinates), each one that shows there at least in part.
    Area pictureArea(Area part) const;
};
Placement place(int width, int height);

// How the server lays out one pixel of a ZPixmap image of the window's depth.
struct PixelFormat {
    int bitsPerPixel = 32;  // 24 or 32
    int scanlinePad = 32;   // each row is padded to a multiple of this many bits
    bool mostSignificantFirst = false;
    std::uint32_t redMask = 0xFF0000;
    std::uint32_t greenMask = 0x00FF00;
    std::uint32_t blueMask = 0x0000FF;
};

// The bytes of one image row of width pixels, padding included.
std::size_t rowBytes(const PixelFormat& format, int width);

// The 16 palette colours as the server's pixels: size bytes each, in the
// server's byte order, each channel scaled to its mask's width.
struct Colours {
    std::array<std::array<std::uint8_t, 4>, 16> bytes{};
    int size = 4;
    std::array<std::uint32_t, 16> values{};  // the same pixels as numbers, for a fill's foreground
};
Colours coloursOf(const PixelFormat& format, const protocol::Palette& palette);

// Writes the window pixels of area (window coordinates, inside
// placement.picture) to out as area.height rows of rowBytes(area.width)
// bytes: each window pixel takes the colour of the picture pixel it shows,
// from indices (640 × 480, row by row, each 0..15).
void renderArea(const PixelFormat& format, const Colours& colours, const std::uint8_t* indices,
                const Placement& placement, Area area, std::uint8_t* out);

// A rectangle of picture pixels (picture coordinates) that all take index.
struct Fill {
    Area area;
    std::uint8_t index;
};

// The pixels of changed (picture coordinates) where indices differ from
// shown (both 640 × 480; a null shown is a picture all of index 0), as
// rectangles of one index each, none overlapping another: the runs of one
// index in a row, each merged with the same run in the row above. The picture draws lines, so a frame's changes
// are a few such rectangles; false, with fills unfinished, when more than
// limit are needed.
bool changedFills(const std::uint8_t* shown, const std::uint8_t* indices, Area changed, std::size_t limit,
                  std::vector<Fill>& fills);

}  // namespace zcurve::x11
