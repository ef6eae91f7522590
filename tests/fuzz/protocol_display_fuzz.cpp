/*
 * Passes each libFuzzer input to the display-side protocol check.
 */
#include "protocol_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    zcurve::fuzz::fuzzProtocolDisplay(data, size);
    return 0;
}
