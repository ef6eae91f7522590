/*
 * Holds one constant table of display kinds, whose rows pair fixed texts with function pointers
 * that judge a host from its HostFacts. The checks only read those facts, and each runs from the
 * most general obstacle to the most specific, so the first that applies gives the refusal its
 * words. On success the refusal is left untouched. Lookups hand out views and pointers into the
 * table, which lives as long as the program.
 */
#include "screen/display_kinds.h"

#include <cstring>

namespace zcurve::screen {

namespace {

bool onDesktop(const platform::HostFacts& facts) { return facts.windowSystem == platform::WindowSystem::desktop; }
bool inPage(const platform::HostFacts& facts) { return facts.windowSystem == platform::WindowSystem::page; }

// The host cannot show the kind, for reason: no call of the host's failed.
bool refuse(Failure& refusal, const char* reason) {
    refusal = {0, reason};
    return false;
}

bool windowOffered(const platform::HostFacts& facts, Failure& refusal) {
    if (inPage(facts)) return refuse(refusal, "a page shows the picture on its canvas alone");
    if (onDesktop(facts)) return facts.desktop || refuse(refusal, "the program has no desktop to show a window on");
    // X11 is tested before Wayland, so a Wayland session that also has X11 is accepted; the
    // XWayland hint appears only when X11 is absent.
    if (facts.x11) return true;
    if (facts.wayland) {
        return refuse(refusal, "DISPLAY is not set; only X11 windows are shown, on Wayland through XWayland");
    }
    return refuse(refusal, "DISPLAY is not set, so no X server is named");
}

bool terminalOffered(const platform::HostFacts& facts, Failure& refusal) {
    if (onDesktop(facts)) return refuse(refusal, "there is no terminal display on Windows");
    if (inPage(facts)) return refuse(refusal, "a page has no terminal");
    if (!facts.outputTerminal) return refuse(refusal, "standard output is not a terminal");
    // This must precede the strcmp below, which may not be given a null pointer.
    if (facts.term == nullptr || facts.term[0] == '\0') return refuse(refusal, "TERM is not set");
    if (std::strcmp(facts.term, "dumb") == 0) return refuse(refusal, "TERM is dumb");
    return true;
}

bool canvasOffered(const platform::HostFacts& facts, Failure& refusal) {
    return inPage(facts) || refuse(refusal, "there is a canvas only in a browser's page");
}

bool always(const platform::HostFacts&) { return true; }

// A console of which only one side is a terminal is a run from or to a
// file: its picture stays in memory.
bool consoleIsATerminal(const platform::HostFacts& facts) { return facts.inputTerminal; }

// Where both x11 and a usable terminal are present, both rows are offered, and the window wins
// under auto by standing first.
constexpr DisplayKind kKinds[] = {
    {"window", "zcurve-window", platform::DisplayWiring::pipes, "no window could be opened", windowOffered, always,
     "a window, or nothing"},
    {"terminal", "zcurve-terminal", platform::DisplayWiring::terminal, "the terminal cannot show the picture",
     terminalOffered, consoleIsATerminal, "the terminal, or nothing"},
    // The page's own display program, its script: no file, no process.
    {"canvas", "zcurve-canvas", platform::DisplayWiring::pipes, "the page cannot show the picture", canvasOffered,
     always, "the page's canvas, in a browser"},
};

}  // namespace

std::span<const DisplayKind> displayKinds() { return kKinds; }

bool inThisBuild([[maybe_unused]] const DisplayKind& kind) {
#ifdef _WIN32
    // The row is recognised by its check's address, not its word, so another row using
    // canvasOffered would be left out too.
    return kind.offered != canvasOffered;
#else
    return true;
#endif
}

// The match is exact and case-sensitive: "window" finds the first row, "Window" gives nullptr.
const DisplayKind* findDisplayKind(std::string_view word) {
    for (const DisplayKind& kind : kKinds) {
        if (word == kind.word) return &kind;
    }
    return nullptr;
}

}  // namespace zcurve::screen
