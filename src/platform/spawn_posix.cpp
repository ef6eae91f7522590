#include "platform/spawn_posix.h"

#include <csignal>

namespace zcurve::platform {

void startWithCleanSignals(posix_spawnattr_t& attributes) {
    // Every signal, the C library's own real-time ones included. sigfillset
    // leaves out the signals below SIGRTMIN that glibc reserves for itself,
    // and posix_spawn would then start the child with those ignored; their
    // bits are set here directly, as the set's layout on Linux has them.
    sigset_t all;
    sigfillset(&all);
    constexpr int bitsPerWord = 8 * sizeof(unsigned long);
    for (int sig = 32; sig < SIGRTMIN; ++sig) {
        all.__val[(sig - 1) / bitsPerWord] |= 1UL << ((sig - 1) % bitsPerWord);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace zcurve::platform
