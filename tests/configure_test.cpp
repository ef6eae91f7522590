// The build's configuration when a display program's libraries are missing:
// left out, or, where every display program is required (a distribution's
// package build), a failure that names each one.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace zcurve {
namespace {

struct MissingLibrariesCase {
    const char* name;
    const char* required;
    int status;
    std::vector<std::string> named;
};

class ConfigureWithoutDisplayLibraries : public ::testing::TestWithParam<MissingLibrariesCase> {};

// pkg-config, given a folder of no modules, finds neither xcb nor chafa nor
// tinfo; libpng and giflib, which CMake finds without it, are still found.
TEST_P(ConfigureWithoutDisplayLibraries, LeavesTheDisplaysOutOrFailsNamingThem) {
    const MissingLibrariesCase& c = GetParam();
    TempDir dir;
    shell(dir, "mkdir modules");
    const Outcome configured =
        shell(dir, std::string("PKG_CONFIG_LIBDIR=\"$PWD/modules\" cmake -S '" ZCURVE_SOURCE_DIR "' -B tree -G Ninja ") +
                       "-DZCURVE_TESTS=OFF -DZCURVE_BENCH=OFF -DZCURVE_DISPLAYS_REQUIRED=" + c.required +
                       " >out 2>err");
    EXPECT_EQ(configured.status, c.status) << configured.out << configured.err;
    // CMake wraps a message's lines: the words are compared, not the lines.
    const std::string words = std::regex_replace(configured.err, std::regex("\\s+"), " ");
    for (const std::string& program : c.named) {
        EXPECT_NE(words.find(program + " ("), std::string::npos) << configured.err;
    }
    if (c.named.empty()) {
        EXPECT_EQ(words.find("ZCURVE_DISPLAYS_REQUIRED"), std::string::npos) << configured.err;
    }
}

// A build that may leave the displays out configures without them; one
// that requires them fails, naming both.
const MissingLibrariesCase kCases[] = {
    {"Optional", "OFF", 0, {}},
    {"Required", "ON", 1, {"zcurve-window", "zcurve-terminal"}},
};

INSTANTIATE_TEST_SUITE_P(, ConfigureWithoutDisplayLibraries, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MissingLibrariesCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace zcurve
