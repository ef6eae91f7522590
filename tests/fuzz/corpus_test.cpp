// Replays the fuzzers' corpus in every build, so that what they found stays found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"

namespace zcurve {
namespace {

// Feeds each file of a target's corpus folder to that target as raw bytes, one call per file. The
// targets abort on a broken invariant, so a bad input kills the test program instead of failing an
// expectation.
void replay(const char* folder, void (*target)(const std::uint8_t*, std::size_t)) {
    const std::filesystem::path dir = std::filesystem::path(ZCURVE_CORPUS) / folder;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        target(bytes.data(), bytes.size());
        ++count;
    }
    // An empty folder would otherwise pass with nothing replayed.
    EXPECT_GT(count, 0) << dir;
}

TEST(FuzzCorpus, Field) { replay("field", fuzz::fuzzField); }

TEST(FuzzCorpus, FixedField) {
    // The lambda drops fuzzFixedField's count, since replay takes a void function.
    replay("fixed_field", [](const std::uint8_t* data, std::size_t size) { fuzz::fuzzFixedField(data, size); });
}

TEST(FuzzCorpus, Dialogue) { replay("dialogue", fuzz::fuzzDialogue); }

}  // namespace
}  // namespace zcurve
