#include <csignal>

#include "display/x11/window_program.h"

int main() {
    // A write to a zcurve that has gone fails with EPIPE, and the program
    // ends through that failure rather than through the signal.
    std::signal(SIGPIPE, SIG_IGN);
    return zcurve::x11::runWindowProgram(0, 1);
}
