// The picture's window on an X server (window.h), in order:
//   the names and numbers of the window's requests: the whole picture, the
//     strip budget of an image request, the events the window hears;
//   the helpers: a name from the environment made printable, why a
//     connection failed, the visual's pixel format, an atom, a round trip,
//     a window's property, and the room a new window is to fit;
//   Window::open: the connection, the screen's format, the window sized,
//     placed, titled and hinted, not yet mapped;
//   the palette, the descriptor, and the refresh period from RandR;
//   map and show: the first picture where it differs from the black window,
//     then each frame's change, as fills of one colour or as image strips;
//   takeEvents, destroy and handle: exposures, resizes, keys, the window
//     closed and the connection lost, as happenings for the conversation;
//   the keyboard's mapping, the image strips drawn, and what exposures and
//     resizes left to draw.
#include "display/x11/window.h"

#include <unistd.h>
#include <xcb/randr.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "display/x11/refresh_period.h"

namespace zcurve::x11 {

namespace {

using protocol::kHeight;
using protocol::kWidth;

constexpr Area kWholePicture{0, 0, kWidth, kHeight};

// An image request's bytes at most: the picture goes to the server in strips
// of this size (or of the server's limit, if that is smaller), so that the
// program holds one strip rather than the whole scaled picture.
constexpr std::size_t kStripBudget = 256 * 1024;
// A put-image request's own fields, with the longer length of a big request.
constexpr std::size_t kPutImageHeader = 28;

constexpr std::uint32_t kEventMask =
    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS;

// A name from the environment as it may appear in a reason: printable ASCII
// only, so that it cannot put control sequences on zcurve's terminal, and
// short enough to leave the reason its words.
std::string printable(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0' && out.size() < 64; ++p) {
        out.push_back(*p >= 0x20 && *p < 0x7F ? *p : '?');
    }
    return out;
}

// Why xcb_connect failed, in the user's terms.
std::string connectFailure(int error, const std::string& name) {
    switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "cannot connect to the X server: \"" + name + "\" is not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "cannot connect to the X server " + name + ": it has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "cannot connect to the X server " + name + ": out of memory";
    default:
        return "cannot connect to the X server " + name;
    }
}

const char* visualClassName(std::uint8_t visualClass) {
    switch (visualClass) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
        return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
        return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
        return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
        return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
        return "TrueColor";
    case XCB_VISUAL_CLASS_DIRECT_COLOR:
        return "DirectColor";
    default:
        return "unknown";
    }
}

// The image layout of the screen's own visual, which the window takes; false
// and a reason when it is not a TrueColor visual of 24 or 32 bits a pixel.
bool formatOf(const xcb_setup_t* setup, const xcb_screen_t* screen, PixelFormat& format, std::uint8_t& depth,
              Failure& failure) {
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0 && visual == nullptr; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                depth = d.data->depth;
                break;
            }
        }
    }
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (visual != nullptr && f.data->depth == depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            scanlinePad = f.data->scanline_pad;
        }
    }
    // Depth 24, 30 or 32 (8 or 10 bits a channel) all lay a pixel out in 24 or 32 bits.
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || depth < 24 ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || scanlinePad < 8) {
        failure.reason = "the X server's screen is " + std::to_string(visual == nullptr ? 0 : depth) + "-bit " +
              (visual == nullptr ? "unknown" : visualClassName(visual->_class)) +
              "; the window needs TrueColor of 24 or 32 bits a pixel";
        return false;
    }
    format.bitsPerPixel = bitsPerPixel;
    format.scanlinePad = scanlinePad;
    format.mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    format.redMask = visual->red_mask;
    format.greenMask = visual->green_mask;
    format.blueMask = visual->blue_mask;
    return true;
}

// The atom of name, or 0 when the server does not answer.
std::uint32_t atomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// Waits until the server has handled every request sent so far; false when
// the connection is lost.
bool roundTrip(xcb_connection_t* connection) {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(reply);
    return reply != nullptr;
}

