#include "plot/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zcurve {

const std::array<Rgb6, 16> kPalette6 = {{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63},  {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

protocol::Palette palette8() {
    auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); };
    protocol::Palette palette;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {scale(kPalette6[i].red), scale(kPalette6[i].green), scale(kPalette6[i].blue)};
    }
    return palette;
}

namespace {

// A view coordinate from a scaled world offset: to nearest, halves to even;
// values beyond 16 bits are held at the nearest 16-bit value.
std::int32_t roundToPixel(double value) {
    if (std::isnan(value)) return INT16_MIN;
    const double rounded = std::nearbyint(value);  // the default rounding: ties to even
    return static_cast<std::int32_t>(std::clamp(rounded, double{INT16_MIN}, double{INT16_MAX}));
}

std::int16_t to16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp(value, std::int32_t{INT16_MIN}, std::int32_t{INT16_MAX}));
}

}  // namespace

GraphicsSurface::GraphicsSurface(screen::Display& display) : display_(display) {}

void GraphicsSurface::clear() {
    pendingCount_ = 0;
    if (blank_) return;
    // Fresh zeroed memory in place of the drawn screen: quicker than writing
    // zeros over it, and it touches no page.
    std::uint8_t* fresh = static_cast<std::uint8_t*>(std::calloc(kWidth * kHeight, 1));
    if (fresh != nullptr) {
        pixels_.reset(fresh);
    } else {
        std::fill_n(pixels_.get(), kWidth * kHeight, std::uint8_t{0});
    }
    blank_ = true;
}

void GraphicsSurface::prepareGraphics() {
    display_.prepare();
    if (!display_.takesFrames()) return;
    // Every frame shown is read whole. The blank screen's pages are made
    // now, while the pause waits, not by the first frame's drawing and
    // reading after the reply: some 75 page faults, a tenth of a
    // millisecond before the first picture.
    rasterize();
    if (!blank_) return;
    constexpr std::size_t kPage = 4096;  // the smallest page of the hosts
    volatile std::uint8_t* screen = pixels_.get();
    for (std::size_t at = 0; at < kWidth * kHeight; at += kPage) screen[at] = 0;
}

void GraphicsSurface::switchScreenMode(std::int16_t mode) {
    if (mode == kGraphicsMode) {
        if (!display_.open()) return;  // cannot be shown: nothing changes
        clear();
        graphics_ = true;
        colour_ = 15;
        originX_ = 0;
        originY_ = 0;
        clipLeft_ = 0;
        clipTop_ = 0;
        clipRight_ = kWidth - 1;
        clipBottom_ = kHeight - 1;
        windowInForce_ = false;
        positionX_ = static_cast<std::int16_t>(clipLeft_ + (clipRight_ - clipLeft_ + 1) / 2);
        positionY_ = static_cast<std::int16_t>(clipTop_ + (clipBottom_ - clipTop_ + 1) / 2);
    } else if (mode == kStartupMode) {
        display_.close();
        clear();
        graphics_ = false;
        windowInForce_ = false;
    }
}

void GraphicsSurface::placeViewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!graphics_) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    originX_ = x1;
    originY_ = y1;
    clipLeft_ = std::max<std::int16_t>(x1, 0);
    clipTop_ = std::max<std::int16_t>(y1, 0);
    clipRight_ = std::min<std::int16_t>(x2, kWidth - 1);
    clipBottom_ = std::min<std::int16_t>(y2, kHeight - 1);
    if (windowInForce_) rescaleWindow();
}

void GraphicsSurface::rescaleWindow() {
    sx_ = (clipRight_ - clipLeft_) / (wx2_ - wx1_);
    sy_ = (clipBottom_ - clipTop_) / (wy2_ - wy1_);
}

void GraphicsSurface::mapWorldWindow(std::int16_t invert, double wx1, double wy1, double wx2, double wy2) {
    if (!graphics_) return;
    if (wx1 == wx2 || wy1 == wy2) {
        windowInForce_ = false;
        return;
    }
    if (wx1 > wx2) std::swap(wx1, wx2);
    if (wy1 > wy2) std::swap(wy1, wy2);
    invert_ = invert != 0;
    wx1_ = wx1;
    wy1_ = wy1;
    wx2_ = wx2;
    wy2_ = wy2;
    rescaleWindow();
    windowInForce_ = true;
}

GraphicsSurface::Point GraphicsSurface::toView(double wx, double wy) const {
    if (!windowInForce_) return {roundToPixel(wx), roundToPixel(wy)};  // world = view
    const std::int32_t vx = roundToPixel((wx - wx1_) * sx_);
    const std::int32_t vy = invert_ ? -roundToPixel((wy - wy2_) * sy_) : roundToPixel((wy - wy1_) * sy_);
    return {vx, vy};
}

void GraphicsSurface::chooseColour(std::int16_t index) {
    if (!graphics_) return;
    colour_ = (index < 0 || index > 15) ? 15 : static_cast<std::uint8_t>(index);
}

void GraphicsSurface::movePen(double wx, double wy) {
    if (!graphics_) return;
    const Point view = toView(wx, wy);
    positionX_ = to16(view.x);
    positionY_ = to16(view.y);
}

