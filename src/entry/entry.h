// The program's entry: options, the platform, and the run.
#pragma once

namespace zcurve {

// Runs zcurve with the command line; returns an exit status only for
// --help, --version and a bad command line (see options.h), else the run
// ends the process itself.
int runProgram(int argc, char** argv);

}  // namespace zcurve
