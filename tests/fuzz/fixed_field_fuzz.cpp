#include <cstdio>

#include "fuzz_targets.h"

namespace {

// Says at the end of the run how many values were compared in all.
struct Count {
    unsigned long long values = 0;
    ~Count() { std::fprintf(stderr, "fixed field: %llu values compared with the exact conversion\n", values); }
} count;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    count.values += static_cast<unsigned long long>(zcurve::fuzz::fuzzFixedField(data, size));
    return 0;
}
