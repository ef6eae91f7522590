/*
 * Decides where the picture goes and forwards the display calls there. The first open() picks
 * either the picture in memory or a window object made by a module loaded with dlopen, and active_
 * points at the choice until close() clears it. The window and the module outlive close(), so a
 * later open() decides again but reuses them. While active_ is null, present() does nothing and
 * the queries return false.
 */
#include "platform/chosen_display.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window_module.h"

namespace zcurve::platform {

namespace {

// A variable set to nothing counts as unset, so DISPLAY="" does not make a display server
// reachable.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The window module beside the executable (a build tree), else in its
// installed place relative to the executable.
void* loadModule(char* why, std::size_t whySize) {
    char self[PATH_MAX];
    // readlink() adds no terminator, so one byte is kept free for it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::snprintf(why, whySize, "the program's own path is unknown");
        return nullptr;
    }
    self[length] = '\0';
    char* slash = std::strrchr(self, '/');
    if (slash != nullptr) *slash = '\0';
    char path[PATH_MAX + 64];
    for (const char* directory : {".", ZCURVE_MODULE_DIRECTORY}) {
        std::snprintf(path, sizeof path, "%s/%s/%s", self, directory, kWindowModuleName);
        // Only a module that cannot be read moves the search to the next directory; one that is
        // there but fails to load ends it, with dlerror()'s reason in why.
        if (::access(path, R_OK) != 0) continue;
        if (void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL)) return module;
        std::snprintf(why, whySize, "%s", ::dlerror());
        return nullptr;
    }
    std::snprintf(why, whySize, "%s was not found beside %s", kWindowModuleName, self);
    return nullptr;
}

}  // namespace

ChosenDisplay::~ChosenDisplay() {
    // Goes before the delete, because active_ may point to window_.
    close();
    delete window_;
    // The module stays loaded: SDL's libraries may keep threads and handlers of their own.
}

Display* ChosenDisplay::openWindow(char* why, std::size_t whySize) {
    if (module_ == nullptr) module_ = loadModule(why, whySize);
    if (module_ == nullptr) return nullptr;
    const auto openWindow = reinterpret_cast<OpenWindowFunction>(::dlsym(module_, kOpenWindowSymbol));
    if (openWindow == nullptr) {
        std::snprintf(why, whySize, "%s", ::dlerror());
        return nullptr;
    }
    // The user's choice of driver first; else whichever display server is named.
    if (isSet("SDL_VIDEODRIVER")) return openWindow(nullptr, why, whySize);
    Display* window = nullptr;
    // With both variables set, x11 is tried first and wayland only if that gives no window. With
    // neither, only DisplayMode::window still asks, naming no driver.
    if (isSet("DISPLAY")) window = openWindow("x11", why, whySize);
    if (window == nullptr && isSet("WAYLAND_DISPLAY")) window = openWindow("wayland", why, whySize);
    if (window == nullptr && mode_ == DisplayMode::window && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        window = openWindow(nullptr, why, whySize);
    }
    return window;
}

bool ChosenDisplay::open() {
    if (active_ != nullptr) return active_->open();
    const bool reachable = isSet("SDL_VIDEODRIVER") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    if (mode_ == DisplayMode::none || (mode_ == DisplayMode::automatic && !reachable)) {
        active_ = &memory_;
        return active_->open();
    }
    char why[256] = "no display server is reachable";
    if (window_ == nullptr) window_ = openWindow(why, sizeof why);
    if (window_ != nullptr) {
        active_ = window_;
        return active_->open();
    }
    if (mode_ == DisplayMode::automatic) {
        active_ = &memory_;  // silently, as with no display at all
        return active_->open();
    }
    std::fprintf(stderr, "zcurve: no window could be opened: %s\n", why);
    // active_ stays null here, so the next open() tries again from the start.
    return false;
}

void ChosenDisplay::present(const std::uint8_t* pixels, const Palette& palette) {
    if (active_ != nullptr) active_->present(pixels, palette);
}

void ChosenDisplay::close() {
    if (active_ != nullptr) active_->close();
    active_ = nullptr;
}

bool ChosenDisplay::showing() const { return active_ != nullptr && active_->showing(); }

bool ChosenDisplay::serviceEvents() { return active_ != nullptr && active_->serviceEvents(); }

bool ChosenDisplay::readBack(std::uint8_t* rgb) {
    // A window kept from before does not count while it is closed or memory is active.
    if (module_ == nullptr || window_ == nullptr || active_ != window_) return false;
    const auto readBack = reinterpret_cast<ReadBackFunction>(::dlsym(module_, kReadBackSymbol));
    return readBack != nullptr && readBack(window_, rgb);
}

}  // namespace zcurve::platform
