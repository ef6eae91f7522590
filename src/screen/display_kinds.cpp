#include "screen/display_kinds.h"

#include <cstring>

namespace zcurve::screen {

namespace {

bool onDesktop(const platform::HostFacts& facts) { return facts.windowSystem == platform::WindowSystem::desktop; }

const char* windowRefusal(const platform::HostFacts& facts) {
    if (onDesktop(facts)) return facts.desktop ? nullptr : "the program has no desktop to show a window on";
    if (facts.x11) return nullptr;
    if (facts.wayland) return "DISPLAY is not set; only X11 windows are shown, on Wayland through XWayland";
    return "DISPLAY is not set, so no X server is named";
}

const char* terminalRefusal(const platform::HostFacts& facts) {
    if (onDesktop(facts)) return "there is no terminal display on Windows";
    if (!facts.outputTerminal) return "standard output is not a terminal";
    if (facts.term == nullptr || facts.term[0] == '\0') return "TERM is not set";
    if (std::strcmp(facts.term, "dumb") == 0) return "TERM is dumb";
    return nullptr;
}

bool always(const platform::HostFacts&) { return true; }

// A console of which only one side is a terminal is a run from or to a
// file: its picture stays in memory.
bool consoleIsATerminal(const platform::HostFacts& facts) { return facts.inputTerminal; }

constexpr DisplayKind kKinds[] = {
    {"window", "zcurve-window", platform::DisplayWiring::pipes, {}, "no window could be opened", windowRefusal, always,
     "a window, or nothing"},
    {"terminal", "zcurve-terminal", platform::DisplayWiring::terminal, {}, "the terminal cannot show the picture",
     terminalRefusal, consoleIsATerminal, "the terminal, or nothing"},
};

}  // namespace

std::span<const DisplayKind> displayKinds() { return kKinds; }

const DisplayKind* findDisplayKind(std::string_view word) {
    for (const DisplayKind& kind : kKinds) {
        if (word == kind.word) return &kind;
    }
    return nullptr;
}

}  // namespace zcurve::screen
