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

}  // namespace

ExtendedComplex complexLog(ExtendedComplex z) {
    const long double x = z.re;
    const long double y = z.im;
    const long double ax = std::fabs(x);
    const long double ay = std::fabs(y);
    const long double r = (y == 0.0L) ? ax : std::sqrt(x * x + y * y);

    const long double larger = ax < ay ? ay : ax;
    const long double smaller = ax < ay ? ax : ay;
    long double a = larger == 0.0L ? 0.0L : std::atan(smaller / larger);
    if (ax < ay) a = kHalfPi - a;
    if (x < 0.0L) a = kPi - a;
    if (y < 0.0L) a = -a;
    return {std::log(r), a};
}

ExtendedComplex complexExp(ExtendedComplex z) {
    const long double scale = std::exp(z.re);
    return {scale * std::cos(z.im), scale * std::sin(z.im)};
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
