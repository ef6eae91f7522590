// How the terminal can show the picture, decided from the environment as
// libchafa decides it, and where the environment finds no pixel protocol,
// from the terminal's answer to the device attributes query
// (device_attributes.h).
#pragma once

#include <chafa.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/failure.h"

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
    // cells in the terminal's two shades, normal and reverse video
    monochrome,
};

bool isPixelMode(Mode mode);

// What the terminal was found to be.
struct Detected {
    Mode mode = Mode::truecolour;
    // The colours of text (and of clearing the screen) on this terminal: the
    // block mode named, or else the best one it has.
    Mode textMode = Mode::truecolour;
    // The locale's characters include the block elements (it is UTF-8):
    // otherwise a cell of blocks is an ASCII character of about their shape.
    bool blocks = true;
    // The bytes that show a foreground of eight colours in its bright form
    // (terminfo's bold attribute, as xterm and GNU screen show it); empty
    // where the terminal's entry has none.
    std::string bright;
    // The mode the environment named (kModeVariable), if it named one.
    std::optional<Mode> named;
    // What the environment asked for that was not taken, or what the
    // terminal's answer says against it, one line; empty when nothing was.
    std::string notice;
    ChafaTermInfo* info = nullptr;  // owned by the caller: chafa_term_info_unref
};

// The environment variable that names the mode outright, for a terminal whose
// graphics the environment cannot tell (xterm shows sixels only when started
// as a VT340): one of sixel, kitty, iterm2, truecolor (or truecolour), 256,
// 16, 8, in any case. Any other value is not taken, and said in `notice`.
inline constexpr const char* kModeVariable = "ZCURVE_TERMINAL_GRAPHICS";

// The terminal of environment (a null-terminated array of NAME=value, as
// environ). The block modes go no further than the terminal's own colour
// count, as its terminfo entry gives it (unless COLORTERM says truecolor or
// 24bit): none there is monochrome. The locale (LC_ALL, LC_CTYPE, LANG, the
// first set) decides `blocks`. Without TERM, or with an empty one or "dumb",
// there is no terminal to draw on: nothing, and the reason in failure.
std::optional<Detected> detect(char** environment, Failure& failure);

// Whether the terminal is to be asked its device attributes: the
// environment named sixel (an answer may say the terminal has none), or it
// named nothing and found no pixel protocol.
bool asksTerminal(const Detected& detected);

// The terminal's answer taken (nothing: it did not answer in time): sixel
// where it lists sixel and nothing else was named; where the environment
// named sixel and the answer lists none, sixel still, with the notice that
// the terminal says it has none.
void takeAnswer(Detected& detected, const std::optional<std::vector<int>>& answer);

}  // namespace zcurve::terminal
