// The fixed-point field computed the slow way, as the oracle of its tests:
// the exact decimal value of the double in base-10^9 limbs, its leading digits
// rounded to 16 significant digits, those rounded to 9 decimals, each a half up.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/fixed_field.h"

namespace zcurve::testing {

namespace exact {

constexpr int kSignificant = 16;

// A non-negative double's leading decimal digits: |x| = 0.D × 10^exponent.
struct Decimal {
    char digits[kSignificant + 2];  // most significant first, no leading zero
    int count;                      // digits in use
    int exponent;
};

// A natural number in base 10^9, least significant limb first. Large enough
// for the exact value of any double scaled to an integer: 2^1024 has 309
// digits, 2^53 × 5^1074 about 767.
class BigNatural {
public:
    explicit BigNatural(std::uint64_t value) {
        while (value != 0) {
            limbs_[size_++] = static_cast<std::uint32_t>(value % kBase);
            value /= kBase;
        }
    }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0) {
            limbs_[size_++] = static_cast<std::uint32_t>(carry % kBase);
            carry /= kBase;
        }
    }

    // Writes the leading decimal digits (at least 19 where the number has
    // them) into out; returns how many were written and sets total to the
    // number's full digit count.
    int leadingDigits(char* out, int& total) const {
        int written = 0;
        const std::uint32_t top = limbs_[size_ - 1];
        char topText[10];
        int topLength = 0;
        for (std::uint32_t rest = top; rest != 0; rest /= 10) {
            topText[topLength++] = static_cast<char>('0' + rest % 10);
        }
        for (int i = topLength - 1; i >= 0; --i) out[written++] = topText[i];
        for (int limb = size_ - 2; limb >= 0 && limb >= size_ - 3; --limb) {
            std::uint32_t rest = limbs_[limb];
            for (int i = 8; i >= 0; --i) {
                out[written + i] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            written += 9;
        }
        total = topLength + 9 * (size_ - 1);
        return written;
    }

private:
    static constexpr std::uint32_t kBase = 1000000000U;
    std::uint32_t limbs_[96] = {};
    int size_ = 0;
};

// The exact value of a finite, nonzero |x| rounded to 16 significant digits,
// a half rounded up, trailing zeros removed.
inline Decimal sixteenDigits(double magnitude) {
    int binaryExponent = 0;
    const double fraction = std::frexp(magnitude, &binaryExponent);
    // magnitude = mantissa × 2^(binaryExponent − 53) with an integral mantissa.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = binaryExponent - 53;
    int decimalShift = 0;

    BigNatural number(mantissa);
    if (shift >= 0) {
        for (; shift >= 29; shift -= 29) number.multiply(1U << 29);
        number.multiply(1U << shift);
    } else {
        // m × 2^-k = m × 5^k × 10^-k.
        int k = -shift;
        decimalShift = -k;
        for (; k >= 13; k -= 13) number.multiply(1220703125U);  // 5^13
        std::uint32_t tail = 1;
        for (; k > 0; --k) tail *= 5;
        number.multiply(tail);
    }

    char lead[32];
    int total = 0;
    const int available = number.leadingDigits(lead, total);

    Decimal result{};
    result.exponent = total + decimalShift;
    const int kept = available < kSignificant ? available : kSignificant;
    std::memcpy(result.digits, lead, static_cast<std::size_t>(kept));
    result.count = kept;
    if (available > kSignificant && lead[kSignificant] >= '5') {
        int at = kept - 1;
        while (at >= 0 && result.digits[at] == '9') result.digits[at--] = '0';
        if (at >= 0) {
            ++result.digits[at];
        } else {
            result.digits[0] = '1';
            result.count = 1;
            ++result.exponent;
        }
    }
    while (result.count > 1 && result.digits[result.count - 1] == '0') --result.count;
    return result;
}

inline FixedField asterisks() {
    FixedField field;
    field.fill('*');
    return field;
}

}  // namespace exact

inline FixedField exactFixedField(double value) {
    using exact::Decimal;
    using exact::kSignificant;
    if (!std::isfinite(value)) return exact::asterisks();

    bool negative = value < 0.0;  // a negative zero counts as non-negative
    Decimal d{};
    if (value == 0.0) {
        d.digits[0] = '0';
        d.count = 1;
        d.exponent = 0;
    } else {
        d = exact::sixteenDigits(std::fabs(value));
    }

    int before = value == 0.0 ? 0 : d.exponent;  // digits before the point
    int keep = before + kFieldDecimals;                // significant digits to keep
    char kept[kSignificant + 2];
    int keptCount = 0;

    if (keep < 0) {
        negative = false;
        before = -kFieldDecimals;
    } else if (d.count > keep) {
        std::memcpy(kept, d.digits, static_cast<std::size_t>(keep));
        keptCount = keep;
        if (d.digits[keep] >= '5') {
            int at = keep - 1;
            while (at >= 0 && kept[at] == '9') kept[at--] = '0';
            if (at >= 0) {
                ++kept[at];
            } else {
                // The carry ran through every kept digit: 1 followed by zeros.
                kept[0] = '1';
                for (int i = 1; i <= keep; ++i) kept[i] = '0';
                ++before;
                ++keep;
                keptCount = keep;
            }
        } else if (keep == 0) {
            negative = false;
        }
    } else {
        std::memcpy(kept, d.digits, static_cast<std::size_t>(d.count));
        keptCount = d.count;
    }

    const int length = (negative ? 1 : 0) + (before > 0 ? before : 0) + 1 + kFieldDecimals;
    if (length > kFieldWidth) return exact::asterisks();

    // The field's text, right-aligned in blanks: length characters, which
    // fit, as checked above.
    std::string text(static_cast<std::size_t>(kFieldWidth - length), ' ');
    int next = 0;  // next kept digit; zeros stand in once they run out
    auto digit = [&]() { return next < keptCount ? kept[next++] : '0'; };
    if (negative) text += '-';
    for (int i = 0; i < before; ++i) text += digit();
    text += '.';
    for (int i = 0; i < kFieldDecimals; ++i) text += i < -before ? '0' : digit();
    FixedField field;
    std::memcpy(field.data(), text.data(), field.size());
    return field;
}

}  // namespace zcurve::testing
