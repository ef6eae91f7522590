#include "detect.h"

#include <array>
#include <string_view>

namespace zcurve::terminal {

namespace {

struct Named {
    std::string_view name;
    Mode mode;
};
constexpr std::array<Named, 7> kNamedModes = {{
    {"sixel", Mode::sixel},
    {"kitty", Mode::kitty},
    {"iterm2", Mode::iterm2},
    {"truecolor", Mode::truecolour},
    {"256", Mode::indexed256},
    {"16", Mode::indexed16},
    {"8", Mode::indexed8},
}};

// The environment of a terminal that libchafa knows to speak the mode: its
// sequences stand in for those a named mode finds missing.
char** speakerOf(Mode mode) {
    static char sixel[] = "TERM=mlterm";
    static char kitty[] = "TERM=xterm-kitty";
    static char iterm2Term[] = "TERM=xterm-256color";
    static char iterm2[] = "TERM_PROGRAM=iTerm.app";
    static char colours[] = "COLORTERM=truecolor";
    static char* sixelEnvironment[] = {sixel, nullptr};
    static char* kittyEnvironment[] = {kitty, nullptr};
    static char* iterm2Environment[] = {iterm2Term, iterm2, nullptr};
    static char* colourEnvironment[] = {iterm2Term, colours, nullptr};
    switch (mode) {
    case Mode::sixel: return sixelEnvironment;
    case Mode::kitty: return kittyEnvironment;
    case Mode::iterm2: return iterm2Environment;
    default: return colourEnvironment;
    }
}

bool has(ChafaTermInfo* info, ChafaTermSeq seq) { return chafa_term_info_have_seq(info, seq) != FALSE; }

std::optional<Mode> bestTextMode(ChafaTermInfo* info) {
    if (has(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) return Mode::truecolour;
    if (has(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return Mode::indexed256;
    if (has(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return Mode::indexed16;
    if (has(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_8)) return Mode::indexed8;
    return std::nullopt;
}

// The lossless protocols before sixel, whose colours have a resolution of
// one percent.
std::optional<Mode> bestPixelMode(ChafaTermInfo* info) {
    if (has(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return Mode::kitty;
    if (has(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return Mode::iterm2;
    if (has(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return Mode::sixel;
    return std::nullopt;
}

std::optional<Mode> namedMode(char** environment) {
    const char* value = g_environ_getenv(environment, kModeVariable);
    if (value == nullptr) return std::nullopt;
    for (const Named& named : kNamedModes) {
        if (named.name == value) return named.mode;
    }
    return std::nullopt;
}

}  // namespace

bool isPixelMode(Mode mode) { return mode == Mode::sixel || mode == Mode::kitty || mode == Mode::iterm2; }

std::optional<Detected> detect(char** environment, std::string& refusal) {
    const char* term = g_environ_getenv(environment, "TERM");
    if (term == nullptr || *term == '\0') {
        refusal = "TERM is not set: no terminal to draw the picture on";
        return std::nullopt;
    }
    if (std::string_view(term) == "dumb") {
        refusal = "the terminal (TERM=dumb) cannot show a picture";
        return std::nullopt;
    }
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    const std::optional<Mode> named = namedMode(environment);
    if (named) {
        ChafaTermInfo* speaker = chafa_term_db_detect(chafa_term_db_get_default(), speakerOf(*named));
        chafa_term_info_supplement(info, speaker);
        chafa_term_info_unref(speaker);
    }
    const std::optional<Mode> textMode = bestTextMode(info);
    if (!textMode) {
        chafa_term_info_unref(info);
        refusal = std::string("the terminal (TERM=") + term + ") has no colours";
        return std::nullopt;
    }
    Detected detected;
    detected.info = info;
    detected.textMode = named && !isPixelMode(*named) ? *named : *textMode;
    detected.mode = named ? *named : bestPixelMode(info).value_or(*textMode);
    return detected;
}

}  // namespace zcurve::terminal
