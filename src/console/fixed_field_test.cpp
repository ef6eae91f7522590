#include "console/fixed_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exact_fixed_field.h"
#include "sampling/sampling.h"
#include "transcript.h"

namespace zcurve {
namespace {

std::string field(double value) {
    const FixedField f = formatFixed(value);
    return {f.begin(), f.end()};
}

struct Case {
    double value;
    const char* text;
};

const Case kCases[] = {
    {0.0, "  .000000000"},
    {-0.0, "  .000000000"},
    {0.5, "  .500000000"},
    {-0.5, " -.500000000"},
    {9.9999999996, "10.000000000"},
    {99.9999999994, "99.999999999"},
    {99.9999999995, "************"},
    {1e6, "************"},
    {-9.9999999994, "-9.999999999"},
    {-9.9999999995, "************"},
    {-4e-10, "  .000000000"},
    {-5e-10, " -.000000001"},
    {6e-10, "  .000000001"},
    {1e-10, "  .000000000"},
    {1e-300, "  .000000000"},
    {-1e-300, "  .000000000"},
    {std::numeric_limits<double>::denorm_min(), "  .000000000"},
    // The 16-digit form comes first: these doubles lie just below the half.
    {0.1234567895, "  .123456790"},
    {1.0000000015, " 1.000000002"},
    // Exactly 2.000000000499999597...: the 17th digit is a 5, so the
    // 16-digit form rounds up to ...500000, and that rounds up again.
    {2.0000000004999996, " 2.000000001"},
    {-9.217839017057024, "-9.217839017"},
    {-0.34874278261168545, " -.348742783"},
    {0.7534047885677855, "  .753404789"},
    {12.5, "12.500000000"},
    {std::numeric_limits<double>::max(), "************"},
    {std::numeric_limits<double>::infinity(), "************"},
    {std::nan(""), "************"},
};

TEST(FormatFixed, Cases) {
    for (const Case& c : kCases) {
        EXPECT_EQ(field(c.value), c.text) << "value " << c.value;
    }
}

// Values on both sides of the rounding boundaries, for 1 to 12 digits
// before the point and down to below the last decimal.
std::vector<double> acrossMagnitudes() {
    std::vector<double> values;
    for (double scale = 1e-12; scale < 1e3; scale *= 7.3) {
        for (double mantissa : {1.0, 1.23456789012345, 4.99999999995, 9.9999999999, 5.0000000005}) {
            for (double sign : {1.0, -1.0}) values.push_back(sign * mantissa * scale);
        }
    }
    return values;
}

TEST(FormatFixed, AgreesWithAnIndependentModelAcrossMagnitudes) {
    for (double value : acrossMagnitudes()) EXPECT_EQ(field(value), testing::modelField(value)) << value;
}

// The value and its neighbours 1 unit in the last place away, either sign.
void withNeighbours(std::vector<double>& values, double value) {
    for (double v : {std::nextafter(value, -INFINITY), value, std::nextafter(value, INFINITY)}) {
        values.push_back(v);
        values.push_back(-v);
    }
}

TEST(FormatFixed, EqualsTheExactConversion) {
    std::vector<double> values;
    // The 104 values the three reports print.
    ProgramState state;
    sampleCurve(state);
    for (int i = 1; i <= 50; ++i) {
        values.push_back(state.RE(i));
        values.push_back(state.IM(i));
    }
    values.insert(values.end(), {state.REMIN, state.IMMIN, state.REMAX, state.IMMAX});
    ASSERT_EQ(values.size(), 104U);
    for (const Case& c : kCases) values.push_back(c.value);
    for (double value : acrossMagnitudes()) values.push_back(value);
    // The halves of the ninth decimal, (n + 1/2) × 10^-9, for n of every
    // length up to the widest field, and the halves of the sixteenth
    // significant digit, which decide the first rounding: each the double
    // nearest to it and that double's neighbours.
    for (std::uint64_t n = 0; n < 100000000000ULL; n = n * 3 + 1) {
        for (std::uint64_t m : {n, n + 1, 10 * n + 9, std::uint64_t{99999999999ULL} - n}) {
            withNeighbours(values, (static_cast<double>(m) + 0.5) / 1e9);
        }
    }
    for (int exponent = -11; exponent <= 3; ++exponent) {
        for (const char* digits : {"1000000000000000", "1234567894999999", "4999999999999999", "9999999995000000",
                                   "9999999999999999", "1000000000500000", "5000000000000000"}) {
            char text[64];
            std::snprintf(text, sizeof text, "%s5e%d", digits, exponent - 17);
            withNeighbours(values, std::strtod(text, nullptr));
        }
    }
    // Every binary exponent of the range where the field shows digits.
    for (int exponent = -36; exponent <= 8; ++exponent) {
        for (double mantissa : {1.0, 1.5, 1.9999999999999998}) withNeighbours(values, std::ldexp(mantissa, exponent));
    }
    // Doubles drawn at random, by a generator of fixed output: any bit
    // pattern, and magnitudes spread evenly over the binary exponents where
    // the field shows digits.
    std::mt19937_64 random(18);
    for (int i = 0; i < 100000; ++i) {
        // Copied rather than std::bit_cast, which the browser build's C++
        // library lacks.
        const std::uint64_t bits = random();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        const double unit = static_cast<double>(random() >> 11) * 0x1p-53;
        values.push_back(std::ldexp(1.0 + unit, static_cast<int>(random() % 44) - 36));
    }
    for (double value : values) {
        const FixedField exact = testing::exactFixedField(value);
        EXPECT_EQ(field(value), std::string(exact.begin(), exact.end())) << std::hexfloat << value;
    }
    RecordProperty("compared", static_cast<int>(values.size()));
}

}  // namespace
}  // namespace zcurve
