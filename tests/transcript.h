// An independent model of what a complete run writes: the samples from the
// closed form (log Z)·Z^Z with the standard library's complex functions, and
// the fields from the C library's exact decimal conversion, rounded by hand.
#pragma once

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zcurve::testing {

struct ModelSamples {
    std::vector<double> re = std::vector<double>(100, 0.0);
    std::vector<double> im = std::vector<double>(100, 0.0);
    double remin = 0, remax = 0, immin = 0, immax = 0;
};

inline ModelSamples modelSamples() {
    ModelSamples s;
    double x = -0x1.a36e2ep-14;           // -1.0E-4 in single precision
    const double step = 0x1.99999ap-5;    // 0.05 in single precision
    for (int i = 0; i < 50; ++i) {
        const std::complex<long double> z(x, +0.0L);
        const std::complex<long double> lz = std::log(z);
        const std::complex<long double> v = lz * std::exp(z * lz);
        s.re[i] = static_cast<double>(v.real());
        s.im[i] = static_cast<double>(v.imag());
        s.remin = std::fmin(s.remin, s.re[i]);
        s.remax = std::fmax(s.remax, s.re[i]);
        s.immin = std::fmin(s.immin, s.im[i]);
        s.immax = std::fmax(s.immax, s.im[i]);
        x -= step;
    }
    return s;
}

// The 12-character field: 16 significant digits from printf, then a half-up
// rounding to 9 decimals on those digits.
inline std::string modelField(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15e", value);
    const bool negative = text[0] == '-';
    const char* p = text + (negative ? 1 : 0);
    std::string digits;
    digits += p[0];
    digits.append(p + 2, 15);
    int exponent = std::atoi(std::strchr(p, 'e') + 1) + 1;  // value = 0.digits × 10^exponent
    if (value == 0) exponent = 0;
    // Scale to an integer count of 10^-9 units: keep exponent + 9 digits.
    const int keep = exponent + 9;
    std::string units;  // decimal digits of round(|value| × 10^9)
    if (keep <= 0) {
        units.assign(1, (keep == 0 && digits[0] >= '5') ? '1' : '0');
    } else {
        units = digits.substr(0, static_cast<std::size_t>(keep < 16 ? keep : 16));
        while (static_cast<int>(units.size()) < keep) units += '0';
        if (keep < 16 && digits[static_cast<std::size_t>(keep)] >= '5') {
            int at = static_cast<int>(units.size()) - 1;
            while (at >= 0 && units[static_cast<std::size_t>(at)] == '9') units[static_cast<std::size_t>(at--)] = '0';
            if (at < 0) units.insert(units.begin(), '1');
            else ++units[static_cast<std::size_t>(at)];
        }
    }
    while (units.size() > 1 && units[0] == '0') units.erase(0, 1);
    const bool zero = units == "0";
    while (units.size() < 9) units.insert(units.begin(), '0');
    std::string out = (negative && !zero) ? "-" : "";
    out += units.substr(0, units.size() - 9) + "." + units.substr(units.size() - 9);
    if (out.size() > 12) return std::string(12, '*');
    return std::string(12 - out.size(), ' ') + out;
}

// The written texts of the records of one report (carriage control left off).
inline std::vector<std::string> modelRecords(const std::vector<double>& values) {
    std::vector<std::string> records;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % 5 == 0) records.push_back("EXTREME ");
        records.back() += modelField(values[i]);
    }
    return records;
}

inline const std::string kPause = "Pause - Please enter a blank line (to continue) or a DOS command.";
inline const std::string kStop = "Stop - Program terminated.";

// The bytes of standard output over a complete run, for a console that is
// shared (standard input and output both devices) or not.
inline std::string modelTranscript(bool shared) {
    const ModelSamples s = modelSamples();
    std::string out;
    bool first = true;
    auto report = [&](const std::vector<double>& values) {
        for (const std::string& record : modelRecords(values)) {
            if (!first) out += "\r\n";
            first = false;
            out += record;
        }
        out += "\r\n" + kPause + "\r\n";
    };
    report(s.re);
    report(s.im);
    report({s.remin, s.immin, s.remax, s.immax});
    if (shared) out += "\r\n" + kStop + "\r\n";
    else out += "\r\n" + kStop + "\r\n\r\n";
    return out;
}

}  // namespace zcurve::testing
