/*
 * Chooses how the picture is drawn on a terminal, from the environment it is given and, where that
 * leaves doubt, from the terminal's own answer. Detection comes first and fills a Detected with
 * the libchafa description, the mode to draw in, a block mode and whether the locale is UTF-8. The
 * caller can then learn whether asking the terminal is worthwhile, and pass the answer in to amend
 * the same Detected. A mode named by the user outranks whatever is found, and a value that names
 * none leaves a notice and changes nothing else.
 */
#include "detect.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <string_view>

#include "device_attributes.h"
#include "protocol/kit.h"
#include "terminfo.h"

namespace zcurve::terminal {

namespace {

struct Named {
    std::string_view name;
    Mode mode;
};
// Both spellings of truecolor lead to one mode. The notice in namedMode lists the accepted names
// by hand, so a name added here has to be added there too.
constexpr std::array<Named, 8> kNamedModes = {{
    {"sixel", Mode::sixel},
    {"kitty", Mode::kitty},
    {"iterm2", Mode::iterm2},
    {"truecolor", Mode::truecolour},
    {"truecolour", Mode::truecolour},
    {"256", Mode::indexed256},
    {"16", Mode::indexed16},
    {"8", Mode::indexed8},
}};

// The environment of a terminal that libchafa knows to speak the mode: its
// sequences stand in for those a named mode finds missing.
char** speakerOf(Mode mode) {
    // Static, because the returned array and its strings must outlive the call. Each array ends
    // with nullptr, which is how a reader of an environment finds its end.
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
    // The block modes share one environment, that of a 24-bit terminal, whichever number of
    // colours was named.
    default: return colourEnvironment;
    }
}

bool has(ChafaTermInfo* info, ChafaTermSeq seq) { return chafa_term_info_have_seq(info, seq) != FALSE; }

std::optional<Mode> bestTextMode(ChafaTermInfo* info) {
    // Tried from the most colours down, since a terminal may have several of these sequences and
    // the first match wins.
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

// The most of a value not taken that its notice shows.
constexpr std::size_t kShownValue = 64;

bool sameInAnyCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char, which a byte above 127 may
        // be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<Mode> namedMode(char** environment, std::string& notice) {
    // An unset variable gives no mode and no notice. One that is set but empty matches no name and
    // does get the notice.
    const char* value = g_environ_getenv(environment, kModeVariable);
    if (value == nullptr) return std::nullopt;
    for (const Named& named : kNamedModes) {
        if (sameInAnyCase(named.name, value)) return named.mode;
    }
    // The value as the user set it may hold anything, a control sequence
    // that sets the title or clears the screen among it.
    notice = std::string(kModeVariable) + "=" + protocol::printable(value, kShownValue) +
             " is none of sixel, kitty, iterm2, truecolor, 256, 16, 8: the terminal's own graphics are used";
    return std::nullopt;
}

// The block modes from the most colours down.
int rank(Mode mode) {
    switch (mode) {
    case Mode::truecolour: return 4;
    case Mode::indexed256: return 3;
    case Mode::indexed16: return 2;
    case Mode::indexed8: return 1;
    // Monochrome shares 0 with the pixel modes; detect compares block modes only, so the two never
    // meet.
    default: return 0;
    }
}

// The most a terminal of this many colours shows.
Mode modeOfColours(int colours) {
    // The thresholds round down: 88 colours count as 16, and fewer than 8 as monochrome.
    if (colours >= 1 << 24) return Mode::truecolour;
    if (colours >= 256) return Mode::indexed256;
    if (colours >= 16) return Mode::indexed16;
    if (colours >= 8) return Mode::indexed8;
    return Mode::monochrome;
}

// COLORTERM is how a terminal says it takes 24-bit colours, whatever the
// terminfo entry of its TERM says.
bool saysTruecolour(char** environment) {
    const char* value = g_environ_getenv(environment, "COLORTERM");
    return value != nullptr && (std::string_view(value) == "truecolor" || std::string_view(value) == "24bit");
}

// Whether the locale of the environment is UTF-8: by the C library where it
// has the locale, by its name where it has not.
bool unicodeLocale(char** environment) {
    const char* name = "";
    // The order in which the C library consults them. An empty variable counts as unset, so
    // LC_ALL="" with LANG=en_US.UTF-8 gives the latter.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = g_environ_getenv(environment, variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    if (*name == '\0') return false;
    // A locale object of its own leaves the locale of the process untouched. The codeset is
    // compared before the object is freed, as the string belongs to it.
    if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
        const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
        ::freelocale(locale);
        return utf8;
    }
    // Both usual spellings are found in any case, as in en_US.UTF-8 and en_US.utf8.
    std::string folded;
    for (const char* c = name; *c != '\0'; ++c) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return folded.find("utf-8") != std::string::npos || folded.find("utf8") != std::string::npos;
}

}  // namespace

