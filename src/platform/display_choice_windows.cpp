// The host's facts for the choice of display, on Windows: whether the
// process has a desktop that a window can be shown on.
#include <windows.h>

#include "platform/display_choice.h"

namespace zcurve::platform {

HostFacts hostFacts() {
    HostFacts facts;
    facts.windowSystem = WindowSystem::desktop;
    // The interactive window station is the visible one; a service's, or a
    // session without a user's desktop, shows nothing.
    const HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    facts.desktop = station != nullptr &&
                    GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) != 0 &&
                    (flags.dwFlags & WSF_VISIBLE) != 0;
    return facts;
}

}  // namespace zcurve::platform
