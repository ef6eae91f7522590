// Which display kind shows the picture: decided once, as the last pause
// begins, from the user's request and what the host offers. The choice
// itself is pure, the host's facts passed in, so that every path can be
// shown by a table; platform::hostFacts() reads them from the host.
#pragma once

#include "platform/display_host.h"
#include "protocol/failure.h"
#include "screen/display_kinds.h"

namespace zcurve::screen {

struct DisplayChoice {
    const DisplayKind* kind = nullptr;  // nullptr: the picture stays in memory
    // The user asked for a kind that cannot be had, or whose program may
    // fail: why it fails is told in one line on standard error. False: any
    // failure falls back to memory without a word.
    bool tellFailure = false;
    // With no kind and tellFailure: why no program is started (the kind's
    // refusal); empty otherwise.
    Failure refusal;
};

// automatic: the first kind of the table that auto takes and that the host
// offers, else none, silently. A kind: that kind when the host can show
// it, else its refusal. none: none. After a kind that could not be shown
// after all (after): for automatic the next such kind after it in the
// table, else none, silently; for a kind, none.
DisplayChoice chooseDisplay(const DisplayRequest& request, const platform::HostFacts& facts,
                            const DisplayKind* after = nullptr);

}  // namespace zcurve::screen
