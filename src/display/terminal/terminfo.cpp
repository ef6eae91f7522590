#include "terminfo.h"

#include <curses.h>
#include <term.h>

#include <algorithm>

namespace zcurve::terminal {

std::optional<TerminfoColours> terminfoColours(const char* term) {
    int error = 0;
    // Descriptor -1: the entry alone, no terminal's size asked.
    if (setupterm(term, -1, &error) != OK) return std::nullopt;
    char colours[] = "colors";
    char bold[] = "bold";
    TerminfoColours found;
    found.colours = std::max(0, tigetnum(colours));
    // Null where the entry lacks it; (char*) -1 where the name is no string's.
    const char* sequence = tigetstr(bold);
    if (sequence != nullptr && sequence != reinterpret_cast<const char*>(-1)) found.bold = sequence;
    del_curterm(cur_term);
    return found;
}

}  // namespace zcurve::terminal
