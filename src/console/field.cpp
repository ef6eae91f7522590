/*
 * Turns the bytes of a colour field into a number in two steps that share no state. The caller
 * asks classifyColumn about each byte and collects those to append, then passes the collected text
 * to convertInteger. A failure comes back as an error number beside a zero value, so reporting
 * stays with the caller.
 */
#include "console/field.h"

#include "console/errors.h"

namespace zcurve {

ColumnAction classifyColumn(std::uint8_t byte, bool collectedAny) {
    switch (byte) {
    case '\r':
    case '\n':
        return ColumnAction::endBefore;
    case ',':
        return ColumnAction::endTaken;
    case ' ':
    case '\t':
        return ColumnAction::ignore;
    // Only zeros before the first collected byte vanish: "05" collects "5", while "10" keeps both.
    case '0':
        return collectedAny ? ColumnAction::append : ColumnAction::ignore;
    default:
        return ColumnAction::append;
    }
}

namespace {

// The digit value of a byte in radices up to 36, or -1.
int digitValue(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'z') return byte - 'a' + 10;
    return -1;
}

}  // namespace

Conversion convertInteger(const std::uint8_t* text, std::size_t length) {
    std::size_t at = 0;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Unsigned arithmetic: wrapping is defined, and the result is taken modulo 2^32.
    std::uint32_t value = 0;
    while (at < length && text[at] >= '0' && text[at] <= '9') {
        value = value * 10U + static_cast<std::uint32_t>(text[at] - '0');
        ++at;
    }
    if (at < length) {
        if (text[at] != '#') return {0, errorNotInteger};
        // A zero prefix counts as no prefix, so "0#A" gives 10 just as "#A" does.
        const std::uint32_t radix = value == 0 ? 16U : value;
        if (radix < 2 || radix > 36) return {0, errorBadRadix};
        ++at;
        value = 0;
        while (at < length) {
            const int digit = digitValue(text[at]);
            if (digit < 0 || static_cast<std::uint32_t>(digit) >= radix) break;
            value = value * radix + static_cast<std::uint32_t>(digit);
            ++at;
        }
        if (at < length) return {0, text[at] == '#' ? errorSecondRadix : errorNotInteger};
    }
    // For "-9", 0 - 9 wraps to 4294967287, which the cast turns into -9.
    if (negative) value = 0U - value;
    return {static_cast<std::int32_t>(value), 0};
}

}  // namespace zcurve
