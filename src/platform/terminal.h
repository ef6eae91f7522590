// The terminal that zcurve's standard output is, as a display program that
// draws on it must leave it: its modes saved before the program starts, and
// given back by zcurve itself, with the bytes that undo what the program
// took, where the program ended without giving them back (killed, crashed,
// stopped past its deadline). The host brings it (terminal_posix.cpp; on
// Windows and in a page no program draws on a terminal, and nothing is
// saved or written: terminal_windows.cpp, terminal_web.cpp).
#pragma once

#include <memory>
#include <string_view>

namespace zcurve::platform {

// The terminal as it was when saved. An interface so that the display
// client's tests can stand in for the host's.
class SavedTerminal {
public:
    virtual ~SavedTerminal() = default;

    // Writes bytes on standard output, whole (waiting where it is full; a
    // terminal that refuses them takes no more), then sets the terminal's
    // modes back to the saved ones where they now differ, at once (without
    // waiting for the output to drain: output stopped by Ctrl+S would hold
    // that until Ctrl+Q).
    virtual void giveBack(std::string_view bytes) = 0;
};

// The modes of the terminal on standard output as they are now (POSIX: its
// termios settings); where they cannot be read (no terminal, one hung up),
// giving back writes the bytes alone.
std::unique_ptr<SavedTerminal> saveTerminal();

}  // namespace zcurve::platform
