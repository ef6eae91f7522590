/*
 * Turns a picture of palette indices into what an X server can draw: bytes of a scaled image, or a
 * short list of one-colour rectangles. A Placement carries the scale and origin by which areas are
 * mapped between window and picture, and by which rendering finds the index under a window pixel.
 * Colours are worked out once per palette, so rendering only copies ready-made pixel bytes. They
 * must come from the same PixelFormat that rendering is given, as one sets the pixel size and the
 * other the row length. The functions keep no state between calls.
 */
#include "display/x11/picture_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "protocol/kit.h"

namespace zcurve::x11 {

namespace {

using protocol::kHeight;
using protocol::kWidth;

// An 8-bit channel value scaled to the bits of mask and put in its place.
std::uint32_t channel(std::uint8_t value, std::uint32_t mask) {
    // An empty mask would give a shift of 32, which is undefined for a 32-bit value.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t top = std::uint64_t{mask >> shift};
    // Adding 127 rounds to the nearest step: 85 under mask 0x07E0 has shift 5 and top 63, so (5355
    // + 127) / 255 = 21, moved up 5 bits. The product is 64 bits wide so that a wide mask cannot
    // overflow it.
    return static_cast<std::uint32_t>((value * top + 127) / 255) << shift;
}

// One row of the picture's columns from the window column left on, count
// pixels wide, each pixel Size bytes: picture column by picture column, each
// repeated scale times.
template <int Size>
void renderRow(const Colours& colours, const std::uint8_t* row, const Placement& placement, int left, int count,
               std::uint8_t* out) {
    const int scale = placement.scale;
    const int offset = left - placement.picture.left;
    int column = offset / scale;
    // The first column may be cut by the left edge: at scale 3 with offset 1, column 0 has 2
    // repeats left, and later columns get all 3.
    int repeat = scale - offset % scale;
    while (count > 0) {
        const int n = std::min(repeat, count);
        const std::uint8_t* pixel = colours.bytes[row[column]].data();
        for (int i = 0; i < n; ++i, out += Size) std::memcpy(out, pixel, Size);
        count -= n;
        ++column;
        repeat = scale;
    }
}

}  // namespace

int windowScale(int width, int height, bool managed) {
    return managed ? protocol::placeWhole(width - kFrameWidth, height - kFrameHeight).scale
                   : protocol::placeWhole(width, height).scale;
}

Area Placement::windowArea(Area part) const {
    return {picture.left + part.left * scale, picture.top + part.top * scale, part.width * scale, part.height * scale};
}

Area Placement::pictureArea(Area part) const {
    // Clipping first keeps the differences below from going negative, where integer division would
    // round towards zero instead of down.
    const Area shown = intersect(part, picture);
    if (shown.empty()) return {};
    const int left = (shown.left - picture.left) / scale;
    const int top = (shown.top - picture.top) / scale;
    // The far edges round up so that a partly covered pixel counts: at scale 2, window columns 7
    // to 10 of a picture starting at 0 give left 7 / 2 = 3 and right (11 + 1) / 2 = 6.
    const int right = (shown.right() - picture.left + scale - 1) / scale;
    const int bottom = (shown.bottom() - picture.top + scale - 1) / scale;
    return {left, top, right - left, bottom - top};
}

Placement place(int width, int height) {
    const protocol::WholePlacement placed = protocol::placeWhole(width, height);
    return {placed.scale, placed.picture};
}

std::size_t rowBytes(const PixelFormat& format, int width) {
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(format.bitsPerPixel);
    const std::size_t pad = static_cast<std::size_t>(format.scanlinePad);
    // Rounds up to whole pad units: 3 pixels of 24 bits with pad 32 are 72 bits, (72 + 31) / 32 =
    // 3 units, 12 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

Colours coloursOf(const PixelFormat& format, const protocol::Palette& palette) {
    Colours colours;
    colours.size = format.bitsPerPixel / 8;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint32_t pixel = channel(palette[i].red, format.redMask) |
                                    channel(palette[i].green, format.greenMask) |
                                    channel(palette[i].blue, format.blueMask);
        colours.values[i] = pixel;
        for (int b = 0; b < colours.size; ++b) {
            // For 3 bytes, most significant first, the shifts run 16, 8, 0; otherwise 0, 8, 16.
            const int shift = 8 * (format.mostSignificantFirst ? colours.size - 1 - b : b);
            colours.bytes[i][static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(pixel >> shift);
        }
    }
    return colours;
}

void renderArea(const PixelFormat& format, const Colours& colours, const std::uint8_t* indices,
                const Placement& placement, Area area, std::uint8_t* out) {
    const std::size_t stride = rowBytes(format, area.width);
    // No real row is -1, so the first row is always rendered and the copy below never reaches
    // before out.
    int previous = -1;
    for (int y = area.top; y < area.bottom(); ++y, out += stride) {
        const int row = (y - placement.picture.top) / placement.scale;
        // The rows of one picture row are alike: copy the first.
        if (row == previous) {
            std::memcpy(out, out - stride, stride);
            continue;
        }
        previous = row;
        const std::uint8_t* source = indices + static_cast<std::size_t>(row) * kWidth;
        if (colours.size == 4) {
            renderRow<4>(colours, source, placement, area.left, area.width, out);
        } else {
            renderRow<3>(colours, source, placement, area.left, area.width, out);
        }
    }
}

bool changedFills(const std::uint8_t* shown, const std::uint8_t* indices, Area changed, std::size_t limit,
                  std::vector<Fill>& fills) {
    static constexpr std::array<std::uint8_t, kWidth> kBlankRow{};
    fills.clear();
    // The fills that reach down to the row above, left to right: a run of
    // this row continues one of them when it has the same columns and index.
    std::vector<std::size_t> above;
    // Positions in fills rather than pointers, as push_back may move the elements.
    std::vector<std::size_t> reaching;
    for (int y = changed.top; y < changed.bottom(); ++y) {
        const std::uint8_t* was = shown != nullptr ? shown + static_cast<std::size_t>(y) * kWidth : kBlankRow.data();
        const std::uint8_t* now = indices + static_cast<std::size_t>(y) * kWidth;
        // Runs and the entries of above both go left to right, so next never has to step back
        // within a row.
        std::size_t next = 0;  // the first fill of above that may still continue
        reaching.clear();
        for (int x = changed.left; x < changed.right();) {
            if (was[x] == now[x]) {
                ++x;
                continue;
            }
            const std::uint8_t index = now[x];
            const int left = x;
            while (x < changed.right() && was[x] != now[x] && now[x] == index) ++x;
            while (next < above.size() && fills[above[next]].area.left < left) ++next;
            if (next < above.size()) {
                Fill& fill = fills[above[next]];
                if (fill.area.left == left && fill.area.width == x - left && fill.index == index) {
                    ++fill.area.height;
                    reaching.push_back(above[next++]);
                    continue;
                }
            }
            // Checked only when a new fill is needed: runs that merge still pass at the limit, and
            // an unchanged area succeeds even with a limit of 0.
            if (fills.size() == limit) return false;
            reaching.push_back(fills.size());
            fills.push_back({{left, y, x - left, 1}, index});
        }
        // A row without changes leaves above empty, so no fill grows across a gap.
        above.swap(reaching);
    }
    return true;
}

}  // namespace zcurve::x11
