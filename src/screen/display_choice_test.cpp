#include "screen/display_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace zcurve::screen {
namespace {

TEST(DisplayChoice, EveryModeAgainstWhatTheHostOffers) {
    using P = DisplayProgram;
    using M = DisplayMode;
    struct Case {
        M mode;
        bool x11, wayland, inputTerminal, outputTerminal;
        const char* term;
        P program;
        bool tellFailure;
        const char* refusalMentions;  // nullptr: no refusal
    };
    const Case cases[] = {
        // none starts nothing, whatever is there.
        {M::none, true, true, true, true, "xterm", P::none, false, nullptr},
        // auto: an X server first, then a console that is a terminal on both
        // sides with a TERM that can draw; else memory, silently.
        {M::automatic, true, false, false, false, nullptr, P::window, false, nullptr},
        {M::automatic, true, true, true, true, "xterm", P::window, false, nullptr},
        {M::automatic, false, true, true, true, "xterm-256color", P::terminal, false, nullptr},
        {M::automatic, false, false, true, true, "dumb", P::none, false, nullptr},
        {M::automatic, false, false, true, true, nullptr, P::none, false, nullptr},
        {M::automatic, false, false, true, true, "", P::none, false, nullptr},
        {M::automatic, false, false, true, false, "xterm", P::none, false, nullptr},
        {M::automatic, false, false, false, true, "xterm", P::none, false, nullptr},
        {M::automatic, false, true, false, false, "xterm", P::none, false, nullptr},
        // window: an X server or a line that says why not.
        {M::window, true, false, false, false, nullptr, P::window, true, nullptr},
        {M::window, true, true, true, true, "xterm", P::window, true, nullptr},
        {M::window, false, true, true, true, "xterm", P::none, true, "XWayland"},
        {M::window, false, false, true, true, "xterm", P::none, true, "DISPLAY"},
        // terminal: standard output a terminal and a TERM that can draw;
        // standard input may be a file.
        {M::terminal, false, false, false, true, "xterm", P::terminal, true, nullptr},
        {M::terminal, true, false, true, true, "vt340", P::terminal, true, nullptr},
        {M::terminal, false, false, true, false, "xterm", P::none, true, "standard output"},
        {M::terminal, false, false, true, true, "dumb", P::none, true, "dumb"},
        {M::terminal, false, false, true, true, nullptr, P::none, true, "TERM"},
        {M::terminal, false, false, true, true, "", P::none, true, "TERM"},
    };
    for (const Case& c : cases) {
        const platform::HostFacts facts{c.x11, c.wayland, c.inputTerminal, c.outputTerminal, c.term};
        const DisplayChoice choice = chooseDisplay(c.mode, facts);
        const std::string label = "mode " + std::to_string(static_cast<int>(c.mode)) + " x11 " +
                                  std::to_string(c.x11) + " wayland " + std::to_string(c.wayland) + " in " +
                                  std::to_string(c.inputTerminal) + " out " + std::to_string(c.outputTerminal) +
                                  " TERM " + (c.term != nullptr ? c.term : "(unset)");
        EXPECT_EQ(choice.program, c.program) << label;
        EXPECT_EQ(choice.tellFailure, c.tellFailure) << label;
        if (c.refusalMentions == nullptr) {
            EXPECT_EQ(choice.refusal, nullptr) << label;
        } else {
            ASSERT_NE(choice.refusal, nullptr) << label;
            EXPECT_NE(std::string(choice.refusal).find(c.refusalMentions), std::string::npos)
                << label << ": " << choice.refusal;
        }
    }
}

TEST(DisplayChoice, OnTheWindowsDesktop) {
    using P = DisplayProgram;
    using M = DisplayMode;
    struct Case {
        M mode;
        bool desktop;
        P program;
        bool tellFailure;
        const char* refusalMentions;  // nullptr: no refusal
    };
    const Case cases[] = {
        {M::none, true, P::none, false, nullptr},
        {M::automatic, true, P::window, false, nullptr},
        {M::automatic, false, P::none, false, nullptr},
        {M::window, true, P::window, true, nullptr},
        {M::window, false, P::none, true, "desktop"},
        {M::terminal, true, P::none, true, "Windows"},
        {M::terminal, false, P::none, true, "Windows"},
    };
    for (const Case& c : cases) {
        // The POSIX facts all say yes, and decide nothing here: a DISPLAY
        // that wine passes on, a console that is a terminal.
        platform::HostFacts facts{true, true, true, true, "xterm"};
        facts.windowSystem = platform::WindowSystem::desktop;
        facts.desktop = c.desktop;
        const DisplayChoice choice = chooseDisplay(c.mode, facts);
        const std::string label =
            "mode " + std::to_string(static_cast<int>(c.mode)) + " desktop " + std::to_string(c.desktop);
        EXPECT_EQ(choice.program, c.program) << label;
        EXPECT_EQ(choice.tellFailure, c.tellFailure) << label;
        if (c.refusalMentions == nullptr) {
            EXPECT_EQ(choice.refusal, nullptr) << label;
        } else {
            ASSERT_NE(choice.refusal, nullptr) << label;
            EXPECT_NE(std::string(choice.refusal).find(c.refusalMentions), std::string::npos)
                << label << ": " << choice.refusal;
        }
    }
}

}  // namespace
}  // namespace zcurve::screen
