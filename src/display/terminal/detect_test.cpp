// The terminal found from the environment, as libchafa's database knows it.
#include "detect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zcurve::terminal {
namespace {

// Runs detect on an environment of these NAME=value strings.
std::optional<Detected> detectIn(std::vector<std::string> variables, Failure& failure) {
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::optional<Detected> detected = detect(environment.data(), failure);
    if (detected) chafa_term_info_unref(detected->info);
    return detected;
}

struct Case {
    std::vector<std::string> environment;
    std::optional<Mode> mode;       // nothing: refused
    std::optional<Mode> textMode;   // nothing: not checked
    const char* refusal = "";       // part of the reason
};

const std::string kNamed = std::string(kModeVariable) + "=";

TEST(TerminalDetect, ModeFromTheEnvironment) {
    const std::vector<Case> cases = {
        {{}, std::nullopt, std::nullopt, "TERM is not set"},
        {{"TERM="}, std::nullopt, std::nullopt, "TERM is not set"},
        {{"TERM=dumb", "COLORTERM=truecolor"}, std::nullopt, std::nullopt, "TERM=dumb"},
        // COLORTERM=truecolor is how a terminal says it takes 24-bit colours.
        {{"TERM=tmux-256color", "COLORTERM=truecolor"}, Mode::truecolour, Mode::truecolour},
        {{"TERM=tmux-256color"}, Mode::indexed256, Mode::indexed256},
        {{"TERM=screen-256color"}, Mode::indexed256, Mode::indexed256},
        // No more colours than the terminfo entry of TERM has: 16 for
        // xterm-16color, 8 for xterm, screen and the Linux console, none for
        // a VT100.
        {{"TERM=xterm-16color"}, Mode::indexed16, Mode::indexed16},
        {{"TERM=xterm"}, Mode::indexed8, Mode::indexed8},
        {{"TERM=screen"}, Mode::indexed8, Mode::indexed8},
        {{"TERM=linux"}, Mode::indexed8, Mode::indexed8},
        {{"TERM=vt100"}, Mode::monochrome, Mode::monochrome},
        // Terminals that libchafa knows by name for their pixel protocols
        // (kitty and iTerm2 say COLORTERM=truecolor themselves).
        {{"TERM=xterm-kitty", "COLORTERM=truecolor"}, Mode::kitty, Mode::truecolour},
        {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app", "COLORTERM=truecolor"}, Mode::iterm2, Mode::truecolour},
        {{"TERM=mlterm"}, Mode::sixel, std::nullopt},
        {{"TERM=foot"}, Mode::sixel, std::nullopt},
        // xterm cannot say that it was started as a VT340: the named mode,
        // in any case and either spelling.
        {{"TERM=xterm", kNamed + "sixel"}, Mode::sixel, Mode::indexed8},
        {{"TERM=xterm", kNamed + "SIXEL"}, Mode::sixel, Mode::indexed8},
        {{"TERM=xterm-256color", kNamed + "Kitty"}, Mode::kitty, Mode::indexed256},
        {{"TERM=tmux-256color", "COLORTERM=truecolor", kNamed + "16"}, Mode::indexed16, Mode::indexed16},
        {{"TERM=linux", kNamed + "truecolor"}, Mode::truecolour, Mode::truecolour},
        {{"TERM=linux", kNamed + "TrueColour"}, Mode::truecolour, Mode::truecolour},
        {{"TERM=linux", kNamed + "pixels"}, Mode::indexed8, Mode::indexed8},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& variable : c.environment) what += variable + " ";
        Failure failure;
        const std::optional<Detected> detected = detectIn(c.environment, failure);
        ASSERT_EQ(detected.has_value(), c.mode.has_value()) << what;
        if (!detected) {
            EXPECT_EQ(failure.error, 0) << what;
            EXPECT_NE(std::string(failure.what()).find(c.refusal), std::string::npos) << what << ": " << failure.what();
            continue;
        }
        EXPECT_EQ(detected->mode, *c.mode) << what;
        if (c.textMode) {
            EXPECT_EQ(detected->textMode, *c.textMode) << what;
        }
    }
}

// A value not taken is shown as printable ASCII, each other byte a '?', and
// no more than its first 64 bytes: it may hold anything, a sequence that
// sets the title or clears the screen among it.
TEST(TerminalDetect, AValueNotTakenIsShownCleanedAndCutShort) {
    struct Shown {
        const char* what;
        std::string value;
        std::string shown;
    };
    const Shown cases[] = {
        {"a title set, ESC to BEL", "\033]0;owned\007", "?]0;owned?"},
        {"a carriage return", "six\rel", "six?el"},
        {"C1's CSI alone", "\2332J", "?2J"},
        {"C1's CSI in UTF-8", "\302\2332J", "??2J"},
        {"long", std::string(100, 'x'), std::string(64, 'x')},
        {"a clear beyond what is shown", std::string(62, 'x') + "\033[2J", std::string(62, 'x') + "?["},
    };
    for (const Shown& c : cases) {
        Failure failure;
        const std::optional<Detected> detected = detectIn({"TERM=tmux-256color", kNamed + c.value}, failure);
        ASSERT_TRUE(detected) << c.what;
        EXPECT_EQ(detected->notice, kNamed + c.shown +
                                        " is none of sixel, kitty, iterm2, truecolor, 256, 16, 8: the terminal's own "
                                        "graphics are used")
            << c.what;
    }
}

TEST(TerminalDetect, AnUnknownNamedModeIsSaidInOneLine) {
    for (const char* value : {"pixels", "sixels", ""}) {
        Failure failure;
        const std::optional<Detected> detected = detectIn({"TERM=tmux-256color", kNamed + value}, failure);
        ASSERT_TRUE(detected) << value;
        EXPECT_EQ(detected->mode, Mode::indexed256) << value;
        EXPECT_NE(detected->notice.find(kNamed + value + " is none of"), std::string::npos) << detected->notice;
        EXPECT_EQ(detected->notice.find('\n'), std::string::npos) << detected->notice;
    }
    Failure failure;
    const std::optional<Detected> detected = detectIn({"TERM=tmux-256color", kNamed + "256"}, failure);
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->notice, "");
}

struct LocaleCase {
    std::vector<std::string> environment;
    bool blocks;
};

TEST(TerminalDetect, BlockElementsOnlyInAUnicodeLocale) {
    const std::vector<LocaleCase> cases = {
        {{}, false},
        {{"LANG=C.UTF-8"}, true},
        {{"LC_ALL=C"}, false},
        {{"LC_ALL=POSIX", "LANG=C.UTF-8"}, false},
        {{"LC_CTYPE=en_US.UTF-8"}, true},
        {{"LC_CTYPE=de_DE", "LANG=C.UTF-8"}, false},  // Latin-1
        {{"LANG=fr_FR"}, false},  // Latin-1
        // A locale the system lacks: by its name.
        {{"LANG=xx_XX.utf8"}, true},
    };
    for (const LocaleCase& c : cases) {
        std::vector<std::string> variables = c.environment;
        variables.push_back("TERM=xterm-256color");
        std::string what;
        for (const std::string& variable : variables) what += variable + " ";
        Failure failure;
        const std::optional<Detected> detected = detectIn(variables, failure);
        ASSERT_TRUE(detected) << what;
        EXPECT_EQ(detected->blocks, c.blocks) << what;
    }
}

}  // namespace
}  // namespace zcurve::terminal
