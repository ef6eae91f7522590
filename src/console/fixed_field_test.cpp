#include "console/fixed_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "transcript.h"

namespace zcurve {
namespace {

std::string field(double value) {
    const FixedField f = formatFixed(value);
    return {f.begin(), f.end()};
}

TEST(FormatFixed, Cases) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        EXPECT_EQ(field(c.value), c.text) << "value " << c.value;
    }
}

TEST(FormatFixed, AgreesWithAnIndependentModelAcrossMagnitudes) {
    // Values on both sides of the rounding boundaries, for 1 to 12 digits
    // before the point and down to below the last decimal.
    for (double scale = 1e-12; scale < 1e3; scale *= 7.3) {
        for (double mantissa : {1.0, 1.23456789012345, 4.99999999995, 9.9999999999, 5.0000000005}) {
            for (double sign : {1.0, -1.0}) {
                const double value = sign * mantissa * scale;
                EXPECT_EQ(field(value), testing::modelField(value)) << value;
            }
        }
    }
}

}  // namespace
}  // namespace zcurve
