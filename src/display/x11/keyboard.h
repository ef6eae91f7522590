// The keys the window answers, found through the server's keyboard mapping:
// which keysym a key press gives is worked out here from the mapping the
// server hands out, as the core protocol describes it, rather than with a
// keysyms library for three keys.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/display_protocol.h"

namespace zcurve::x11 {

inline constexpr std::uint32_t kKeysymReturn = 0xFF0D;
inline constexpr std::uint32_t kKeysymKeypadEnter = 0xFF8D;
inline constexpr std::uint32_t kKeysymEscape = 0xFF1B;

class Keyboard {
public:
    // Takes the server's mapping: perKeycode keysyms for each keycode from
    // firstKeycode on, count keysyms in all. It replaces what came before.
    void setMapping(std::uint8_t firstKeycode, int perKeycode, const std::uint32_t* keysyms, int count);

    // Enter for Return and keypad Enter, Escape for Escape, nothing for any
    // other key: keycode pressed with the modifier state of the key event.
    std::optional<protocol::Key> keyFor(std::uint8_t keycode, std::uint16_t state) const;

private:
    std::uint8_t first_ = 0;
    int perKeycode_ = 0;
    std::vector<std::uint32_t> keysyms_;
};

}  // namespace zcurve::x11
