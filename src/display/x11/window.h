// The picture's window on an X server, through xcb alone: it opens the
// window, draws the picture into it at the scale that fits, keeps it drawn
// through exposures and resizes, and reports what the user and the server
// did to it.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/x11/keyboard.h"
#include "display/x11/picture_image.h"
#include "protocol/display_protocol.h"
#include "protocol/failure.h"
#include "protocol/kit.h"

namespace zcurve::x11 {

class Window {
public:
    // What the server's events ask the conversation to say or do.
    enum class Happening {
        mapped,  // the window is on the screen, black
        enter,   // Return or keypad Enter pressed
        escape,  // Escape pressed
        closed,  // the window manager asked to close it, or another client destroyed it
        lost,    // the connection to the server is gone
    };

    // Connects to the X server that DISPLAY names and creates the window,
    // titled "zcurve", black, sized to the picture at the largest whole scale
    // that fits the screen (under a window manager: its work area less the
    // room of a frame) and centred there, no smaller than the picture, with
    // its process id; not yet mapped. Null, and one line for the user in
    // failure, when there is no server to reach or its screen is not
    // TrueColor of 24 or 32 bits a pixel.
    static std::unique_ptr<Window> open(Failure& failure);
    // The colours of the indices of every show from now on.
    void setPalette(const protocol::Palette& palette);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The connection's descriptor, readable when events or replies arrive.
    int fd() const;
    // The refresh period of the screen the window is on, from RandR where
    // the server has it; else that of 60 Hz.
    std::chrono::nanoseconds refreshPeriod() const { return refreshPeriod_; }

    // Asks for the window to be shown; mapped is reported once it is.
    void map();

    // Shows the picture indices (640 × 480, row by row): the part changed
    // (picture coordinates) is drawn, the first time whatever differs from
    // the black window, and the server has drawn it when this returns.
    // False when the connection is lost.
    bool show(const std::uint8_t* indices, Area changed);

    // Takes every event that has arrived, redraws what they uncovered and
    // appends to happenings what the conversation must hear. Afterwards no
    // event waits unread inside xcb, so waiting on fd() misses none.
    void takeEvents(std::vector<Happening>& happenings);

    // Destroys the window, if it is still there, and waits until the server
    // has done so.
    void destroy();

private:
    Window() = default;
    void handle(const xcb_generic_event_t* event, std::vector<Happening>& happenings);
    void readKeyboard();
    // From the monitor under (centreX, centreY), the window's middle.
    void findRefreshPeriod(int centreX, int centreY);
    // Draws the picture pixels of the window in area (window coordinates).
    void draw(Area area);
    // Draws fills_, in the window's scale and place.
    void fill();
    // What exposures and resizes left to draw.
    void redraw();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;  // 0 once destroyed
    std::uint32_t root_ = 0;
    std::uint32_t gc_ = 0;
    std::uint8_t depth_ = 0;
    std::uint32_t blackPixel_ = 0;  // the window's background
    bool zeroIsBackground_ = false;  // palette index 0 is the background's colour
    std::uint32_t protocolsAtom_ = 0;
    std::uint32_t deleteAtom_ = 0;
    PixelFormat format_;
    Colours colours_;
    Keyboard keyboard_;
    int width_ = 0;  // the window's size
    int height_ = 0;
    Placement placement_;
    bool mapped_ = false;
    bool shownAny_ = false;  // until the first show the window stays black
    Area exposed_;           // uncovered since the last redraw
    bool resized_ = false;   // the whole window wants drawing
    std::size_t stripBytes_ = 0;
    std::vector<std::uint8_t> strip_;
    protocol::PixelGrid shown_;  // what the window shows, where it is the picture
    // Rectangles of one colour a show fills: as many as a request of
    // moderate size carries, beyond which the image is put instead.
    static constexpr std::size_t kFillLimit = 512;
    std::vector<Fill> fills_;
    std::chrono::nanoseconds refreshPeriod_{1'000'000'000 / 60};
};

}  // namespace zcurve::x11
