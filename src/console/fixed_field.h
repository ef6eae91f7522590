// The fixed-point field of the reports: a double as 12 characters with 9
// digits after the point. Pure: exact decimal arithmetic, no console.
#pragma once

#include <array>

namespace zcurve {

inline constexpr int kFieldWidth = 12;
inline constexpr int kFieldDecimals = 9;

using FixedField = std::array<char, kFieldWidth>;

// Renders a value as its report field: the exact value rounded to 16
// significant digits (a half up), that rounded to 9 decimals (a half up),
// right-justified, no zero before the point, no sign on a value shown as
// zero; 12 asterisks when the text does not fit (and for infinities and NaN).
FixedField formatFixed(double value);

}  // namespace zcurve
