// The terminal found from the environment, as libchafa's database knows it.
#include "detect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zcurve::terminal {
namespace {

// Runs detect on an environment of these NAME=value strings.
std::optional<Detected> detectIn(std::vector<std::string> variables, std::string& refusal) {
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::optional<Detected> detected = detect(environment.data(), refusal);
    if (detected) chafa_term_info_unref(detected->info);
    return detected;
}

struct Case {
    std::vector<std::string> environment;
    std::optional<Mode> mode;       // nothing: refused
    std::optional<Mode> textMode;   // nothing: not checked
    const char* refusal = "";       // part of the reason
};

TEST(TerminalDetect, ModeFromTheEnvironment) {
    const std::vector<Case> cases = {
        {{}, std::nullopt, std::nullopt, "TERM is not set"},
        {{"TERM="}, std::nullopt, std::nullopt, "TERM is not set"},
        {{"TERM=dumb", "COLORTERM=truecolor"}, std::nullopt, std::nullopt, "TERM=dumb"},
        // COLORTERM=truecolor is how a terminal says it takes 24-bit colours.
        {{"TERM=tmux-256color", "COLORTERM=truecolor"}, Mode::truecolour, Mode::truecolour},
        {{"TERM=tmux-256color"}, Mode::indexed256, Mode::indexed256},
        {{"TERM=screen-256color"}, Mode::indexed256, Mode::indexed256},
        // The Linux console has 16 colours.
        {{"TERM=linux"}, Mode::indexed16, Mode::indexed16},
        // Terminals that libchafa knows by name for their pixel protocols.
        {{"TERM=xterm-kitty"}, Mode::kitty, Mode::truecolour},
        {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, Mode::iterm2, Mode::truecolour},
        {{"TERM=mlterm"}, Mode::sixel, std::nullopt},
        {{"TERM=foot"}, Mode::sixel, std::nullopt},
        // xterm cannot say that it was started as a VT340: the named mode.
        {{"TERM=xterm", std::string(kModeVariable) + "=sixel"}, Mode::sixel, Mode::indexed256},
        {{"TERM=tmux-256color", "COLORTERM=truecolor", std::string(kModeVariable) + "=16"}, Mode::indexed16,
         Mode::indexed16},
        {{"TERM=linux", std::string(kModeVariable) + "=truecolor"}, Mode::truecolour, Mode::truecolour},
        {{"TERM=linux", std::string(kModeVariable) + "=pixels"}, Mode::indexed16, Mode::indexed16},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& variable : c.environment) what += variable + " ";
        std::string refusal;
        const std::optional<Detected> detected = detectIn(c.environment, refusal);
        ASSERT_EQ(detected.has_value(), c.mode.has_value()) << what;
        if (!detected) {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << what << ": " << refusal;
            continue;
        }
        EXPECT_EQ(detected->mode, *c.mode) << what;
        if (c.textMode) {
            EXPECT_EQ(detected->textMode, *c.textMode) << what;
        }
    }
}

}  // namespace
}  // namespace zcurve::terminal
