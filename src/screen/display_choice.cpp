/*
 * Turns a request and the host's facts into a display kind or a refusal: auto scans the table in
 * order, while a named kind is only asked whether it refuses.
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
        // after must point into this same table, as its index comes from pointer subtraction:
        // after entry 0 the scan resumes at 1, and after the last entry it finds nothing.
        const std::size_t first = after == nullptr ? 0 : static_cast<std::size_t>(after - kinds.data()) + 1;
        for (std::size_t i = first; i < kinds.size(); ++i) {
            const DisplayKind& kind = kinds[i];
            if (kind.automatic != nullptr && kind.automatic(facts) && kind.refusal(facts) == nullptr) {
                return {&kind, false, nullptr};
            }
        }
        return {};
    }
    case DisplayRequest::Mode::kind:
        if (after != nullptr) return {};
        if (const char* refusal = request.kind->refusal(facts)) return {nullptr, true, refusal};
        return {request.kind, true, nullptr};
    }
    return {};
}

}  // namespace zcurve::screen
