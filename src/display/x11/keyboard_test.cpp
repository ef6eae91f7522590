/*
 * Checks which key a keycode and modifier state give, using small mappings built by hand. A helper
 * makes a two-column mapping that a table of presses runs through; the other tests replace that
 * mapping or ask a keyboard that never had one.
 */
#include "display/x11/keyboard.h"

#include <gtest/gtest.h>

namespace zcurve::x11 {
namespace {

constexpr std::uint16_t kShift = 1;
constexpr std::uint16_t kLock = 2;
// Outside the modifiers keyFor() looks at, so it must leave the first column chosen.
constexpr std::uint16_t kControl = 4;

// A mapping of two keysyms a keycode from keycode 8 on, like a server's
// first group: the unshifted keysym, then the shifted one (0: none).
Keyboard keyboard() {
    // Keycodes 8 to 109 take 204 slots; those not set below stay 0 and give no key.
    std::vector<std::uint32_t> keysyms(2 * (110 - 8), 0);
    const auto set = [&](int keycode, std::uint32_t plain, std::uint32_t shifted) {
        keysyms[static_cast<std::size_t>(2 * (keycode - 8))] = plain;
        keysyms[static_cast<std::size_t>(2 * (keycode - 8) + 1)] = shifted;
    };
    set(9, kKeysymEscape, 0);
    set(36, kKeysymReturn, 0);
    set(38, 'a', 'A');
    set(50, 0xFFE1, 0);  // Shift_L
    set(104, kKeysymKeypadEnter, kKeysymKeypadEnter);
    set(105, 'x', kKeysymReturn);
    Keyboard result;
    // The keysyms are copied, so the local vector may end with this function.
    result.setMapping(8, 2, keysyms.data(), static_cast<int>(keysyms.size()));
    return result;
}

struct Press {
    // An int, so that a failure prints a number where a std::uint8_t would print a character.
    int keycode;
    std::uint16_t state;
    std::optional<protocol::Key> key;
};

TEST(Keyboard, ReturnKeypadEnterAndEscapeAreTheKeys) {
    const Keyboard map = keyboard();
    const Press presses[] = {
        {36, 0, protocol::Key::enter},
        {36, kShift, protocol::Key::enter},  // no shifted keysym: the key's own
        {36, kControl, protocol::Key::enter},
        {104, 0, protocol::Key::enter},
        {9, 0, protocol::Key::escape},
        {9, kLock, protocol::Key::escape},
        {38, 0, std::nullopt},
        {38, kShift, std::nullopt},
        {50, 0, std::nullopt},
        {105, 0, std::nullopt},  // Return only when shifted
        {105, kShift, protocol::Key::enter},
        {7, 0, std::nullopt},    // below the mapping
        {110, 0, std::nullopt},  // past its end
        {255, 0, std::nullopt},
    };
    for (const Press& press : presses) {
        EXPECT_EQ(map.keyFor(static_cast<std::uint8_t>(press.keycode), press.state), press.key)
            << "keycode " << press.keycode << " state " << press.state;
    }
}

TEST(Keyboard, ANewMappingReplacesTheOld) {
    Keyboard map = keyboard();
    const std::uint32_t moved[] = {kKeysymEscape, 0, kKeysymReturn, 0};  // keycodes 20 and 21
    map.setMapping(20, 2, moved, 4);
    EXPECT_EQ(map.keyFor(20, 0), protocol::Key::escape);
    EXPECT_EQ(map.keyFor(21, 0), protocol::Key::enter);
    // Keycode 9 is now below the first, 20, and 36 would start at index (36 - 20) * 2 = 32 of only
    // 4 keysyms.
    EXPECT_EQ(map.keyFor(9, 0), std::nullopt);
    EXPECT_EQ(map.keyFor(36, 0), std::nullopt);
}

TEST(Keyboard, NoMappingNoKeys) {
    // perKeycode_ is still 0 here, so keyFor() returns before it looks into the empty table.
    const Keyboard map;
    EXPECT_EQ(map.keyFor(36, 0), std::nullopt);
}

}  // namespace
}  // namespace zcurve::x11
