// What every child that zcurve starts on POSIX starts with, pause command or
// display program alike.
#pragma once

#include <spawn.h>

namespace zcurve::platform {

// Sets attributes so that the child starts with the default disposition of
// every signal (zcurve's own ignored SIGPIPE and SIGXFSZ are not its) and an
// empty signal mask.
void startWithCleanSignals(posix_spawnattr_t& attributes);

}  // namespace zcurve::platform
