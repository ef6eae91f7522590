// An install into a temporary prefix, and runs of the installed program.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "staged_zcurve.h"
#include "run_helpers.h"
#include "transcript.h"

namespace zcurve {
namespace {

TEST(Install, TheInstalledProgramRunsAndFindsItsDisplayPrograms) {
    TempDir dir;
    const std::string prefix = dir.file("prefix");
    ASSERT_EQ(std::system(("cmake --install '" ZCURVE_BUILD_DIR "' --prefix '" + prefix + "' >'" + dir.file("log") +
                           "' 2>&1")
                              .c_str()),
              0)
        << readFile(dir.file("log"));
    ASSERT_EQ(::access((prefix + "/bin/zcurve").c_str(), X_OK), 0);
    // The manual page names the version of the build and the licence.
    const std::string manual = readFile(prefix + "/share/man/man1/zcurve.1");
    EXPECT_EQ(manual.rfind(".TH ZCURVE 1 ", 0), 0U);
    EXPECT_NE(manual.find(" \"zcurve " ZCURVE_VERSION " (MIT License)\" "), std::string::npos);
    EXPECT_NE(manual.find("\n.SH COPYRIGHT\nCopyright (c) 2026 The zcurve developers.\n"), std::string::npos);

    dir.write("in", kSixLines);
    const std::string installed = "'" + prefix + "/bin/zcurve'";
    const Outcome run = shell(dir, installed + " --display none <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));

    const Outcome version = shell(dir, installed + " --version >out 2>err");
    EXPECT_EQ(version.out.rfind("zcurve ", 0), 0U);

    // The install holds the program, its manual page and the display
    // programs that were built, and nothing else: no library, no module.
    std::vector<std::string> expected = {"bin/zcurve", "share/man/man1/zcurve.1"};
    for (const screen::DisplayKind& kind : screen::displayKinds()) {
        if (::access((std::string(ZCURVE_BUILD_DIR "/") + kind.program).c_str(), X_OK) == 0) {
            expected.push_back(std::string("libexec/zcurve/") + kind.program);
        }
    }
    std::sort(expected.begin(), expected.end());
    shell(dir, "cd prefix && find . -type f | sed 's|^./||' | LC_ALL=C sort >../out");
    std::vector<std::string> files;
    std::istringstream listing(readFile(dir.file("out")));
    for (std::string line; std::getline(listing, line);) files.push_back(line);
    EXPECT_EQ(files, expected);
    EXPECT_EQ(testing::rig::linkedStatically(prefix + "/bin/zcurve"), testing::rig::linkedStatically(ZCURVE_BINARY))
        << "the installed program is linked otherwise than the built one";

    if (::access(ZCURVE_BUILD_DIR "/zcurve-window", X_OK) == 0) {
        // The window program is found from the installed place: with no X
        // server to connect to, the line on standard error is its own reason.
        const std::string window = "DISPLAY=:65000 " + installed + " --display window <in >out 2>err";
        const Outcome found = shell(dir, window);
        EXPECT_EQ(found.status, 0);
        EXPECT_EQ(found.err.rfind("zcurve: no window could be opened: ", 0), 0U) << found.err;
        EXPECT_NE(found.err.find(":65000"), std::string::npos) << found.err;
        const Outcome moved = shell(dir, "mv prefix/libexec prefix/elsewhere && " + window);
        EXPECT_EQ(moved.status, 0);
        EXPECT_NE(moved.err.find("zcurve-window was found neither in " + prefix + "/bin nor in " + prefix +
                                 "/bin/../libexec/zcurve"),
                  std::string::npos)
            << moved.err;
    }
}

}  // namespace
}  // namespace zcurve
