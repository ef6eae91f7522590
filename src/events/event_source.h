// What the console's reads hear besides standard input: something outside
// zcurve that can end a read as a typed line does (Enter, Escape or a
// closed window in the picture). An interface so that the console waits on
// the display side without knowing it, and a test brings its own.
#pragma once

#include "platform/channel.h"

namespace zcurve {

class EventSource {
public:
    virtual ~EventSource() = default;

    // Takes what the source sent, without waiting; true when the user
    // pressed Enter or Escape in the picture or closed it, since the last
    // call (during the frames too).
    virtual bool serviceEvents() = 0;
    // What a read waits on with standard input for what the source sends
    // (serviceEvents then takes it), or platform::kNoChannel while it can
    // send nothing.
    virtual platform::ChannelHandle channel() const = 0;
};

}  // namespace zcurve