// Up to count 32-bit values of window's property atom of type; none when
// it is not there.
std::vector<std::uint32_t> valuesOf(xcb_connection_t* connection, std::uint32_t window, std::uint32_t atom,
                                    std::uint32_t type, std::uint32_t count) {
    std::vector<std::uint32_t> values;
    if (atom == 0) return values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, type, 0, count), nullptr);
    if (reply != nullptr && reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// The part of the screen a new window is to fit, and whether a window
// manager frames it.
struct Room {
    int x = 0, y = 0, width = 0, height = 0;
    bool managed = false;
};

// A manager that follows the window manager hints says so on the root
// window and on a window of its own that names itself (a manager that has
// gone leaves the first behind); its work area of the current desktop is
// the screen less its panels.
Room roomOn(xcb_connection_t* connection, const xcb_screen_t* screen, std::uint32_t checkAtom,
            std::uint32_t workAreaAtom, std::uint32_t desktopAtom) {
    Room room{0, 0, screen->width_in_pixels, screen->height_in_pixels, false};
    const std::vector<std::uint32_t> check = valuesOf(connection, screen->root, checkAtom, XCB_ATOM_WINDOW, 1);
    if (check.size() != 1) return room;
    const std::vector<std::uint32_t> self = valuesOf(connection, check[0], checkAtom, XCB_ATOM_WINDOW, 1);
    room.managed = self.size() == 1 && self[0] == check[0];
    if (!room.managed) return room;
    const std::vector<std::uint32_t> desktop = valuesOf(connection, screen->root, desktopAtom, XCB_ATOM_CARDINAL, 1);
    const std::uint32_t current = desktop.size() == 1 && desktop[0] < 64 ? desktop[0] : 0;
    const std::vector<std::uint32_t> areas =
        valuesOf(connection, screen->root, workAreaAtom, XCB_ATOM_CARDINAL, 4 * (current + 1));
    if (areas.size() == 4 * (current + 1)) {
        const std::uint32_t* area = areas.data() + 4 * current;
        // An area that does not lie on the screen is a manager's mistake: the screen is used.
        const auto width = static_cast<std::uint32_t>(room.width);
        const auto height = static_cast<std::uint32_t>(room.height);
        if (area[2] > 0 && area[3] > 0 && area[0] + area[2] <= width && area[1] + area[3] <= height) {
            room = {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                    static_cast<int>(area[3]), true};
        }
    }
    return room;
}

}  // namespace

