// Curve sampling: the 50 values V = exp(exp(log(log(log Z) + (log Z)·Z)))
// on the negative real axis and their running extremes.
#pragma once

#include "state/state.h"

namespace zcurve {

// A complex intermediate held in the x87 extended format throughout.
struct ExtendedComplex {
    long double re = 0.0L;
    long double im = 0.0L;
};

// Principal logarithm: real part ln r, imaginary part the argument in (-π, π].
// A zero imaginary part takes r = |x| directly; otherwise r = sqrt(x² + y²)
// without scaling and the argument is built from the arc tangent of the
// smaller magnitude over the larger.
ExtendedComplex complexLog(ExtendedComplex z);
// e^x·cos y + i·e^x·sin y.
ExtendedComplex complexExp(ExtendedComplex z);
// (a·c − b·d) + i(b·c + a·d), each product rounded to extended.
ExtendedComplex complexMul(ExtendedComplex left, ExtendedComplex right);
ExtendedComplex complexAdd(ExtendedComplex left, ExtendedComplex right);

// Running extremes: a is the running value, b the new sample. A sample equal
// to the minimum leaves it; a sample equal to the maximum replaces it.
double minimumOf(double a, double b);
double maximumOf(double a, double b);

// The first argument and the step: single-precision literals widened to double.
inline constexpr double ZSTART = static_cast<double>(-1.0E-4f);
inline constexpr double ZSTEP = static_cast<double>(0.05f);

// Fills RE(1..50), IM(1..50), the four extremes, Z, W1, W2, V, and leaves I = 51.
void sampleCurve(ProgramState& state);

}  // namespace zcurve
