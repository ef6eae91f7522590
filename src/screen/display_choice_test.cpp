/*
 * Runs chooseDisplay over three tables of cases, one for each window system: the POSIX facts as
 * they are by default, the Windows desktop and a page. A row gives a request and the host's facts,
 * then the kind expected, whether a failure is told, and a word the refusal must contain. The
 * requests are shared constants that the rows refer to. The loops call chooseDisplay without
 * after, so a row tests the first choice only.
 */
#include "screen/display_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace zcurve::screen {
namespace {

// Looked up once and compared by address below, so chooseDisplay has to return the very entry that
// findDisplayKind gives, not an equal copy.
const DisplayKind* const kWindow = findDisplayKind("window");
const DisplayKind* const kTerminal = findDisplayKind("terminal");
const DisplayKind* const kCanvas = findDisplayKind("canvas");

// The request, and its name for a failure's label.
struct Mode {
    DisplayRequest request;
    const char* name;
};
// No kind goes with automatic or none: chooseDisplay reads request.kind only in the mode that
// names one.
const Mode kAuto{{DisplayRequest::Mode::automatic, nullptr}, "auto"};
const Mode kNone{{DisplayRequest::Mode::none, nullptr}, "none"};
// Here the kind must not be null, as chooseDisplay calls its offered() without a check.
const Mode kAskWindow{{DisplayRequest::Mode::kind, kWindow}, "window"};
const Mode kAskTerminal{{DisplayRequest::Mode::kind, kTerminal}, "terminal"};
const Mode kAskCanvas{{DisplayRequest::Mode::kind, kCanvas}, "canvas"};

TEST(DisplayChoice, EveryModeAgainstWhatTheHostOffers) {
    struct Case {
        const Mode& mode;
        bool x11, wayland, inputTerminal, outputTerminal;
        const char* term;
        const DisplayKind* kind;
        bool tellFailure;
        const char* refusalMentions;  // nullptr: no refusal
    };
    // Auto is stricter than a request by name: with only standard output a terminal and TERM
    // xterm, auto stays in memory, while asking for the terminal gets it. An unset TERM and an
    // empty one are separate rows with the same result.
    const Case cases[] = {
        // none starts nothing, whatever is there.
        {kNone, true, true, true, true, "xterm", nullptr, false, nullptr},
        // auto: an X server first, then a console that is a terminal on both
        // sides with a TERM that can draw; else memory, silently.
        {kAuto, true, false, false, false, nullptr, kWindow, false, nullptr},
        {kAuto, true, true, true, true, "xterm", kWindow, false, nullptr},
        {kAuto, false, true, true, true, "xterm-256color", kTerminal, false, nullptr},
        {kAuto, false, false, true, true, "dumb", nullptr, false, nullptr},
        {kAuto, false, false, true, true, nullptr, nullptr, false, nullptr},
        {kAuto, false, false, true, true, "", nullptr, false, nullptr},
        {kAuto, false, false, true, false, "xterm", nullptr, false, nullptr},
        {kAuto, false, false, false, true, "xterm", nullptr, false, nullptr},
        {kAuto, false, true, false, false, "xterm", nullptr, false, nullptr},
        // window: an X server or a line that says why not.
        {kAskWindow, true, false, false, false, nullptr, kWindow, true, nullptr},
        {kAskWindow, true, true, true, true, "xterm", kWindow, true, nullptr},
        {kAskWindow, false, true, true, true, "xterm", nullptr, true, "XWayland"},
        {kAskWindow, false, false, true, true, "xterm", nullptr, true, "DISPLAY"},
        // terminal: standard output a terminal and a TERM that can draw;
        // standard input may be a file.
        {kAskTerminal, false, false, false, true, "xterm", kTerminal, true, nullptr},
        {kAskTerminal, true, false, true, true, "vt340", kTerminal, true, nullptr},
        {kAskTerminal, false, false, true, false, "xterm", nullptr, true, "standard output"},
        {kAskTerminal, false, false, true, true, "dumb", nullptr, true, "dumb"},
        {kAskTerminal, false, false, true, true, nullptr, nullptr, true, "TERM"},
        {kAskTerminal, false, false, true, true, "", nullptr, true, "TERM"},
        // canvas: only a page has one.
        {kAskCanvas, true, true, true, true, "xterm", nullptr, true, "browser"},
    };
    for (const Case& c : cases) {
        // Filled by position, so the order here must follow the members of HostFacts; the four
        // flags are all bool, and two of them swapped would still compile. The window system keeps
        // its default.
        const platform::HostFacts facts{c.x11, c.wayland, c.inputTerminal, c.outputTerminal, c.term};
        const DisplayChoice choice = chooseDisplay(c.mode.request, facts);
        // Names the failing row by its facts, flags as 0 or 1. A null TERM needs its own text,
        // because a std::string cannot be appended from a null pointer.
        const std::string label = std::string(c.mode.name) + " x11 " +
                                  std::to_string(c.x11) + " wayland " + std::to_string(c.wayland) + " in " +
                                  std::to_string(c.inputTerminal) + " out " + std::to_string(c.outputTerminal) +
                                  " TERM " + (c.term != nullptr ? c.term : "(unset)");
        EXPECT_EQ(choice.kind, c.kind) << label;
        EXPECT_EQ(choice.tellFailure, c.tellFailure) << label;
        // A row without a word to look for demands an empty reason, so a refusal that slips into a
        // silent fallback or a successful choice fails here.
        if (c.refusalMentions == nullptr) {
            EXPECT_EQ(choice.refusal.reason, "") << label;
        } else {
            // Stops the whole test at the first refusal that is missing, so later rows are not
            // run; the other checks let the loop go on.
            ASSERT_NE(choice.refusal.reason, "") << label;
            // Looks for one telling word, not the full sentence, so the wording may change. With
            // Wayland but no X server, asking for a window must mention XWayland; with neither,
            // DISPLAY.
            EXPECT_NE(choice.refusal.reason.find(c.refusalMentions), std::string::npos)
                << label << ": " << choice.refusal.reason;
        }
    }
}

TEST(DisplayChoice, OnTheWindowsDesktop) {
    struct Case {
        const Mode& mode;
        bool desktop;
        const DisplayKind* kind;
        bool tellFailure;
        const char* refusalMentions;  // nullptr: no refusal
    };
    // The desktop flag alone decides whether a window can be had. The terminal is refused with the
    // same word whether the flag is set or not.
    const Case cases[] = {
        {kNone, true, nullptr, false, nullptr},
        {kAuto, true, kWindow, false, nullptr},
        {kAuto, false, nullptr, false, nullptr},
        {kAskWindow, true, kWindow, true, nullptr},
        {kAskWindow, false, nullptr, true, "desktop"},
        {kAskTerminal, true, nullptr, true, "Windows"},
        {kAskTerminal, false, nullptr, true, "Windows"},
        {kAskCanvas, true, nullptr, true, "browser"},
    };
    for (const Case& c : cases) {
        // The POSIX facts all say yes, and decide nothing here: a DISPLAY
        // that wine passes on, a console that is a terminal.
        platform::HostFacts facts{true, true, true, true, "xterm"};
        // Set by name after the positional part, which covers only the first five members.
        facts.windowSystem = platform::WindowSystem::desktop;
        facts.desktop = c.desktop;
        const DisplayChoice choice = chooseDisplay(c.mode.request, facts);
        const std::string label =
            std::string(c.mode.name) + " desktop " + std::to_string(c.desktop);
        EXPECT_EQ(choice.kind, c.kind) << label;
        EXPECT_EQ(choice.tellFailure, c.tellFailure) << label;
        if (c.refusalMentions == nullptr) {
            EXPECT_EQ(choice.refusal.reason, "") << label;
        } else {
            ASSERT_NE(choice.refusal.reason, "") << label;
            EXPECT_NE(choice.refusal.reason.find(c.refusalMentions), std::string::npos)
                << label << ": " << choice.refusal.reason;
        }
    }
}

TEST(DisplayChoice, InAPage) {
    struct Case {
        const Mode& mode;
        const DisplayKind* kind;
        bool tellFailure;
        const char* refusalMentions;  // nullptr: no refusal
    };
    // The canvas is the one kind a page offers, so auto takes it, and a request for the window
    // must be refused with a text that mentions the canvas.
    const Case cases[] = {
        {kNone, nullptr, false, nullptr},
        {kAuto, kCanvas, false, nullptr},
        {kAskCanvas, kCanvas, true, nullptr},
        {kAskWindow, nullptr, true, "canvas"},
        {kAskTerminal, nullptr, true, "terminal"},
    };
    for (const Case& c : cases) {
        // The POSIX facts all say yes, and decide nothing in a page.
        platform::HostFacts facts{true, true, true, true, "xterm"};
        facts.windowSystem = platform::WindowSystem::page;
        const DisplayChoice choice = chooseDisplay(c.mode.request, facts);
        // The mode alone tells these rows apart, since the facts are the same for all of them.
        const std::string label = c.mode.name;
        EXPECT_EQ(choice.kind, c.kind) << label;
        EXPECT_EQ(choice.tellFailure, c.tellFailure) << label;
        if (c.refusalMentions == nullptr) {
            EXPECT_EQ(choice.refusal.reason, "") << label;
        } else {
            ASSERT_NE(choice.refusal.reason, "") << label;
            EXPECT_NE(choice.refusal.reason.find(c.refusalMentions), std::string::npos)
                << label << ": " << choice.refusal.reason;
        }
    }
}

}  // namespace
}  // namespace zcurve::screen