std::unique_ptr<Window> Window::open(Failure& failure) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        failure.reason = "cannot connect to the X server: DISPLAY is not set";
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name, &screenNumber);
    if (const int error = xcb_connection_has_error(connection)) {
        failure.reason = connectFailure(error, printable(name));
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<Window> window(new Window);
    window->connection_ = connection;

    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        failure.reason = connectFailure(XCB_CONN_CLOSED_INVALID_SCREEN, printable(name));
        return nullptr;
    }
    const xcb_screen_t* screen = screens.data;
    if (!formatOf(setup, screen, window->format_, window->depth_, failure)) return nullptr;
    window->root_ = screen->root;

    // Everything the window needs to know from the server is asked at once,
    // and the answers are taken after the requests that do not wait for them.
    const char* const atomNames[] = {"WM_PROTOCOLS",   "WM_DELETE_WINDOW",         "_NET_WM_NAME",
                                     "UTF8_STRING",    "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA",
                                     "_NET_CURRENT_DESKTOP", "_NET_WM_PID"};
    constexpr std::size_t kAtoms = sizeof atomNames / sizeof atomNames[0];
    xcb_intern_atom_cookie_t atoms[kAtoms];
    for (std::size_t i = 0; i < kAtoms; ++i) {
        atoms[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(atomNames[i])), atomNames[i]);
    }
    const xcb_get_keyboard_mapping_cookie_t keyboard = xcb_get_keyboard_mapping(
        connection, setup->min_keycode, static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1));
    xcb_prefetch_extension_data(connection, &xcb_randr_id);
    xcb_prefetch_maximum_request_length(connection);

    std::uint32_t known[kAtoms];
    for (std::size_t i = 0; i < kAtoms; ++i) known[i] = atomOf(connection, atoms[i]);

    // A window manager's frame would shrink a window that fills the room to
    // a size of a smaller scale, and the picture with it.
    const Room room = roomOn(connection, screen, known[4], known[5], known[6]);
    const int scale = windowScale(room.width, room.height, room.managed);
    window->width_ = kWidth * scale;
    window->height_ = kHeight * scale;
    window->placement_ = place(window->width_, window->height_);
    const int x = room.x + std::max(0, (room.width - window->width_) / 2);
    const int y = room.y + std::max(0, (room.height - window->height_) / 2);
    window->window_ = xcb_generate_id(connection);
    window->blackPixel_ = screen->black_pixel;
    const std::uint32_t values[] = {screen->black_pixel, screen->black_pixel, kEventMask};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window->window_, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(window->width_),
                      static_cast<std::uint16_t>(window->height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
    window->gc_ = xcb_generate_id(connection);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, window->gc_, window->window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    const auto property = [&](std::uint32_t atom, std::uint32_t type, std::uint8_t format, std::size_t count,
                              const void* data) {
        if (atom == 0 || type == 0) return;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window->window_, atom, type, format,
                            static_cast<std::uint32_t>(count), data);
    };
    static constexpr char kTitle[] = "zcurve";
    static constexpr char kClass[] = "zcurve\0zcurve";  // instance and class, each ending in a zero byte
    property(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kTitle - 1, kTitle);
    property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    // The position and size are the program's own choice (PPosition,
    // PSize); the window is never smaller than the picture (PMinSize).
    std::uint32_t sizeHints[18] = {4 | 8 | 16,
                                   static_cast<std::uint32_t>(x),
                                   static_cast<std::uint32_t>(y),
                                   static_cast<std::uint32_t>(window->width_),
                                   static_cast<std::uint32_t>(window->height_),
                                   kWidth,
                                   kHeight};
    property(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
    // The window takes the keyboard focus (InputHint) and starts in the normal state (StateHint).
    const std::uint32_t wmHints[9] = {1 | 2, 1, 1};
    property(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);

    window->protocolsAtom_ = known[0];
    window->deleteAtom_ = known[1];
    property(window->protocolsAtom_, window->deleteAtom_ != 0 ? XCB_ATOM_ATOM : 0, 32, 1, &window->deleteAtom_);
    property(known[2], known[3], 8, sizeof kTitle - 1, kTitle);
    // The process and the machine it runs on, so that the manager can tell
    // whose window this is and end a program that does not answer.
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    property(known[7], XCB_ATOM_CARDINAL, 32, 1, &pid);
    char host[HOST_NAME_MAX + 1] = "";
    if (::gethostname(host, sizeof host) == 0) {
        host[HOST_NAME_MAX] = '\0';
        property(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, std::strlen(host), host);
    }

    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(connection, keyboard, nullptr);
    if (mapping != nullptr) {
        window->keyboard_.setMapping(setup->min_keycode, mapping->keysyms_per_keycode,
                                     xcb_get_keyboard_mapping_keysyms(mapping),
                                     xcb_get_keyboard_mapping_keysyms_length(mapping));
        std::free(mapping);
    }
    const std::size_t maximum = std::size_t{xcb_get_maximum_request_length(connection)} * 4;
    window->stripBytes_ = std::min(kStripBudget, maximum) - kPutImageHeader;
    window->findRefreshPeriod(x + window->width_ / 2, y + window->height_ / 2);
    if (xcb_connection_has_error(connection)) {
        failure.reason = "the X server " + printable(name) + " closed the connection";
        return nullptr;
    }
    return window;
}

void Window::setPalette(const protocol::Palette& palette) {
    colours_ = coloursOf(format_, palette);
    zeroIsBackground_ = colours_.values[0] == blackPixel_;
}

Window::~Window() { xcb_disconnect(connection_); }

int Window::fd() const { return xcb_get_file_descriptor(connection_); }

