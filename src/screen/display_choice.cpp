#include "screen/display_choice.h"

#include <cstring>

namespace zcurve::screen {

namespace {

// Why the terminal cannot take the picture, or nullptr when it can.
const char* terminalRefusal(const platform::HostFacts& facts) {
    if (!facts.outputTerminal) return "standard output is not a terminal";
    if (facts.term == nullptr || facts.term[0] == '\0') return "TERM is not set";
    if (std::strcmp(facts.term, "dumb") == 0) return "TERM is dumb";
    return nullptr;
}

DisplayChoice chooseOnDesktop(DisplayMode mode, const platform::HostFacts& facts) {
    switch (mode) {
    case DisplayMode::none:
        return {};
    case DisplayMode::automatic:
        if (facts.desktop) return {DisplayProgram::window, false, nullptr};
        return {};
    case DisplayMode::window:
        if (facts.desktop) return {DisplayProgram::window, true, nullptr};
        return {DisplayProgram::none, true, "the program has no desktop to show a window on"};
    case DisplayMode::terminal:
        return {DisplayProgram::none, true, "there is no terminal display on Windows"};
    }
    return {};
}

}  // namespace

DisplayChoice chooseDisplay(DisplayMode mode, const platform::HostFacts& facts) {
    if (facts.windowSystem == platform::WindowSystem::desktop) return chooseOnDesktop(mode, facts);
    switch (mode) {
    case DisplayMode::none:
        return {};
    case DisplayMode::automatic:
        if (facts.x11) return {DisplayProgram::window, false, nullptr};
        // A console of which only one side is a terminal is a run from or to
        // a file: its picture stays in memory.
        if (facts.inputTerminal && terminalRefusal(facts) == nullptr) {
            return {DisplayProgram::terminal, false, nullptr};
        }
        return {};
    case DisplayMode::window:
        if (facts.x11) return {DisplayProgram::window, true, nullptr};
        if (facts.wayland) {
            return {DisplayProgram::none, true,
                    "DISPLAY is not set; only X11 windows are shown, on Wayland through XWayland"};
        }
        return {DisplayProgram::none, true, "DISPLAY is not set, so no X server is named"};
    case DisplayMode::terminal:
        if (const char* refusal = terminalRefusal(facts)) return {DisplayProgram::none, true, refusal};
        return {DisplayProgram::terminal, true, nullptr};
    }
    return {};
}

}  // namespace zcurve::screen
