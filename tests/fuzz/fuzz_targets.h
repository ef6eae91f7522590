// The fuzz targets, callable from libFuzzer and from the corpus replay test.
// Each checks its invariants and aborts with a message when one fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zcurve::fuzz {

// Raw bytes as a colour line and as field text, against an independent
// model of the field and conversion rules.
void fuzzField(const std::uint8_t* data, std::size_t size);

// Each 8 bytes as doubles (the bits themselves, a magnitude where the field
// shows digits, a half of the ninth decimal and of the sixteenth significant
// digit, each with its neighbours): the fixed-point field against its exact
// conversion. Returns how many values it compared.
int fuzzFixedField(const std::uint8_t* data, std::size_t size);

// A whole run in-process: the first bytes choose the devices and an output
// failure, the rest is standard input.
void fuzzDialogue(const std::uint8_t* data, std::size_t size);

}  // namespace zcurve::fuzz
