// Where the user asked the picture to be shown.
#pragma once

namespace zcurve::screen {

enum class DisplayMode {
    automatic,  // a window where an X server is named, else the terminal when the console is one, else memory
    window,     // a window or nothing: failing, a line on standard error
    terminal,   // the picture on the terminal or nothing: failing, a line on standard error
    none,       // memory only; no display program is ever started
};

}  // namespace zcurve::screen
