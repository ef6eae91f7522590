/*
 * Checks integer reading against an independent model, at two levels. The raw bytes go straight to
 * convertInteger, whose error number and value must match modelConvert. Then up to 130 of them,
 * closed by a line feed, are read as a colour line through ConsoleInput, once as a file and once
 * as a terminal, with modelField choosing the characters that count. A mismatch aborts.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/input.h"
#include "console/output.h"
#include "console/field.h"
#include "fake_platform.h"
#include "fuzz_targets.h"

namespace zcurve::fuzz {

namespace {

[[noreturn]] void fail(const char* what, const std::string& input) {
    std::fprintf(stderr, "field invariant broken: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

struct Result {
    std::int32_t value = 0;
    int error = 0;
};

// The conversion rules, written from their statement rather than from the code.
Result modelConvert(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    const std::size_t hash = text.find('#', at);
    const std::string before = text.substr(at, hash == std::string::npos ? std::string::npos : hash - at);
    std::uint64_t value = 0;
    for (char c : before) {
        if (c < '0' || c > '9') return {0, 6101};
        // Overflow wraps modulo 2^32 and is no error: 4294967297 gives 1.
        value = (value * 10 + static_cast<std::uint64_t>(c - '0')) & 0xFFFFFFFFu;
    }
    if (hash != std::string::npos) {
        // Nothing or zero before the # means radix 16, so "#FF" is 255. The radix has already
        // wrapped: 4294967298#1 is read in radix 2.
        const std::uint64_t radix = value == 0 ? 16 : value;
        if (radix < 2 || radix > 36) return {0, 6303};
        value = 0;
        for (std::size_t i = hash + 1; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            std::uint64_t digit = 99;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
            // The preset 99 exceeds every radix, so a byte that is no digit or letter ends here
            // too; a second # has its own number.
            if (digit >= radix) return {0, c == '#' ? 6302 : 6101};
            value = (value * radix + digit) & 0xFFFFFFFFu;
        }
    }
    if (negative) value = (0x100000000u - value) & 0xFFFFFFFFu;
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(value)), 0};
}

// The two columns of a colour line, as the user sees them.
std::string modelField(const std::string& line) {
    std::string text;
    // A blank is dropped but still uses up a column: " 75" gives "7". A leading comma gives an
    // empty text, which converts to 0.
    for (std::size_t column = 0; column < 2 && column < line.size(); ++column) {
        const char c = line[column];
        if (c == '\r' || c == '\n') break;
        if (c == ',') break;
        if (c == ' ' || c == '\t') continue;
        if (c == '0' && text.empty()) continue;
        text += c;
    }
    return text;
}

}  // namespace

void fuzzField(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);

    const Result model = modelConvert(raw);
    const Conversion real = convertInteger(data, size);
    if (real.error != model.error) fail("convertInteger error number", raw);
    if (real.error == 0 && real.value != model.value) fail("convertInteger value", raw);

    // The bytes as one colour line, short enough to be one read at a file or a terminal.
    for (bool device : {false, true}) {
        const std::string line = raw.substr(0, 130) + "\n";
        // A terminal hands over its typed lines one at a time, even when one
        // read returns several: the colour read sees the first alone.
        const std::string seen = device ? line.substr(0, line.find('\n') + 1) : line;
        Result expected;
        const std::size_t n = seen.size();
        // At a terminal, byte 26 counts just before the line feed or before a CR LF pair. At a
        // file only the third byte from the end is looked at, whatever follows it.
        const bool ctrlZ = device ? (n >= 2 && (seen[n - 2] == 26 || (seen[n - 2] == '\r' && n >= 3 && seen[n - 3] == 26)))
                                  : (n >= 3 && seen[n - 3] == 26);
        expected = ctrlZ ? Result{0, 6501} : modelConvert(modelField(seen));

        testing::FakeIo io;
        testing::FakeProcesses processes;
        io.input = line;
        io.stdinDevice = device;
        ConsoleOutput output(io);
        ConsoleInput console(io, processes, output);
        console.setUp();
        std::int32_t target = 0;
        Result got;
        try {
            console.readColourIndex(target);
            got.value = target;
        } catch (const testing::ProcessEnded&) {
            // The report holds "F" and the number, so "F6101" yields 6101. Without a report, -1
            // matches no expected error and the check below fails.
            const std::size_t at = io.error.find("F6");
            got.error = at == std::string::npos ? -1 : std::atoi(io.error.c_str() + at + 1);
        }
        if (got.error != expected.error) fail("colour line error number", raw);
        if (got.error == 0 && got.value != expected.value) fail("colour line value", raw);
        // At a terminal too, the whole input must be taken, including what follows the first line
        // feed.
        if (got.error == 0 && io.consumed != line.size()) fail("colour line not consumed whole", raw);
    }
}

}  // namespace zcurve::fuzz
