#include "sampling/sampling.h"

#include <cmath>

namespace zcurve {

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr long double kHalfPi = kPi / 2.0L;  // exact: halving keeps the rounded π's digits

ExtendedComplex widen(Complex z) { return {z.re, z.im}; }

Complex store(ExtendedComplex z) {
    return {static_cast<double>(z.re), static_cast<double>(z.im)};
}

struct SineCosine {
    long double sin, cos;
};

// sin r and cos r for |r| ≤ π/4. Where the long double is the x87 format,
// the x87 unit's fsincos gives both in one instruction, to the last place
// in this range, which needs no reduction: 25 ns here where the library's
// two polynomials take 102.
void sineAndCosineWithinQuarterTurn(long double r, long double& s, long double& c) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __asm__("fsincos" : "=t"(c), "=u"(s) : "0"(r));
#else
    s = std::sin(r);
    c = std::cos(r);
#endif
}

// sin y and cos y. The library reduces every argument beyond π/4 by a
// multi-word division by π/2, the dearest step of the whole sampling; for
// the arguments here, |y| < 2^20, y − n·π/2 is taken by hand instead, with
// π/2 in three parts: n times either of the first two is exact, and so are
// the two subtractions that follow (the first by Sterbenz's lemma, the second
// kept whole with its rounding error), so that the reduced argument r + rest
// is good to about 2^-96 absolutely. Nearer a multiple of π/2 (|r| < 2^-12)
// that is not good enough relatively, and the library takes the argument.
SineCosine sineCosine(long double y) {
    constexpr long double kTwoOverPi = 0.6366197723675813430755350534900574481378L;
    constexpr long double kHalfPi1 = 0x1.921fb544p0L;
    constexpr long double kHalfPi2 = 0x1.0b4611a6p-34L;
    constexpr long double kHalfPi3 = 0x98cc51701b839a252049c1114cf98ep-188L;
    const long double magnitude = std::fabs(y);
    if (magnitude <= kPi / 4.0L) {
        SineCosine t;
        sineAndCosineWithinQuarterTurn(y, t.sin, t.cos);
        return t;
    }
    if (magnitude < 0x1p20L) {
        // rint rounds as nearbyint does, in the same rounding mode, but it
        // may raise the inexact flag, which nothing reads: one frndint
        // where nearbyint saves and restores the floating-point environment.
        const long double n = std::rint(y * kTwoOverPi);
        const long double first = y - n * kHalfPi1;
        const long double second = n * kHalfPi2;
        const long double r2 = first - second;
        // The rounding error of r2, exactly (two-sum), then the last part.
        const long double taken = r2 - first;
        const long double error = (first - (r2 - taken)) + (-second - taken);
        const long double low = error - n * kHalfPi3;
        const long double r = r2 + low;
        const long double rest = low - (r - r2);
        if (std::fabs(r) >= 0x1p-12L) {
            // sin(r + rest) = sin r + rest·cos r, cos(r + rest) = cos r − rest·sin r:
            // rest² lies far below the last place.
            long double s = 0;
            long double c = 0;
            sineAndCosineWithinQuarterTurn(r, s, c);
            const long double sinR = s + rest * c;
            const long double cosR = c - rest * s;
            switch (static_cast<long long>(n) & 3) {
                case 0: return {sinR, cosR};
                case 1: return {cosR, -sinR};
                case 2: return {-sinR, -cosR};
                default: return {-cosR, sinR};
            }
        }
    }
    return {std::sin(y), std::cos(y)};
}

}  // namespace

ExtendedComplex complexLog(ExtendedComplex z) {
    const long double x = z.re;
    const long double y = z.im;
    const long double ax = std::fabs(x);
    const long double ay = std::fabs(y);
    const long double r = (y == 0.0L) ? ax : std::sqrt(x * x + y * y);

    const long double larger = ax < ay ? ay : ax;
    const long double smaller = ax < ay ? ax : ay;
    // atan(+0) is +0: a real argument, as each sample's first is, needs no arctangent.
    long double a = larger == 0.0L || smaller == 0.0L ? 0.0L : std::atan(smaller / larger);
    if (ax < ay) a = kHalfPi - a;
    if (x < 0.0L) a = kPi - a;
    if (y < 0.0L) a = -a;
    return {std::log(r), a};
}

ExtendedComplex complexExp(ExtendedComplex z) {
    const long double scale = std::exp(z.re);
    const SineCosine t = sineCosine(z.im);
    return {scale * t.cos, scale * t.sin};
}

ExtendedComplex complexMul(ExtendedComplex left, ExtendedComplex right) {
    const long double ac = left.re * right.re;
    const long double bd = left.im * right.im;
    const long double bc = left.im * right.re;
    const long double ad = left.re * right.im;
    return {ac - bd, bc + ad};
}

ExtendedComplex complexAdd(ExtendedComplex left, ExtendedComplex right) {
    return {left.re + right.re, left.im + right.im};
}

double minimumOf(double a, double b) { return b < a ? b : a; }

double maximumOf(double a, double b) { return b < a ? a : b; }

void sampleCurve(ProgramState& state) {
    state.REMIN = 0.0;
    state.REMAX = 0.0;
    state.IMMIN = 0.0;
    state.IMMAX = 0.0;
    state.Z = {ZSTART, 0.0};

    for (state.I = 1; state.I <= 50; ++state.I) {
        const ExtendedComplex lz = complexLog(widen(state.Z));
        const ExtendedComplex llz = complexLog(lz);
        const ExtendedComplex pz = complexMul(lz, widen(state.Z));
        const ExtendedComplex sz = complexAdd(llz, pz);
        state.W1 = store(complexLog(sz));
        state.W2 = store(complexExp(widen(state.W1)));
        state.V = store(complexExp(widen(state.W2)));

        const int i = state.I;
        // (V + conj V) / 2 keeps the real part exactly; its imaginary part is discarded.
        state.RE(i) = (state.V.re + state.V.re) / 2.0;
        state.IM(i) = state.V.im;

        state.REMIN = minimumOf(state.REMIN, state.RE(i));
        state.REMAX = maximumOf(state.REMAX, state.RE(i));
        state.IMMIN = minimumOf(state.IMMIN, state.IM(i));
        state.IMMAX = maximumOf(state.IMMAX, state.IM(i));

        state.Z.re = state.Z.re - ZSTEP;
    }
}

}  // namespace zcurve
