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
    for (std::size_t i = 0; i < 50; ++i) {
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

// Which of standard input and standard output are character devices.
struct Console {
    bool stdinDevice = false;
    bool stdoutDevice = false;
    // One console serves reading and writing only when both are devices:
    // then the read statements end an open line and clear lineOpen.
    bool shared() const { return stdinDevice && stdoutDevice; }
};

// The four consoles: each of standard input and output a device or not.
inline constexpr Console kEveryConsole[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Standard output once the first `pauses` reports (0 to 3) and the pause
// after each have been written: the first record of the first report has
// no line advance before it, every later record and each pause message one.
inline std::string modelReports(int pauses) {
    const ModelSamples s = modelSamples();
    const std::vector<double> reports[] = {s.re, s.im, {s.remin, s.immin, s.remax, s.immax}};
    std::string out;
    for (int k = 0; k < pauses; ++k) {
        for (const std::string& record : modelRecords(reports[k])) {
            if (!out.empty()) out += "\r\n";
            out += record;
        }
        out += "\r\n" + kPause + "\r\n";
    }
    return out;
}

// The bytes of standard output over a complete run. The closing wait of a
// shared console ends the extremes record's line and clears lineOpen, so
// the stop writes no line end before its message and the program's end
// none after it; otherwise both do.
inline std::string modelTranscript(Console console) {
    const std::string stop = "\r\n" + kStop + "\r\n";
    return modelReports(3) + (console.shared() ? stop : stop + "\r\n");
}

inline std::string modelTranscript(bool shared) { return modelTranscript(Console{shared, shared}); }

// The bytes of standard output when the input ends at read k: 0 and 1 the
// colour reads, 2 to 4 the replies of the three pauses, 5 the closing wait.
// Nothing is written before the colours are read. A pause reply from a
// device has no end-of-input test, so there the run goes on to the closing
// wait. The program's end writes a line end after the open line; at a
// shared console the closing wait has already written one of its own.
inline std::string modelTranscriptUntilRead(int k, Console console) {
    if (k < 2) return "";
    if (k < 5 && !console.stdinDevice) return modelReports(k - 1) + "\r\n";
    return modelReports(3) + (console.shared() ? "\r\n\r\n" : "\r\n");
}

}  // namespace zcurve::testing
