// The answer to the device attributes query told apart from what the user
// typed around it, whatever the pieces it arrives in.
#include "device_attributes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zcurve::terminal {
namespace {

struct ScanCase {
    const char* what;
    std::string input;
    std::optional<std::vector<int>> answer;
    std::string typed;
};

TEST(TerminalAnswer, TheAnswerApartFromWhatWasTyped) {
    const std::vector<ScanCase> cases = {
        {"xterm as a VT340", "\033[?63;1;2;3;4;6;8;9;15;16;22;28;29c", {{63, 1, 2, 3, 4, 6, 8, 9, 15, 16, 22, 28, 29}}, ""},
        {"typed around it", "hel\033[?1;2clo\r", {{1, 2}}, "hello\r"},
        // An Escape typed, then keys: not the answer; the answer after it.
        {"an Escape before", "\033x\033[A\033[?62;4c", {{62, 4}}, "\033x\033[A"},
        {"a key's sequence like its start", "\033[?1;2x\033[?64c", {{64}}, "\033[?1;2x"},
        {"no answer", "abc\033", std::nullopt, "abc\033"},
        {"a second answer is typing", "\033[?1c\033[?2c", {{1}}, "\033[?2c"},
        {"an empty answer is none", "\033[?c", std::nullopt, "\033[?c"},
    };
    for (const ScanCase& c : cases) {
        // Whole, and a byte at a time.
        for (const bool bytewise : {false, true}) {
            AnswerScanner scanner;
            if (bytewise) {
                for (const char byte : c.input) scanner.take(std::string(1, byte));
            } else {
                scanner.take(c.input);
            }
            scanner.finish();
            EXPECT_EQ(scanner.answer(), c.answer) << c.what;
            EXPECT_EQ(scanner.typed(), c.typed) << c.what;
        }
    }
}

TEST(TerminalAnswer, SixelIsAFourAmongTheExtensions) {
    EXPECT_TRUE(listsSixel({63, 1, 2, 4, 6}));
    EXPECT_TRUE(listsSixel({62, 4}));
    // A VT100 with the advanced video option, a VT132: no extensions.
    EXPECT_FALSE(listsSixel({1, 2}));
    EXPECT_FALSE(listsSixel({4, 6}));
    EXPECT_FALSE(listsSixel({63, 1, 2, 6, 22}));
}

}  // namespace
}  // namespace zcurve::terminal
