#include "display/x11/keyboard.h"

namespace zcurve::x11 {

namespace {

constexpr std::uint16_t kShiftMask = 1;
constexpr std::uint16_t kLockMask = 2;

}  // namespace

void Keyboard::setMapping(std::uint8_t firstKeycode, int perKeycode, const std::uint32_t* keysyms, int count) {
    first_ = firstKeycode;
    perKeycode_ = perKeycode;
    keysyms_.assign(keysyms, keysyms + (count > 0 ? count : 0));
}

std::optional<protocol::Key> Keyboard::keyFor(std::uint8_t keycode, std::uint16_t state) const {
    if (keycode < first_ || perKeycode_ < 1) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(keycode - first_) * static_cast<std::size_t>(perKeycode_);
    if (at >= keysyms_.size()) return std::nullopt;
    // The first group's two columns: the second is the shifted one, and
    // where it holds no keysym the key gives its first either way.
    std::uint32_t keysym = keysyms_[at];
    if ((state & (kShiftMask | kLockMask)) != 0 && perKeycode_ > 1 && at + 1 < keysyms_.size() &&
        keysyms_[at + 1] != 0) {
        keysym = keysyms_[at + 1];
    }
    if (keysym == kKeysymReturn || keysym == kKeysymKeypadEnter) return protocol::Key::enter;
    if (keysym == kKeysymEscape) return protocol::Key::escape;
    return std::nullopt;
}

}  // namespace zcurve::x11
