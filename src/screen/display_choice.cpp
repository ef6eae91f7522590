#include "screen/display_choice.h"

namespace zcurve::screen {

DisplayChoice chooseDisplay(const DisplayRequest& request, const platform::HostFacts& facts) {
    switch (request.mode) {
    case DisplayRequest::Mode::none:
        return {};
    case DisplayRequest::Mode::automatic:
        for (const DisplayKind& kind : displayKinds()) {
            if (kind.automatic != nullptr && kind.automatic(facts) && kind.refusal(facts) == nullptr) {
                return {&kind, false, nullptr};
            }
        }
        return {};
    case DisplayRequest::Mode::kind:
        if (const char* refusal = request.kind->refusal(facts)) return {nullptr, true, refusal};
        return {request.kind, true, nullptr};
    }
    return {};
}

}  // namespace zcurve::screen