void Window::findRefreshPeriod(int centreX, int centreY) {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (randr == nullptr || !randr->present) return;
    // Version 1.3's current resources: the configuration as it is, without
    // the probe of the outputs that a full query may take long over.
    const auto versionCookie = xcb_randr_query_version(connection_, 1, 3);
    const auto resourcesCookie = xcb_randr_get_screen_resources_current(connection_, root_);
    xcb_randr_query_version_reply_t* version = xcb_randr_query_version_reply(connection_, versionCookie, nullptr);
    const bool current = version != nullptr && (version->major_version > 1 || version->minor_version >= 3);
    std::free(version);
    xcb_randr_get_screen_resources_current_reply_t* resources =
        xcb_randr_get_screen_resources_current_reply(connection_, resourcesCookie, nullptr);
    if (!current || resources == nullptr) {
        std::free(resources);
        return;
    }
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources);
    std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
    for (int i = 0; i < crtcCount; ++i) {
        cookies.push_back(xcb_randr_get_crtc_info(connection_, crtcs[i], resources->config_timestamp));
    }
    // The mode of the monitor under the window's middle, else of the first one lit.
    std::vector<protocol::Area> lit;
    std::vector<xcb_randr_mode_t> litModes;
    for (const auto& cookie : cookies) {
        xcb_randr_get_crtc_info_reply_t* crtc = xcb_randr_get_crtc_info_reply(connection_, cookie, nullptr);
        if (crtc != nullptr && crtc->mode != 0) {
            lit.push_back({crtc->x, crtc->y, crtc->width, crtc->height});
            litModes.push_back(crtc->mode);
        }
        std::free(crtc);
    }
    const int pacing = pacingMonitor(lit, centreX, centreY);
    const xcb_randr_mode_t chosen = pacing < 0 ? 0 : litModes[static_cast<std::size_t>(pacing)];
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources);
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources);
    for (int i = 0; i < modeCount; ++i) {
        if (chosen == 0 || modes[i].id != chosen) continue;
        if (const auto period = refreshPeriodOf(modes[i].dot_clock, modes[i].htotal, modes[i].vtotal,
                                                (modes[i].mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0,
                                                (modes[i].mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0)) {
            refreshPeriod_ = *period;
        }
        break;
    }
    std::free(resources);
}

void Window::map() {
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

bool Window::show(const std::uint8_t* indices, Area changed) {
    if (!shownAny_) {
        shownAny_ = true;
        // Until now the window shows its background, black. Where index 0
        // is that black, the window shows what shown_ (all index 0) says, and
        // only what differs from it is drawn below.
        if (!zeroIsBackground_) {
            // The window does not show what shown_ says: all of it is drawn.
            std::memcpy(shown_.data(), indices, protocol::kScreenSize);
            draw(intersect(placement_.windowArea(kWholePicture), {0, 0, width_, height_}));
            return roundTrip(connection_);
        }
    }
    changed = intersect(changed, kWholePicture);
    // A frame adds a few lines: filled as rectangles, they take a few dozen
    // bytes to the server where their image takes up to the whole area's.
    const bool filled = changedFills(shown_.data(), indices, changed, kFillLimit, fills_);
    for (int row = changed.top; row < changed.bottom(); ++row) {
        const std::size_t at = static_cast<std::size_t>(row * kWidth + changed.left);
        std::memcpy(shown_.data() + at, indices + at, static_cast<std::size_t>(changed.width));
    }
    if (filled) {
        fill();
    } else {
        draw(intersect(placement_.windowArea(changed), {0, 0, width_, height_}));
    }
    return roundTrip(connection_);
}

void Window::fill() {
    if (window_ == 0) return;
    const Area window{0, 0, width_, height_};
    std::vector<xcb_rectangle_t> rectangles;
    for (std::uint8_t index = 0; index < 16; ++index) {
        rectangles.clear();
        for (const Fill& fill : fills_) {
            if (fill.index != index) continue;
            const Area area = intersect(placement_.windowArea(fill.area), window);
            if (area.empty()) continue;
            rectangles.push_back({static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top),
                                  static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height)});
        }
        if (rectangles.empty()) continue;
        const std::uint32_t foreground = colours_.values[index];
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &foreground);
        xcb_poly_fill_rectangle(connection_, window_, gc_, static_cast<std::uint32_t>(rectangles.size()),
                                rectangles.data());
    }
}

