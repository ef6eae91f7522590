/*
 * Picks a display kind from the request and the host's facts alone, keeping no state; a caller
 * whose kind could not be shown passes it back as after.
 */
#include "screen/display_choice.h"

#include <cstddef>
#include <span>

namespace zcurve::screen {

DisplayChoice chooseDisplay(const DisplayRequest& request, const platform::HostFacts& facts,
                            const DisplayKind* after) {
    switch (request.mode) {
    case DisplayRequest::Mode::none:
        return {};
    case DisplayRequest::Mode::automatic: {
        const std::span<const DisplayKind> kinds = displayKinds();
        // after must point into the table of displayKinds(), since its index comes from pointer
        // subtraction: after at index 0 starts the search at 1.
        const std::size_t first = after == nullptr ? 0 : static_cast<std::size_t>(after - kinds.data()) + 1;
        for (std::size_t i = first; i < kinds.size(); ++i) {
            const DisplayKind& kind = kinds[i];
            Failure refusal;
            if (kind.automatic != nullptr && kind.automatic(facts) && kind.offered(facts, refusal)) {
                return {&kind, false, {}};
            }
        }
        return {};
    }
    case DisplayRequest::Mode::kind: {
        if (after != nullptr) return {};
        DisplayChoice refused{nullptr, true, {}};
        if (!request.kind->offered(facts, refused.refusal)) return refused;
        return {request.kind, true, {}};
    }
    }
    return {};
}

}  // namespace zcurve::screen
