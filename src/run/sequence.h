// The run sequence: every stage once, in its fixed order, from the first
// console read to the stop.
#pragma once

#include "console/console.h"
#include "run/state.h"

namespace zcurve {

// Runs the program on state (zero at start) through console. Ends the
// process through the console's stop or its fatal error report.
[[noreturn]] void runSequence(ProgramState& state, Console& console);

}  // namespace zcurve
