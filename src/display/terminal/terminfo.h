// What the terminfo database says of a terminal, apart from everything else:
// its header defines a macro for every capability's name.
#pragma once

#include <optional>

namespace zcurve::terminal {

// The colours the terminal of this TERM name has by its terminfo entry: 0
// where the entry names none; nothing where there is no entry for it.
std::optional<int> terminfoColours(const char* term);

}  // namespace zcurve::terminal
