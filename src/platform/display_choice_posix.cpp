// The host's facts for the choice of display, on POSIX.
#include <unistd.h>

#include <cstdlib>

#include "platform/display_choice.h"

namespace zcurve::platform {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

HostFacts hostFacts() {
    HostFacts facts;
    facts.x11 = isSet("DISPLAY");
    facts.wayland = isSet("WAYLAND_DISPLAY");
    facts.inputTerminal = ::isatty(0) == 1;
    facts.outputTerminal = ::isatty(1) == 1;
    facts.term = std::getenv("TERM");
    return facts;
}

}  // namespace zcurve::platform
