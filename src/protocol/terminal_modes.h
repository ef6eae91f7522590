// What a display program that draws on zcurve's terminal takes from it, and
// the bytes that give it back, in one place for both sides: the terminal
// display takes and gives back the terminal with these, and zcurve gives it
// back with the same bytes where the program ended without doing so (killed,
// crashed, stopped past its deadline), so that the two cannot drift apart.
// Each is a VT100's or xterm's own sequence, which every terminal that draws
// the picture takes.
#pragma once

#include <string_view>

namespace zcurve::protocol {

// The alternate screen, with the main screen's cursor saved, and the cursor
// hidden.
inline constexpr std::string_view kTerminalTaken = "\033[?1049h\033[?25l";
// Lines that do not wrap, until kModesGivenBack.
inline constexpr std::string_view kLinesDoNotWrap = "\033[?7l";
// The whole screen scrolling (after a scrolling region of some rows); the
// cursor goes home.
inline constexpr std::string_view kWholeScreenScrolls = "\033[r";

// The modes as the program found them: the terminal's own colours, the whole
// screen scrolling, lines wrapping; then the screen cleared in those colours,
// so that a terminal without an alternate screen (GNU screen's by default)
// shows no picture after.
inline constexpr std::string_view kModesGivenBack = "\033[0m\033[r\033[?7h\033[2J";
// The main screen back, with its cursor where it was, and shown.
inline constexpr std::string_view kScreenGivenBack = "\033[?1049l\033[?25h";

// Ends what the terminal may be in the middle of when a program is cut short
// (a control string such as a sixel image's, an escape sequence): String
// Terminator, which a terminal in the middle of nothing ignores. zcurve's
// giving back begins with it; the program never stops halfway.
inline constexpr std::string_view kCutShortEnded = "\033\\";

}  // namespace zcurve::protocol
