// The fixed-point field: the exact decimal value of a double, rounded twice
// as the reports always rounded it, in 64-bit integer arithmetic.
#include "console/fixed_field.h"

#include <cstdint>
#include <cstring>

namespace zcurve {

namespace {

// A 128-bit natural number as two 64-bit halves: plain C++, so that every
// compiler and host computes the same digits.
struct Wide {
    std::uint64_t high, low;
};

Wide multiply(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kLow = 0xFFFFFFFFU;
    const std::uint64_t lowLow = (a & kLow) * (b & kLow);
    const std::uint64_t lowHigh = (a & kLow) * (b >> 32);
    const std::uint64_t highLow = (a >> 32) * (b & kLow);
    const std::uint64_t highHigh = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLow) + (highLow & kLow);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & kLow)};
}

// floor(w / 2^shift), 0 < shift < 128, for a quotient that fits in 64 bits.
std::uint64_t shiftDown(Wide w, int shift) {
    if (shift >= 64) return w.high >> (shift - 64);
    return (w.low >> shift) | (w.high << (64 - shift));
}

// Bit `at` of w, 0 ≤ at < 128.
std::uint64_t bit(Wide w, int at) { return (at >= 64 ? w.high >> (at - 64) : w.low >> at) & 1U; }

constexpr std::uint64_t kTen15 = 1000000000000000ULL;
constexpr std::uint64_t kTen16 = 10000000000000000ULL;

constexpr auto kPowersOfFive = [] {
    std::uint64_t powers[28] = {};
    std::uint64_t p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 5;
    }
    return std::to_array(powers);
}();

constexpr auto kPowersOfTen = [] {
    std::uint64_t powers[20] = {};
    std::uint64_t p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return std::to_array(powers);
}();

FixedField asterisks() {
    FixedField field;
    field.fill('*');
    return field;
}

// round(|x| × 10^9), |x| first rounded to 16 significant digits, each a half
// up, for 10^-10 < |x| < 100 (normal, so |x| = significand × 2^exponent with
// a 53-bit significand).
std::uint64_t ninthDecimalUnits(std::uint64_t significand, int exponent) {
    // E with 10^(E−1) ≤ |x| < 10^E, first estimated from the binary
    // exponent (78913 / 2^18 is just below log10 2), then made exact by the
    // count of digits of |x| × 10^(16−E), which must be 16.
    int decimal = ((exponent + 52) * 78913 >> 18) + 1;
    for (;;) {
        // |x| × 10^k = significand × 5^k × 2^(exponent + k); k lies in 14..27
        // for the magnitudes here, and the shift in 31..66.
        const int k = 16 - decimal;
        const Wide scaled = multiply(significand, kPowersOfFive[static_cast<std::size_t>(k)]);
        const int shift = -(exponent + k);
        const std::uint64_t truncated = shiftDown(scaled, shift);
        if (truncated >= kTen16) {
            ++decimal;
        } else if (truncated < kTen15) {
            --decimal;
        } else {
            // The 16 significant digits, the first bit below them deciding a half up.
            const std::uint64_t sixteen = truncated + bit(scaled, shift - 1);
            // They stand for sixteen × 10^(decimal − 16): to units of 10^-9
            // that is a division by 10^(7 − decimal), again a half up.
            const std::uint64_t divisor = kPowersOfTen[static_cast<std::size_t>(7 - decimal)];
            return (sixteen + divisor / 2) / divisor;
        }
    }
}

}  // namespace

FixedField formatFixed(double value) {
    // Copied rather than std::bit_cast: the browser build's C++ library
    // (emscripten 3.1.6) has no bit_cast.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const double magnitude = negative ? -value : value;
    if (biased == 0x7FF || magnitude >= 100.0) return asterisks();  // three digits before the point, or none at all

    // Below 10^-10 even the 16-digit form rounds to zero at the ninth decimal.
    std::uint64_t units = 0;
    if (magnitude > 1e-10) {
        units = ninthDecimalUnits((bits & 0xFFFFFFFFFFFFFULL) | (1ULL << 52), biased - 1075);
    }

    const std::uint64_t whole = units / 1000000000U;
    std::uint64_t fraction = units % 1000000000U;
    const bool sign = negative && units != 0;  // no sign on a value shown as zero
    if (whole >= (sign ? 10U : 100U)) return asterisks();

    FixedField field;
    field.fill(' ');
    int at = kFieldWidth;
    for (int i = 0; i < kFieldDecimals; ++i) {
        field[static_cast<std::size_t>(--at)] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    field[static_cast<std::size_t>(--at)] = '.';
    for (std::uint64_t rest = whole; rest != 0; rest /= 10) {
        field[static_cast<std::size_t>(--at)] = static_cast<char>('0' + rest % 10);
    }
    if (sign) field[static_cast<std::size_t>(--at)] = '-';
    return field;
}

}  // namespace zcurve
