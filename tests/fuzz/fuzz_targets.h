// The fuzz targets, callable from libFuzzer and from the corpus replay test.
// Each checks its invariants and aborts with a message when one fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zcurve::fuzz {

// Raw bytes as a colour line and as field text, against an independent
// model of the field and conversion rules.
void fuzzField(const std::uint8_t* data, std::size_t size);

// A whole run in-process: the first bytes choose the devices and an output
// failure, the rest is standard input.
void fuzzDialogue(const std::uint8_t* data, std::size_t size);

}  // namespace zcurve::fuzz
