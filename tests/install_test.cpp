// An install into a temporary prefix, and runs of the installed program.
#include <gtest/gtest.h>

#include <string>

#include "run_helpers.h"
#include "transcript.h"

namespace zcurve {
namespace {

TEST(Install, TheInstalledProgramRunsAndFindsItsModule) {
    TempDir dir;
    const std::string prefix = dir.file("prefix");
    ASSERT_EQ(std::system(("cmake --install '" ZCURVE_BUILD_DIR "' --prefix '" + prefix + "' >'" + dir.file("log") +
                           "' 2>&1")
                              .c_str()),
              0)
        << readFile(dir.file("log"));
    ASSERT_EQ(::access((prefix + "/bin/zcurve").c_str(), X_OK), 0);
    EXPECT_NE(readFile(prefix + "/share/man/man1/zcurve.1").find(".TH ZCURVE 1"), std::string::npos);

    dir.write("in", kSixLines);
    const std::string installed = "'" + prefix + "/bin/zcurve'";
    const Outcome run = shell(dir, installed + " --display none <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));

    const Outcome version = shell(dir, installed + " --version >out 2>err");
    EXPECT_EQ(version.out.rfind("zcurve ", 0), 0U);

    if (::access(ZCURVE_BUILD_DIR "/zcurve-window.so", R_OK) == 0) {
        // The window module is found from the installed place: with SDL's
        // dummy driver a window opens, and nothing is said.
        const Outcome window =
            shell(dir, "SDL_VIDEODRIVER=dummy " + installed + " --display window <in >out 2>err");
        EXPECT_EQ(window.status, 0);
        EXPECT_EQ(window.err, "");
        const Outcome moved = shell(dir, "mv prefix/lib prefix/elsewhere && SDL_VIDEODRIVER=dummy " + installed +
                                             " --display window <in >out 2>err");
        EXPECT_EQ(moved.status, 0);
        EXPECT_EQ(moved.err.rfind("zcurve: no window could be opened: zcurve-window.so was not found", 0), 0U)
            << moved.err;
    }
}

}  // namespace
}  // namespace zcurve
