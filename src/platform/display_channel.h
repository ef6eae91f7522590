// The host's end of the channel on which a display program's messages
// arrive, for the host's console wait alone: a read of standard input waits
// on it too, so that Enter, Escape or a closed window in the picture ends
// the read at once. The shared stages see the Display and never this.
#pragma once

#include <cstdint>

namespace zcurve::platform {

// What the host's wait takes: a file descriptor on POSIX, the HANDLE of an
// event on Windows.
using ChannelHandle = std::intptr_t;
inline constexpr ChannelHandle kNoChannel = -1;

class DisplayChannel {
public:
    virtual ~DisplayChannel() = default;

    // The handle to wait on for the display program's messages, or
    // kNoChannel while no display program shows the picture. Once it is
    // signalled (readable), Display::serviceEvents takes what arrived.
    virtual ChannelHandle channel() const = 0;
};

}  // namespace zcurve::platform
