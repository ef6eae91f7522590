// The display kinds: each a display program of its own that shows the
// picture, and everything zcurve says or does about it, in one table that
// the options, --help, the choice and the client all read. A new kind is
// one row of kKinds and its program's folder under src/display/.
#pragma once

#include <span>
#include <string_view>

#include "platform/display_host.h"
#include "protocol/failure.h"

namespace zcurve::screen {

struct DisplayKind {
    const char* word;     // its --display word
    const char* program;  // its program's name, found beside zcurve or installed (name.exe on Windows)
    platform::DisplayWiring wiring;  // its program is given no argument after its name
    // The words before ": why" on standard error when the kind was asked
    // for and cannot be shown.
    const char* failure;
    // Whether the host can show it: true, or false with why not, its
    // refusal, in refusal's words.
    bool (*offered)(const platform::HostFacts& facts, Failure& refusal);
    // Whether --display auto takes it where the host can show it; nullptr:
    // never. auto takes the first such kind in the table's order.
    bool (*automatic)(const platform::HostFacts& facts);
    // Its line in the help under --display, after its word: "a window, or nothing".
    const char* help;
};

// Every kind, in the order auto tries them.
std::span<const DisplayKind> displayKinds();

// The kind whose word is word, or nullptr.
const DisplayKind* findDisplayKind(std::string_view word);

// Whether this build's --display takes the kind and its usage and help name
// it: every kind, but in the Windows build the page's canvas, which no
// Windows console has. The terminal stays there, refused with its reason,
// as the users of the other builds look for it.
bool inThisBuild(const DisplayKind& kind);

// What the user asked for with --display.
struct DisplayRequest {
    enum class Mode {
        automatic,  // the first kind that auto takes and the host can show, else memory, silently
        kind,       // kind or nothing: failing, a line on standard error
        none,       // memory only; no display program is ever started
    };
    Mode mode = Mode::automatic;
    const DisplayKind* kind = nullptr;  // with Mode::kind
};

}  // namespace zcurve::screen
