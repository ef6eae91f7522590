// The program's state: every variable of a run, zero at start, read and
// written directly by the stages. Nothing here allocates.
#pragma once

#include <array>
#include <cstdint>

namespace zcurve {

// A complex value as the program stores it: two doubles, real part first.
struct Complex {
    double re = 0.0;
    double im = 0.0;
};

// An array indexed from 1 to N, as the program's arrays are: RE(1) is the
// first element. Indices outside 1..N are a programming error.
template <typename T, int N>
class OneBased {
public:
    T& operator()(int index) { return items_[static_cast<std::size_t>(index - 1)]; }
    const T& operator()(int index) const { return items_[static_cast<std::size_t>(index - 1)]; }
    // The elements 1..N as one contiguous run, for the reports.
    const T* data() const { return items_.data(); }
    static constexpr int size() { return N; }

private:
    std::array<T, N> items_{};
};

// The variables of a run. A value-initialised ProgramState is the state at
// program start: every number zero.
struct ProgramState {
    std::int32_t ICOLF = 0;  // colour index of the frame edges
    std::int32_t ICOLP = 0;  // colour index of the sample points

    Complex Z;   // current sample argument
    Complex W1;  // logarithm of the sum, as stored
    Complex W2;  // exponential of W1, as stored
    Complex V;   // the sample value

    OneBased<double, 100> RE;  // real parts; 1..50 filled, 51..100 stay zero
    OneBased<double, 100> IM;  // imaginary parts; same rule

    double REMIN = 0.0;
    double REMAX = 0.0;
    double IMMIN = 0.0;
    double IMMAX = 0.0;

    // Pixel corners of the current viewport: left, top, right, bottom.
    std::int16_t IVX1 = 0;
    std::int16_t IVY1 = 0;
    std::int16_t IVX2 = 0;
    std::int16_t IVY2 = 0;

    std::int16_t I = 0;  // loop index of the sampling and of the frames
};

}  // namespace zcurve
