/*
 * Hands each libFuzzer input to fuzzField, which aborts on a mismatch.
 */
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    zcurve::fuzz::fuzzField(data, size);
    return 0;
}
