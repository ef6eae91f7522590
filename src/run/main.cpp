/*
 * Ignores broken pipes, puts a console over the POSIX layer and runs the sequence on static,
 * zero-initialised state.
 */
#include "console/console.h"
#include "platform/posix.h"
#include "run/sequence.h"

int main() {
    zcurve::platform::ignoreBrokenPipes();
    zcurve::platform::PosixIo io;
    zcurve::platform::PosixProcesses processes;
    static zcurve::ProgramState state;
    zcurve::Console console(io, processes);
    console.setUp();
    zcurve::runSequence(state, console);
}
