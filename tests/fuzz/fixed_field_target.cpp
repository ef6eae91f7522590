#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/fixed_field.h"
#include "exact_fixed_field.h"
#include "fuzz_targets.h"

namespace zcurve::fuzz {

namespace {

void compare(double value) {
    const FixedField fast = formatFixed(value);
    const FixedField exact = testing::exactFixedField(value);
    if (fast != exact) {
        std::fprintf(stderr, "fixed field of %a: \"%.12s\", the exact conversion \"%.12s\"\n", value, fast.data(),
                     exact.data());
        std::abort();
    }
}

// The value and its neighbours 1 unit in the last place away, either sign.
void compareAround(double value) {
    for (double v : {std::nextafter(value, -INFINITY), value, std::nextafter(value, INFINITY)}) {
        compare(v);
        compare(-v);
    }
}

}  // namespace

int fuzzFixedField(const std::uint8_t* data, std::size_t size) {
    int compared = 0;
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint8_t chunk[8] = {};
        std::memcpy(chunk, data + at, size - at < 8 ? size - at : 8);
        std::uint64_t word = 0;
        for (std::uint8_t byte : chunk) word = word << 8 | byte;

        // The bits as a double, whatever they make.
        compare(std::bit_cast<double>(word));
        // A magnitude where the field shows digits: 2^-36 to 2^8.
        const double unit = static_cast<double>(word >> 11) * 0x1p-53;
        compareAround(std::ldexp(1.0 + unit, static_cast<int>(word % 45) - 36));
        // A half of the ninth decimal, (n + 1/2) × 10^-9, up to the widest field.
        compareAround((static_cast<double>(word % 100000000000ULL) + 0.5) / 1e9);
        // A half of the sixteenth significant digit, which decides the first rounding.
        char text[64];
        std::snprintf(text, sizeof text, "%llu5e%d",
                      static_cast<unsigned long long>(1000000000000000ULL + (word >> 8) % 9000000000000000ULL),
                      static_cast<int>(word % 14) - 28);
        compareAround(std::strtod(text, nullptr));
        compared += 1 + 3 * 6;
    }
    return compared;
}

}  // namespace zcurve::fuzz
