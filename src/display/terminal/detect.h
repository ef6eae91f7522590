// How the terminal can show the picture, decided from the environment alone
// as libchafa decides it: never by a query, whose answer would arrive on the
// terminal's input among the lines the user types.
#pragma once

#include <chafa.h>

#include <optional>
#include <string>

namespace zcurve::terminal {

enum class Mode {
    // pixel protocols: the picture pixel for pixel
    sixel,
    kitty,
    iterm2,
    // cells of Unicode blocks in the terminal's colours
    truecolour,
    indexed256,
    indexed16,
    indexed8,
};

bool isPixelMode(Mode mode);

// What the terminal was found to be.
struct Detected {
    Mode mode = Mode::truecolour;
    // The colours of text (and of clearing the screen) on this terminal: the
    // block mode named, or else the best one it has.
    Mode textMode = Mode::truecolour;
    ChafaTermInfo* info = nullptr;  // owned by the caller: chafa_term_info_unref
};

// The environment variable that names the mode outright, for a terminal whose
// graphics the environment cannot tell (xterm shows sixels only when started
// as a VT340): one of sixel, kitty, iterm2, truecolor, 256, 16, 8. Any other
// value is not taken.
inline constexpr const char* kModeVariable = "ZCURVE_TERMINAL_GRAPHICS";

// The terminal of environment (a null-terminated array of NAME=value, as
// environ). Without TERM, with an empty one or "dumb", or with one that
// libchafa knows no colours for, there is no terminal to draw on: nothing,
// and the reason in `refusal`.
std::optional<Detected> detect(char** environment, std::string& refusal);

}  // namespace zcurve::terminal