bool isPixelMode(Mode mode) { return mode == Mode::sixel || mode == Mode::kitty || mode == Mode::iterm2; }

std::optional<Detected> detect(char** environment, Failure& failure) {
    const char* term = g_environ_getenv(environment, "TERM");
    if (term == nullptr || *term == '\0') {
        failure.reason = "TERM is not set: no terminal to draw the picture on";
        return std::nullopt;
    }
    if (std::string_view(term) == "dumb") {
        failure.reason = "the terminal (TERM=dumb) cannot show a picture";
        return std::nullopt;
    }
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    Detected detected;
    const std::optional<Mode> named = namedMode(environment, detected.notice);
    // This has to come before the sequences are looked up below, so that those added for the named
    // mode are counted as present.
    if (named) {
        ChafaTermInfo* speaker = chafa_term_db_detect(chafa_term_db_get_default(), speakerOf(*named));
        chafa_term_info_supplement(info, speaker);
        chafa_term_info_unref(speaker);
    }
    Mode textMode = bestTextMode(info).value_or(Mode::monochrome);
    const std::optional<TerminfoColours> entry = terminfoColours(term);
    // The terminfo entry can only lower the block mode: 256 colours bring truecolour down to
    // indexed256, while a larger number never raises it. COLORTERM sets this limit aside.
    if (entry && !saysTruecolour(environment)) {
        const Mode most = modeOfColours(entry->colours);
        if (rank(most) < rank(textMode)) textMode = most;
    }
    if (entry) detected.bright = entry->bold;
    detected.info = info;
    detected.named = named;
    // A named pixel mode leaves the terminal's own block mode here: kitty named on a 256-colour
    // terminal gives mode kitty and textMode indexed256. Naming 16 sets both to indexed16.
    detected.textMode = named && !isPixelMode(*named) ? *named : textMode;
    detected.mode = named ? *named : bestPixelMode(info).value_or(textMode);
    detected.blocks = unicodeLocale(environment);
    return detected;
}


bool asksTerminal(const Detected& detected) {
    // A named sixel is asked about only to confirm it. Without a name, the question is put only
    // when no pixel protocol was found, as the answer could then improve on blocks.
    return detected.named ? *detected.named == Mode::sixel : !isPixelMode(detected.mode);
}

// Meant for a Detected for which asksTerminal is true: the named branch takes the name to be sixel
// without checking. No answer leaves everything as it was.
void takeAnswer(Detected& detected, const std::optional<std::vector<int>>& answer) {
    if (!answer) return;
    const bool sixel = listsSixel(*answer);
    if (detected.named) {
        // The named mode stands even when the terminal denies it; only the notice changes.
        if (!sixel) {
            detected.notice = std::string(kModeVariable) +
                              "=sixel, but the terminal says it has no sixel graphics: the picture may not show";
        }
        return;
    }
    if (!sixel) return;
    // The description was made without sixel, so its sequences must be added before the mode is
    // switched. The block mode in textMode stays.
    ChafaTermInfo* speaker = chafa_term_db_detect(chafa_term_db_get_default(), speakerOf(Mode::sixel));
    chafa_term_info_supplement(detected.info, speaker);
    chafa_term_info_unref(speaker);
    detected.mode = Mode::sixel;
}

}  // namespace zcurve::terminal
