// The graphics surface: a 640 × 480 screen of colour indices with its
// palette, and the operations the plot draws with. Pure code: what shows the
// screen is a screen::Display. Lines and points are clipped when drawn and
// written into the screen's bytes when someone looks at them: a display that
// takes frames, or a reader of pixels(). A picture that nobody sees touches
// none of the screen's memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "protocol/picture.h"
#include "screen/display.h"

namespace zcurve {

inline constexpr std::int16_t kGraphicsMode = 18;  // 640 × 480, 16 colours
inline constexpr std::int16_t kStartupMode = -1;   // the mode in force at start

// The 16 colours on the 0..63 scale of each channel.
struct Rgb6 {
    std::uint8_t red, green, blue;
};
extern const std::array<Rgb6, 16> kPalette6;
// The palette on the 0..255 scale: v becomes round(v × 255 / 63).
protocol::Palette palette8();

class GraphicsSurface {
public:
    static constexpr int kWidth = protocol::kWidth;
    static constexpr int kHeight = protocol::kHeight;

    // Takes the start-up record: the start-up mode is in force, the screen black.
    explicit GraphicsSurface(screen::Display& display);
    GraphicsSurface(const GraphicsSurface&) = delete;
    GraphicsSurface& operator=(const GraphicsSurface&) = delete;

    // 18: the graphics mode, when the display can show it: black screen,
    // state reset. -1: the start-up mode back, the screen cleared. Any other
    // mode changes nothing.
    void switchScreenMode(std::int16_t mode);
    // The graphics mode will be asked for soon: the display may get ready
    // for it, showing nothing yet, and a screen that is to be shown gets
    // its memory.
    void prepareGraphics();
    // Corners in either order; the clip rectangle is the viewport limited to
    // the screen, edges included. A window in force is rescaled.
    void placeViewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
    // World corners in either order; zero width or height is refused and
    // leaves no window in force. invert 0: world y grows downward.
    void mapWorldWindow(std::int16_t invert, double wx1, double wy1, double wx2, double wy2);
    // Indices outside 0..15 become 15.
    void chooseColour(std::int16_t index);
    void movePen(double wx, double wy);
    // A clipped line from the current position; the end becomes the position.
    void drawPenLine(double wx, double wy);
    // One pixel, when it lies in the clip rectangle.
    void plotWorldPoint(double wx, double wy);
    // Shows the screen as drawn so far (the plot calls it after each frame).
    void present();

    // While no graphics mode is in force every operation but
    // switchScreenMode draws nothing and changes nothing.
    bool graphicsInForce() const { return graphics_; }
    std::uint8_t pixel(int x, int y) const { return pixels()[static_cast<std::size_t>(y * kWidth + x)]; }
    // The screen as drawn so far, row by row.
    const std::uint8_t* pixels() const {
        if (pendingCount_ != 0 || !pixels_) rasterize();
        return pixels_.get();
    }
    std::uint8_t colour() const { return colour_; }
    // The current position in view coordinates.
    std::int16_t positionX() const { return positionX_; }
    std::int16_t positionY() const { return positionY_; }

private:
    struct Point {
        std::int32_t x, y;
    };
    // World to view: round half to even of the scaled offsets.
    Point toView(double wx, double wy) const;
    Point toPhysical(Point view) const { return {view.x + originX_, view.y + originY_}; }
    bool insideClip(Point p) const {
        return p.x >= clipLeft_ && p.x <= clipRight_ && p.y >= clipTop_ && p.y <= clipBottom_;
    }
    bool clipLine(Point& a, Point& b) const;
    void rescaleWindow();
    // A clipped line (a point: both ends the same) in the current colour,
    // its ends on the screen, to be written with the strokes before it.
    void stroke(Point a, Point b);
    // Writes the strokes drawn since the last time into the screen's bytes.
    void rasterize() const;
    void clear();

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    struct Stroke {
        std::int16_t x1, y1, x2, y2;
        std::uint8_t colour;
    };
    // Room for a whole run of the plot (60 lines and 30 points); a fuller
    // list is written out to make room.
    static constexpr int kStrokeRoom = 128;
    // One stroke's pixels, in its colour.
    static void writeStroke(std::uint8_t* screen, const Stroke& stroke);

    screen::Display& display_;
    // Zeroed memory from calloc, taken when first written or read: pages
    // that are never drawn on are never touched, and a screen still blank
    // needs no clearing. A clear takes fresh memory, so pixels() is valid
    // until the next mode switch. Writing out strokes changes nothing that
    // anyone has seen yet, so a reader may do it.
    mutable std::unique_ptr<std::uint8_t[], Free> pixels_;
    mutable bool blank_ = true;
    mutable std::array<Stroke, kStrokeRoom> pending_;
    mutable int pendingCount_ = 0;
    bool graphics_ = false;

    std::uint8_t colour_ = 15;
    std::int16_t originX_ = 0;
    std::int16_t originY_ = 0;
    std::int16_t clipLeft_ = 0;
    std::int16_t clipTop_ = 0;
    std::int16_t clipRight_ = kWidth - 1;
    std::int16_t clipBottom_ = kHeight - 1;

    bool windowInForce_ = false;
    bool invert_ = false;
    double wx1_ = 0, wy1_ = 0, wx2_ = 0, wy2_ = 0;
    double sx_ = 1, sy_ = 1;

    std::int16_t positionX_ = 0;
    std::int16_t positionY_ = 0;
};

}  // namespace zcurve
