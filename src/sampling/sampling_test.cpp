#include "sampling/sampling.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>

#include "transcript.h"

namespace zcurve {
namespace {

constexpr double kTolerance = 1e-12;

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(Sampling, ConstantsAreTheWidenedSinglePrecisionLiterals) {
    EXPECT_EQ(bitsOf(ZSTART), 0xBF1A36E2E0000000ULL);
    EXPECT_EQ(bitsOf(ZSTEP), 0x3FA99999A0000000ULL);
}

class SampledCurve : public ::testing::Test {
protected:
    void SetUp() override { sampleCurve(state); }
    ProgramState state;
};

TEST_F(SampledCurve, WorkedExampleSamples) {
    struct Row {
        int i;
        double re, im;
    };
    const Row rows[] = {
        {1, -9.217839017057, 3.147383524941},  {2, -2.863069439974, 4.150028142685},
        {4, -0.348742782612, 4.865574359357},  {11, 4.443054217073, 0.978549343286},
        {19, 1.176295734443, -3.249339562256}, {21, -0.001087008632, -3.141278261038},
        {37, -0.475546321502, 1.002238680554}, {50, 0.360914600212, -0.043922380746},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(state.RE(row.i), row.re, kTolerance) << "I = " << row.i;
        EXPECT_NEAR(state.IM(row.i), row.im, kTolerance) << "I = " << row.i;
    }
}

TEST_F(SampledCurve, AgreesWithTheClosedFormAtEverySample) {
    const testing::ModelSamples model = testing::modelSamples();
    for (int i = 1; i <= 50; ++i) {
        EXPECT_NEAR(state.RE(i), model.re[static_cast<std::size_t>(i - 1)], kTolerance) << i;
        EXPECT_NEAR(state.IM(i), model.im[static_cast<std::size_t>(i - 1)], kTolerance) << i;
    }
}

TEST_F(SampledCurve, FinalStateAndExtremes) {
    EXPECT_EQ(state.I, 51);
    EXPECT_EQ(state.Z.re, -2.5001000372503768);
    EXPECT_EQ(bitsOf(state.Z.im), 0U);  // +0.0 throughout
    // The extremes are the samples themselves, to the bit.
    EXPECT_EQ(state.REMIN, state.RE(1));
    EXPECT_EQ(state.REMAX, state.RE(11));
    EXPECT_EQ(state.IMMIN, state.IM(19));
    EXPECT_EQ(state.IMMAX, state.IM(4));
    EXPECT_NEAR(state.REMIN, -9.217839017057, kTolerance);
    EXPECT_NEAR(state.REMAX, 4.443054217073, kTolerance);
    EXPECT_NEAR(state.IMMIN, -3.249339562256, kTolerance);
    EXPECT_NEAR(state.IMMAX, 4.865574359357, kTolerance);
    for (int i = 51; i <= 100; ++i) {
        EXPECT_EQ(bitsOf(state.RE(i)), 0U);
        EXPECT_EQ(bitsOf(state.IM(i)), 0U);
    }
    // W1, W2 and V hold the values of sample 50.
    EXPECT_NEAR(state.W1.re, 1.869293640254, kTolerance);
    EXPECT_NEAR(state.W1.im, -1.727483491736, kTolerance);
    EXPECT_NEAR(state.W2.re, -1.011763080933, kTolerance);
    EXPECT_NEAR(state.W2.im, -6.404287233650, kTolerance);
    EXPECT_EQ(state.V.re, state.RE(50));
    EXPECT_EQ(state.V.im, state.IM(50));
}

TEST_F(SampledCurve, RunsAgainFromItsOwnStart) {
    ProgramState again = state;
    again.REMIN = -100.0;
    again.IMMAX = 100.0;
    sampleCurve(again);
    EXPECT_EQ(again.REMIN, state.REMIN);
    EXPECT_EQ(again.IMMAX, state.IMMAX);
}

TEST(ComplexOperations, ChainOfTheFirstAndLastSample) {
    struct Chain {
        double z;
        double lz[2], llz[2], pz[2], sz[2], w1[2];
    };
    const Chain chains[] = {
        {ZSTART,
         {-9.210340397238, 3.141592653590},
         {2.275356866168, 2.812873757351},
         {0.000921034016, -0.000314159257},
         {2.276277900185, 2.812559598094},
         {1.285998103141, 0.890394549824}},
        {-2.4501000365053160,
         {0.896128854950, 3.141592653590},
         {1.183842259293, 1.292929041596},
         {-2.195605340226, -7.697216275245},
         {-1.011763080933, -6.404287233650},
         {1.869293640254, -1.727483491736}},
    };
    for (const Chain& c : chains) {
        const ExtendedComplex z{c.z, 0.0L};
        const ExtendedComplex lz = complexLog(z);
        const ExtendedComplex llz = complexLog(lz);
        const ExtendedComplex pz = complexMul(lz, z);
        const ExtendedComplex sz = complexAdd(llz, pz);
        const ExtendedComplex w1 = complexLog(sz);
        EXPECT_NEAR(static_cast<double>(lz.re), c.lz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(lz.im), c.lz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(llz.re), c.llz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(llz.im), c.llz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(pz.re), c.pz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(pz.im), c.pz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(sz.re), c.sz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(sz.im), c.sz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(w1.re), c.w1[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(w1.im), c.w1[1], kTolerance);
        // exp undoes log up to rounding.
        const ExtendedComplex back = complexExp(w1);
        EXPECT_NEAR(static_cast<double>(back.re), c.sz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(back.im), c.sz[1], kTolerance);
    }
}

TEST(ComplexOperations, LogarithmBranchesByQuadrant) {
    const long double pi = 3.141592653589793238462643383279502884L;
    struct Case {
        long double x, y, argument;
    };
    // Equal magnitudes give arctan 1 = π/4, turned into each quadrant.
    const Case cases[] = {
        {-2.0L, +0.0L, pi},  // a negative real: +π, never −π
        {-2.0L, -0.0L, pi},  // a negative zero imaginary part is not below zero
        {1.0L, 1.0L, pi / 4}, {-1.0L, 1.0L, 3 * pi / 4},
        {-1.0L, -1.0L, -3 * pi / 4}, {1.0L, -1.0L, -pi / 4},
        {1.0L, 3.0L, pi / 2 - std::atan(1.0L / 3.0L)},
        {-3.0L, -1.0L, -(pi - std::atan(1.0L / 3.0L))},
    };
    // The argument to the extended format's precision: a few units in its
    // last place, where a π or an arc tangent of double precision is off by
    // a thousand.
    const long double tolerance = 4 * std::numeric_limits<long double>::epsilon();
    for (const Case& c : cases) {
        const ExtendedComplex result = complexLog({c.x, c.y});
        EXPECT_LE(std::fabs(result.im - c.argument), tolerance) << c.x << "," << c.y;
        EXPECT_NEAR(static_cast<double>(result.re),
                    static_cast<double>(std::log(std::sqrt(c.x * c.x + c.y * c.y))), 1e-18);
    }
}

TEST(Extremes, TieRulesFollowTheArgumentOrder) {
    // A sample equal to the minimum leaves it, equal to the maximum replaces
    // it: visible with zeros of both signs.
    EXPECT_FALSE(std::signbit(minimumOf(+0.0, -0.0)));
    EXPECT_TRUE(std::signbit(minimumOf(-0.0, +0.0)));
    EXPECT_TRUE(std::signbit(maximumOf(+0.0, -0.0)));
    EXPECT_FALSE(std::signbit(maximumOf(-0.0, +0.0)));
    EXPECT_EQ(minimumOf(1.0, 2.0), 1.0);
    EXPECT_EQ(minimumOf(2.0, 1.0), 1.0);
    EXPECT_EQ(maximumOf(1.0, 2.0), 2.0);
    EXPECT_EQ(maximumOf(2.0, 1.0), 2.0);
}

}  // namespace
}  // namespace zcurve
