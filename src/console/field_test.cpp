/*
 * Checks the two field functions apart from any console, feeding them literal text and bytes.
 * Tables pair each input with its expected outcome, and a failing row prints its input, so one run
 * shows every mismatch. Long numbers have a test of their own, because a two-column field cannot
 * produce them.
 */
#include "console/field.h"

#include <gtest/gtest.h>
#include <string>

#include "console/errors.h"

namespace zcurve {
namespace {

Conversion convert(const std::string& text) {
    return convertInteger(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(ConvertInteger, ValuesAndErrors) {
    struct Case {
        const char* text;
        std::int32_t value;
        int error;
    };
    // "36#Zz" shows that letter case does not matter: both letters are 35, giving 1295. In "##"
    // the first marker selects radix 16 and the second is the error.
    const Case cases[] = {
        {"", 0, 0},       {"+", 0, 0},      {"-", 0, 0},        {"5", 5, 0},
        {"-9", -9, 0},    {"+7", 7, 0},     {"99", 99, 0},      {"#A", 10, 0},
        {"#f", 15, 0},    {"#", 0, 0},      {"9#", 0, 0},       {"-#F", -15, 0},
        {"2#101", 5, 0},  {"36#Zz", 35 * 36 + 35, 0},           {"10#19", 19, 0},
        {"1#", 0, 6303},  {"37#1", 0, 6303}, {"0#1", 1, 0},     {"##", 0, 6302},
        {"#1#", 0, 6302}, {"#G", 0, 6101},  {"2#2", 0, 6101},   {"A", 0, 6101},
        {"1-", 0, 6101},  {"1.", 0, 6101},  {"--", 0, 6101},    {"+-", 0, 6101},
        {"#-", 0, 6101},  {"\x80", 0, 6101},
    };
    for (const Case& c : cases) {
        const Conversion result = convert(c.text);
        EXPECT_EQ(result.error, c.error) << '"' << c.text << '"';
        if (c.error == 0) {
            EXPECT_EQ(result.value, c.value) << '"' << c.text << '"';
        }
    }
}

// 4294967296 is 2^32 and wraps to 0. 2147483648 is 2^31, which is its own negation modulo 2^32, so
// both signs give INT32_MIN.
TEST(ConvertInteger, LongTextsWrapInsteadOfOverflowing) {
    EXPECT_EQ(convert("4294967296").value, 0);
    EXPECT_EQ(convert("2147483648").value, INT32_MIN);
    EXPECT_EQ(convert("-2147483648").value, INT32_MIN);
}

TEST(ClassifyColumn, EachKindOfByte) {
    struct Case {
        std::uint8_t byte;
        bool collectedAny;
        ColumnAction action;
    };
    const Case cases[] = {
        {'\r', false, ColumnAction::endBefore}, {'\n', true, ColumnAction::endBefore},
        {',', false, ColumnAction::endTaken},    {' ', true, ColumnAction::ignore},
        {'\t', false, ColumnAction::ignore},     {'0', false, ColumnAction::ignore},
        {'0', true, ColumnAction::append},       {0, false, ColumnAction::append},
        {0xFF, false, ColumnAction::append},
    };
    for (const Case& c : cases) {
        // The byte is widened to int so that a failure prints its number, not a raw character.
        EXPECT_EQ(classifyColumn(c.byte, c.collectedAny), c.action) << int{c.byte} << " " << c.collectedAny;
    }
}

}  // namespace
}  // namespace zcurve
