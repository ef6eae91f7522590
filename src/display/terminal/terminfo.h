// What the terminfo database says of a terminal, apart from everything else:
// its header defines a macro for every capability's name.
#pragma once

#include <optional>
#include <string>

namespace zcurve::terminal {

// What a terminal's terminfo entry says of its colours.
struct TerminfoColours {
    int colours = 0;   // 0 where the entry names none
    std::string bold;  // its bold attribute's bytes; empty where it has none
};

// The entry of the terminal of this TERM name; nothing where there is none.
std::optional<TerminfoColours> terminfoColours(const char* term);

}  // namespace zcurve::terminal
