// The terminal's modes, where there are none to keep: in a page no display
// program draws on a terminal, so nothing is saved and nothing is given back.
#include "platform/terminal.h"

namespace zcurve::platform {

namespace {

class NoTerminal final : public SavedTerminal {
public:
    void giveBack(std::string_view) override {}
};

}  // namespace

std::unique_ptr<SavedTerminal> saveTerminal() { return std::make_unique<NoTerminal>(); }

}  // namespace zcurve::platform