void Window::takeEvents(std::vector<Happening>& happenings) {
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event, happenings);
            std::free(event);
        }
        if (xcb_connection_has_error(connection_)) {
            happenings.push_back(Happening::lost);
            return;
        }
        if (exposed_.empty() && !resized_) return;
        // Drawing may make xcb read from the server while it writes: take
        // what that read before returning.
        redraw();
        xcb_flush(connection_);
    }
}

void Window::destroy() {
    if (window_ == 0) return;
    xcb_destroy_window(connection_, window_);
    window_ = 0;
    roundTrip(connection_);
}

void Window::handle(const xcb_generic_event_t* event, std::vector<Happening>& happenings) {
    // The top bit marks an event another client sent; it means the same.
    switch (event->response_type & 0x7F) {
    case XCB_EXPOSE: {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (expose->window == window_) {
            exposed_ = unite(exposed_, {expose->x, expose->y, expose->width, expose->height});
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (configure->window == window_ && (configure->width != width_ || configure->height != height_)) {
            width_ = configure->width;
            height_ = configure->height;
            placement_ = place(width_, height_);
            resized_ = true;
        }
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (map->window == window_ && !mapped_) {
            mapped_ = true;
            happenings.push_back(Happening::mapped);
        }
        break;
    }
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (const auto key = keyboard_.keyFor(press->detail, press->state)) {
            happenings.push_back(*key == protocol::Key::enter ? Happening::enter : Happening::escape);
        }
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->window == window_ && protocolsAtom_ != 0 && message->type == protocolsAtom_ &&
            message->format == 32 && message->data.data32[0] == deleteAtom_) {
            happenings.push_back(Happening::closed);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (destroyed->window == window_ && window_ != 0) {
            window_ = 0;
            happenings.push_back(Happening::closed);
        }
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD) readKeyboard();
        break;
    }
    default:
        // Errors among them: a request about a window already gone, say. They
        // change nothing that the program relies on.
        break;
    }
}

void Window::readKeyboard() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                 static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    if (mapping == nullptr) return;
    keyboard_.setMapping(setup->min_keycode, mapping->keysyms_per_keycode, xcb_get_keyboard_mapping_keysyms(mapping),
                         xcb_get_keyboard_mapping_keysyms_length(mapping));
    std::free(mapping);
}

void Window::draw(Area area) {
    if (area.empty() || window_ == 0) return;
    // Most frames are filled: the strip's memory is taken when first needed.
    if (strip_.empty()) strip_.resize(stripBytes_);
    // A strip is as many whole rows as fit; a row longer than a strip (a
    // window wider than the budget allows) goes in pieces of columns.
    int columns = area.width;
    while (columns > 1 && rowBytes(format_, columns) > stripBytes_) columns /= 2;
    for (int x = area.left; x < area.right(); x += columns) {
        const int width = std::min(columns, area.right() - x);
        const std::size_t stride = rowBytes(format_, width);
        const int rows = std::max(1, static_cast<int>(stripBytes_ / stride));
        for (int y = area.top; y < area.bottom(); y += rows) {
            const int height = std::min(rows, area.bottom() - y);
            const Area strip{x, y, width, height};
            renderArea(format_, colours_, shown_.data(), placement_, strip, strip_.data());
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 0, depth_,
                          static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)), strip_.data());
        }
    }
}

void Window::redraw() {
    const Area window{0, 0, width_, height_};
    if (shownAny_ && window_ != 0) {
        const Area picture = intersect(placement_.picture, window);
        // A resize leaves black around the picture without help: the window
        // forgets its contents (its bit gravity is Forget) and the server
        // paints the background over all of it. An exposure, too, comes
        // painted with the background.
        const Area area = resized_ ? picture : intersect(exposed_, picture);
        // Where the background is index 0's colour, only the other pixels
        // are drawn: a few fills where the image would be megabytes.
        if (zeroIsBackground_ &&
            changedFills(nullptr, shown_.data(), placement_.pictureArea(area), kFillLimit, fills_)) {
            fill();
        } else {
            draw(area);
        }
    }
    exposed_ = {};
    resized_ = false;
}

}  // namespace zcurve::x11
