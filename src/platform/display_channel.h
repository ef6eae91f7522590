// The host's end of the channel on which a display program's messages
// arrive, for the host's console wait alone: a read of standard input waits
// on it too, so that Enter, Escape or a closed window in the picture ends
// the read at once. The shared stages see the Display and never this.
#pragma once

namespace zcurve::platform {

class DisplayChannel {
public:
    virtual ~DisplayChannel() = default;

    // The descriptor to wait on for the display program's messages, or -1
    // while no display program shows the picture. Once it is readable,
    // Display::serviceEvents takes what arrived.
    virtual int channel() const = 0;
};

}  // namespace zcurve::platform
