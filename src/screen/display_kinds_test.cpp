#include "screen/display_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace zcurve::screen {
namespace {

// Each row can be told apart from every other and from the words that are
// no kind, and its program can be started on both hosts: an argument goes
// into a Windows command line in quotes, which it must not hold.
TEST(DisplayKinds, EveryRowIsWhole) {
    std::set<std::string_view> words{"auto", "none"};
    std::set<std::string_view> programs;
    for (const DisplayKind& kind : displayKinds()) {
        const std::string_view word = kind.word;
        EXPECT_TRUE(words.insert(word).second) << word << " names two kinds, or is auto or none";
        ASSERT_NE(kind.program, nullptr) << word;
        EXPECT_TRUE(programs.insert(kind.program).second) << kind.program << " shows two kinds";
        EXPECT_EQ(std::string_view(kind.program).rfind("zcurve-", 0), 0U) << kind.program;
        EXPECT_NE(kind.failure, nullptr) << word;
        EXPECT_NE(kind.offered, nullptr) << word;
        ASSERT_NE(kind.help, nullptr) << word;
        EXPECT_LE(27 + 10 + std::string_view(kind.help).size(), 80U) << word << ": its help line is too long";
        EXPECT_EQ(findDisplayKind(word), &kind);
    }
    EXPECT_GE(programs.size(), 2U);
    for (const char* other : {"auto", "none", "", "Window", "windows", "term"}) {
        EXPECT_EQ(findDisplayKind(other), nullptr) << other;
    }
}

}  // namespace
}  // namespace zcurve::screen
