// Where the user asked the picture to be shown.
#pragma once

namespace zcurve::platform {

enum class DisplayMode {
    automatic,  // a window where a display server is reachable, else memory
    window,     // a window or nothing: failing, a line on standard error
    terminal,   // the picture on the terminal or nothing: failing, a line on standard error
    none,       // memory only; no display program is ever started
};

}  // namespace zcurve::platform
