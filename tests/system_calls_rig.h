// For the tests of the POSIX host: an entry of its system-call table
// (platform/system_posix.h) replaced for a scope and put back at its end,
// and the process's open descriptors counted.
#pragma once

#include <dirent.h>

#include <memory>

#include "platform/system_posix.h"

namespace zcurve::testing {

// Any replaced entry, so that a table of cases can hold different ones.
class Replacement {
public:
    virtual ~Replacement() = default;
};

template <typename Call>
class ReplacedCall final : public Replacement {
public:
    ReplacedCall(Call& entry, Call replacement) : entry_(entry), before_(entry) { entry_ = replacement; }
    ~ReplacedCall() override { entry_ = before_; }
    ReplacedCall(const ReplacedCall&) = delete;
    ReplacedCall& operator=(const ReplacedCall&) = delete;

private:
    Call& entry_;
    Call before_;
};

// entry replaced until the result is destroyed: replace(platform::systemCalls.fork, +[]() -> pid_t { ... }).
template <typename Call>
std::unique_ptr<Replacement> replace(Call& entry, Call replacement) {
    return std::make_unique<ReplacedCall<Call>>(entry, replacement);
}

// How many descriptors the process has open (those in /proc/self/fd, less
// the one that lists them).
inline int openDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    return count - 1;
}

}  // namespace zcurve::testing