// Outcode clipping against the clip rectangle, edges included. A cut point
// is put on the edge it crosses, its other coordinate rounded to the nearest
// pixel. False when nothing of the line is left.
bool GraphicsSurface::clipLine(Point& a, Point& b) const {
    enum : unsigned { left = 1, right = 2, top = 4, bottom = 8 };
    auto code = [&](Point p) {
        unsigned c = 0;
        if (p.x < clipLeft_) c |= left;
        if (p.x > clipRight_) c |= right;
        if (p.y < clipTop_) c |= top;
        if (p.y > clipBottom_) c |= bottom;
        return c;
    };
    unsigned ca = code(a);
    unsigned cb = code(b);
    // Each cut puts a point on an edge for good, so four cuts an end suffice.
    for (int cuts = 0; cuts < 8; ++cuts) {
        if ((ca | cb) == 0) return true;
        if ((ca & cb) != 0) return false;
        const unsigned out = ca != 0 ? ca : cb;
        Point& p = ca != 0 ? a : b;
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        Point cut = p;
        if (out & top) {
            cut = {a.x + static_cast<std::int32_t>(std::lround(dx * (clipTop_ - a.y) / dy)), clipTop_};
        } else if (out & bottom) {
            cut = {a.x + static_cast<std::int32_t>(std::lround(dx * (clipBottom_ - a.y) / dy)), clipBottom_};
        } else if (out & left) {
            cut = {clipLeft_, a.y + static_cast<std::int32_t>(std::lround(dy * (clipLeft_ - a.x) / dx))};
        } else {
            cut = {clipRight_, a.y + static_cast<std::int32_t>(std::lround(dy * (clipRight_ - a.x) / dx))};
        }
        p = cut;
        (ca != 0 ? ca : cb) = code(cut);
    }
    return false;
}

void GraphicsSurface::drawPenLine(double wx, double wy) {
    if (!graphics_) return;
    const Point end = toView(wx, wy);
    Point a = toPhysical({positionX_, positionY_});
    Point b = toPhysical(end);
    positionX_ = to16(end.x);
    positionY_ = to16(end.y);
    if (clipRight_ < clipLeft_ || clipBottom_ < clipTop_ || !clipLine(a, b)) return;
    stroke(a, b);
}

void GraphicsSurface::stroke(Point a, Point b) {
    if (pendingCount_ == kStrokeRoom) rasterize();
    pending_[static_cast<std::size_t>(pendingCount_++)] = {
        static_cast<std::int16_t>(a.x), static_cast<std::int16_t>(a.y), static_cast<std::int16_t>(b.x),
        static_cast<std::int16_t>(b.y), colour_};
}

void GraphicsSurface::rasterize() const {
    if (!pixels_) {
        pixels_.reset(static_cast<std::uint8_t*>(std::calloc(kWidth * kHeight, 1)));
        if (!pixels_) std::abort();  // 300 KiB: without them there is no picture to show
    }
    if (pendingCount_ != 0) blank_ = false;
    for (int i = 0; i < pendingCount_; ++i) writeStroke(pixels_.get(), pending_[static_cast<std::size_t>(i)]);
    pendingCount_ = 0;
}

void GraphicsSurface::writeStroke(std::uint8_t* screen, const Stroke& stroke) {
    const Point a{stroke.x1, stroke.y1};
    const Point b{stroke.x2, stroke.y2};
    // The ends lie on the screen. The colour is held in a local: a store
    // through the screen's bytes could otherwise change it for the
    // compiler, which would read it again for every pixel.
    const std::uint8_t colour = stroke.colour;
    if (a.y == b.y) {
        const std::int32_t left = std::min(a.x, b.x);
        std::memset(screen + a.y * kWidth + left, colour, static_cast<std::size_t>(std::max(a.x, b.x) - left + 1));
    } else if (a.x == b.x) {
        // Four rows a step: the frame's right edge is the longest run of
        // single bytes the picture writes.
        std::int32_t offset = std::min(a.y, b.y) * kWidth + a.x;
        std::int32_t rows = std::abs(b.y - a.y) + 1;
        for (; rows >= 4; rows -= 4, offset += 4 * kWidth) {
            screen[offset] = colour;
            screen[offset + kWidth] = colour;
            screen[offset + 2 * kWidth] = colour;
            screen[offset + 3 * kWidth] = colour;
        }
        for (; rows > 0; --rows, offset += kWidth) screen[offset] = colour;
    } else {
        // Integer Bresenham: one pixel per step along the longer axis.
        const std::int32_t dx = std::abs(b.x - a.x);
        const std::int32_t dy = -std::abs(b.y - a.y);
        const std::int32_t stepX = a.x < b.x ? 1 : -1;
        const std::int32_t stepY = a.y < b.y ? kWidth : -kWidth;
        std::uint8_t* at = screen + a.y * kWidth + a.x;
        std::uint8_t* const last = screen + b.y * kWidth + b.x;
        std::int32_t error = dx + dy;
        for (;;) {
            *at = colour;
            if (at == last) break;
            const std::int32_t twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                at += stepX;
            }
            if (twice <= dx) {
                error += dx;
                at += stepY;
            }
        }
    }
}

void GraphicsSurface::plotWorldPoint(double wx, double wy) {
    if (!graphics_) return;
    const Point p = toPhysical(toView(wx, wy));
    if (insideClip(p)) stroke(p, p);
}

void GraphicsSurface::present() {
    if (graphics_ && display_.takesFrames()) display_.present(pixels());
}

}  // namespace zcurve
