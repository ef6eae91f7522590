// The source tarball of make dist, made by tools/packaging/dist in a small
// tree of its own: a git checkout of it, a clone under another umask with
// files that are not committed, and the tree unpacked from its tarball.
#include <gtest/gtest.h>

#include <string>

#include "run_helpers.h"

namespace zcurve {
namespace {

// The tree: the packaging scripts as the source tree holds them, the two
// lines of CMakeLists.txt that give the version and the release day, a text
// and a script that its owner runs.
class Dist : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(shell(dir_, "umask 022 && mkdir -p tree/tools/packaging && cp '" ZCURVE_SOURCE_DIR
                              "/tools/packaging/dist' '" ZCURVE_SOURCE_DIR
                              "/tools/packaging/common.sh' tree/tools/packaging/ && cd tree && "
                              "printf 'project(zcurve VERSION 2.3.4 LANGUAGES CXX)\\n"
                              "set(ZCURVE_RELEASE_DATE \"2026-05-06\")\\n' >CMakeLists.txt && "
                              "echo text >README && printf '#!/bin/sh\\n' >run.sh && chmod 0755 run.sh && "
                              "git init -q && git add . && git -c user.name=z -c user.email=z@z commit -qm one")
                      .status,
                  0);
    }
    // Runs dist in the tree FOLDER into OUT, with its output in out and err.
    Outcome dist(const std::string& folder, const std::string& out) {
        return shell(dir_, folder + "/tools/packaging/dist " + out + " >out 2>err");
    }
    // The tarball in OUT as tar lists it: mode, owner and name of each file.
    std::string listing(const std::string& out) {
        shell(dir_, "tar -tvzf " + out + "/zcurve-2.3.4.tar.gz | awk '{ print $1, $2, $6 }' >listing");
        return readFile(dir_.file("listing"));
    }
    bool same(const std::string& one, const std::string& other) {
        return shell(dir_, "cmp " + one + "/zcurve-2.3.4.tar.gz " + other + "/zcurve-2.3.4.tar.gz").status == 0;
    }
    TempDir dir_;
};

// Every file of the commit, sorted, with the modes 0644 and 0755 that
// hold for a file that its owner may not or may run, owned by root; nothing
// else.
const std::string kCommitted =
    "-rw-r--r-- 0/0 zcurve-2.3.4/CMakeLists.txt\n"
    "-rw-r--r-- 0/0 zcurve-2.3.4/README\n"
    "-rwxr-xr-x 0/0 zcurve-2.3.4/run.sh\n"
    "-rw-r--r-- 0/0 zcurve-2.3.4/tools/packaging/common.sh\n"
    "-rwxr-xr-x 0/0 zcurve-2.3.4/tools/packaging/dist\n";

TEST_F(Dist, ACheckoutGivesItsCommitWhateverItsUmaskAndItsFilesNotCommitted) {
    ASSERT_EQ(dist("tree", "one").status, 0) << readFile(dir_.file("err"));
    EXPECT_EQ(listing("one"), kCommitted);
    // Under umask 077 every file of the clone is its owner's alone; a note
    // not tracked, a text changed and a file added but not committed are
    // not the commit's.
    ASSERT_EQ(shell(dir_, "umask 077 && git clone -q tree clone && cd clone && echo mine >my-notes.txt && "
                          "echo changed >README && echo new >added && git add added")
                  .status,
              0);
    const Outcome clone = dist("clone", "other");
    ASSERT_EQ(clone.status, 0) << clone.err;
    EXPECT_TRUE(same("one", "other")) << listing("other");
    EXPECT_NE(clone.err.find("dist: the files of commit "), std::string::npos) << clone.err;
    for (const char* left : {"\n   M README\n", "\n  A  added\n", "\n  ?? my-notes.txt\n"}) {
        EXPECT_NE(clone.err.find(left), std::string::npos) << left << " not named in:\n" << clone.err;
    }
}

TEST_F(Dist, ATreeOutsideGitGivesEveryFileButItsBuildFolder) {
    ASSERT_EQ(dist("tree", "one").status, 0) << readFile(dir_.file("err"));
    // Unpacked by its owner under umask 077, as tar does for one not root.
    ASSERT_EQ(shell(dir_, "mkdir unpacked && umask 077 && tar -xzf one/zcurve-2.3.4.tar.gz --no-same-permissions "
                          "-C unpacked && mkdir unpacked/zcurve-2.3.4/build && touch unpacked/zcurve-2.3.4/build/x")
                  .status,
              0);
    const Outcome again = dist("unpacked/zcurve-2.3.4", "again");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(same("one", "again")) << listing("again");
    EXPECT_NE(again.err.find("is no git checkout: every file in it outside build/, as it is"), std::string::npos)
        << again.err;
    shell(dir_, "echo mine >unpacked/zcurve-2.3.4/my-notes.txt");
    ASSERT_EQ(dist("unpacked/zcurve-2.3.4", "notes").status, 0);
    EXPECT_NE(listing("notes").find("-rw-r--r-- 0/0 zcurve-2.3.4/my-notes.txt\n"), std::string::npos);
}

// A tree that holds .git but no commit git can give makes no tarball.
TEST_F(Dist, NoCommitToTakeMakesNoTarball) {
    for (const char* breaking : {"rm -rf tree/.git && git init -q tree", "rm -rf tree/.git && touch tree/.git"}) {
        SCOPED_TRACE(breaking);
        ASSERT_EQ(shell(dir_, breaking).status, 0);
        EXPECT_NE(dist("tree", "none").status, 0);
        EXPECT_NE(shell(dir_, "test -e none/zcurve-2.3.4.tar.gz").status, 0);
        EXPECT_NE(readFile(dir_.file("err")).find("dist: "), std::string::npos) << readFile(dir_.file("err"));
    }
}

}  // namespace
}  // namespace zcurve
