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
    // The install's manifest, as make install keeps it for make uninstall.
    ASSERT_EQ(shell(dir, "cp '" ZCURVE_BUILD_DIR "/install_manifest.txt' manifest").status, 0);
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

    // The notices of zcurve and of what it holds linked in are the Debian
    // package's copyright file.
    const std::string notices = readFile(prefix + "/share/doc/zcurve/copyright");
    EXPECT_TRUE(notices == readFile(ZCURVE_SOURCE_DIR "/debian/copyright"))
        << "share/doc/zcurve/copyright is not debian/copyright";

    // The install holds the program, its manual page, its notices and the
    // display programs that were built, and nothing else: no library, no
    // module.
    std::vector<std::string> expected = {"bin/zcurve", "share/doc/zcurve/copyright", "share/man/man1/zcurve.1"};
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
        ASSERT_EQ(shell(dir, "mv prefix/elsewhere prefix/libexec").status, 0);
    }

    // The uninstall removes every file of the manifest and zcurve's own
    // folder, and leaves the folders that others' files may share.
    const std::string uninstall = "'" ZCURVE_SOURCE_DIR "/tools/packaging/uninstall' manifest ";
    const Outcome removed = shell(dir, uninstall + "'" + prefix + "/' >out 2>err");
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.err, "uninstall: removed: " + std::to_string(expected.size()) + ", every file of the manifest\n");
    shell(dir, "cd prefix && find . | LC_ALL=C sort >../out");
    EXPECT_EQ(readFile(dir.file("out")), ".\n./bin\n./libexec\n./share\n./share/doc\n./share/man\n./share/man/man1\n");
    EXPECT_NE(::access(dir.file("manifest").c_str(), F_OK), 0) << "the manifest of a finished uninstall is kept";
}

// A manifest's line that the uninstall must not take, with the tree that
// makes it so: the file outside/victim is never removed, and the line stays
// in the manifest with its reason told, while the uninstall goes on to the
// next line and ends with status 1.
struct Refusal {
    const char* name;
    const char* tree;
    const char* line;
    const char* reason;
};
const Refusal kRefusals[] = {
    {"outside the prefix", "", "outside/victim", "it is not below "},
    {"a .. step", "", "prefix/../outside/victim", "its path has an empty, . or .. step"},
    {"an empty step", "", "prefix//bin/zcurve", "its path has an empty, . or .. step"},
    {"through a linked folder", "ln -s ../outside prefix/linked", "prefix/linked/victim",
     "/prefix/linked is no folder of its own but a link or a file"},
    {"a link in the file's place", "ln -s ../../outside/victim prefix/bin/link", "prefix/bin/link",
     "it is a link now, not the file install wrote"},
    {"a folder in the file's place", "mkdir prefix/bin/folder", "prefix/bin/folder", "it is not a file now"},
    {"a file that cannot be removed", "mkdir prefix/locked && touch prefix/locked/file && chmod 0555 prefix/locked",
     "prefix/locked/file", "Permission denied"},
};

TEST(Uninstall, RemovesOnlyFilesBelowThePrefixThroughNoLink) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        TempDir dir;
        const std::string at = dir.path() + "/";
        ASSERT_EQ(shell(dir, "mkdir -p prefix/bin outside && echo victim >outside/victim && touch prefix/bin/zcurve "
                             "prefix/bin/other" +
                                 std::string(*refusal.tree != '\0' ? " && " : "") + refusal.tree)
                      .status,
                  0);
        dir.write("manifest", at + "prefix/bin/zcurve\n" + at + refusal.line + "\n" + at + "prefix/bin/other\n");
        // Root removes any file: the tree is another user's, who runs the
        // uninstall, a user of its own, as the window's test counts the
        // processes of nobody's.
        const std::string as = ::geteuid() == 0 ? "chown -R 65533:65533 . && setpriv --reuid=65533 --regid=65533 "
                                                  "--clear-groups "
                                                : "";
        const Outcome outcome =
            shell(dir, "export LC_ALL=C && " + as + "'" ZCURVE_SOURCE_DIR "/tools/packaging/uninstall' manifest '" +
                           at + "prefix' >out 2>err");
        EXPECT_EQ(outcome.status, 1);
        const std::size_t told = outcome.err.find(at + refusal.line + " left: ");
        EXPECT_NE(told, std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(refusal.reason, told), std::string::npos) << outcome.err;
        EXPECT_EQ(readFile(dir.file("outside/victim")), "victim\n");
        EXPECT_NE(::access(dir.file("prefix/bin/zcurve").c_str(), F_OK), 0);
        EXPECT_NE(::access(dir.file("prefix/bin/other").c_str(), F_OK), 0);
        EXPECT_EQ(readFile(dir.file("manifest")), at + refusal.line + "\n");
    }
}

}  // namespace
}  // namespace zcurve
