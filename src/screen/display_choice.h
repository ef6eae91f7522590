// Which display program shows the picture: decided once, at the first switch
// to graphics, from the user's choice and what the host offers. The choice
// itself is pure, the host's facts passed in, so that every path can be
// shown by a table; hostFacts() reads them from the host.
#pragma once

#include "platform/display_host.h"
#include "screen/display_mode.h"

namespace zcurve::screen {

enum class DisplayProgram {
    none,      // the picture stays in memory
    window,    // zcurve-window, the X11 window (zcurve-window.exe on Windows)
    terminal,  // zcurve-terminal, the picture drawn on the terminal
};

struct DisplayChoice {
    DisplayProgram program = DisplayProgram::none;
    // The user asked for a display that cannot be had, or whose program may
    // fail: why it fails is told in one line on standard error. False: any
    // failure falls back to memory without a word.
    bool tellFailure = false;
    // With program none and tellFailure: why no program is started.
    const char* refusal = nullptr;
};

// automatic: the window when an X server is named; else the terminal when
// standard input and standard output both are a terminal and TERM is set and
// not "dumb"; else none, silently. window: the window when an X server is
// named, else a refusal (Wayland alone: only X11 windows are shown, through
// XWayland). terminal: the terminal when standard output is one and TERM
// is set and not "dumb", else a refusal. none: none.
// On the Windows desktop: automatic and window give the window when the
// process has a desktop, else none (silently for automatic); terminal is
// always refused, and the POSIX facts play no part.
DisplayChoice chooseDisplay(DisplayMode mode, const platform::HostFacts& facts);

}  // namespace zcurve::screen
