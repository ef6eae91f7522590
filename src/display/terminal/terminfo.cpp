#include "terminfo.h"

#include <curses.h>
#include <term.h>

namespace zcurve::terminal {

std::optional<int> terminfoColours(const char* term) {
    int error = 0;
    // Descriptor -1: the entry alone, no terminal's size asked.
    if (setupterm(term, -1, &error) != OK) return std::nullopt;
    char name[] = "colors";
    const int colours = tigetnum(name);
    del_curterm(cur_term);
    return colours > 0 ? colours : 0;
}

}  // namespace zcurve::terminal
