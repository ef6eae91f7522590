// What the host's waits take besides a file descriptor: a file descriptor on
// POSIX, the HANDLE of an event on Windows.
#pragma once

#include <cstdint>

namespace zcurve::platform {

using ChannelHandle = std::intptr_t;
inline constexpr ChannelHandle kNoChannel = -1;

}  // namespace zcurve::platform
