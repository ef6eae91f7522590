// The rules of the two-column colour field and of integer conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zcurve {

// What a column of the colour field does with the byte it meets.
enum class ColumnAction {
    endBefore,  // CR or LF: the field ends, the byte stays for the statement's end
    endTaken,   // a comma: the field ends, the comma is taken
    ignore,     // a blank, a tab, or a leading '0': the column is used up
    append,     // anything else: the byte joins the collected text
};

inline constexpr int kColourFieldColumns = 2;

// The action for byte when collectedAny says whether text was collected yet.
ColumnAction classifyColumn(std::uint8_t byte, bool collectedAny);

// The result of a conversion: value when error is 0, else the error number.
struct Conversion {
    std::int32_t value = 0;
    int error = 0;
};

// Converts collected field text: an optional sign, decimal digits, and the
// radix form RADIX#DIGITS (no radix means 16). Empty text and a sign alone
// give 0. Values beyond 32 bits wrap; a two-column field never has them.
Conversion convertInteger(const std::uint8_t* text, std::size_t length);

}  // namespace zcurve
