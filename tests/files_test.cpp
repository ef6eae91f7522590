// Files and limits: a file size limit, a closed standard error, and the
// picture and animation saved whole or not at all.
//
// In this file, in order:
//   a file size limit as a failed write;
//   the target of a save: only a regular file replaced, its place taken
//     whole, a folder that takes no file named, two names for one file
//     refused;
//   the shared folders: another user's link not followed, as an
//     unprivileged user;
//   the standard streams' files not saved over;
//   a save interrupted by a signal, and each of its calls failed in turn
//     (strace's log of a run's calls);
//   a closed standard error: the null device in its place, and the only
//     descriptor the set-up opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file_checks.h"
#include "platform/host.h"
#include "run_helpers.h"
#include "transcript.h"

namespace zcurve {
namespace {

using testing::filesIn;
using testing::showsPicture;

const std::string kFiveLines = "3\n14\n\n\n\n";

// Under `ulimit -f` (512-byte blocks in the shell that runs these) a write
// past the limit fails with EFBIG instead of killing the program: on
// standard output that is a full device (F6422), for a saved file a failure
// that is told, leaves no file behind and an existing one as it was, and
// makes the stop end with 3. The picture takes 1100 bytes, the animation
// some 28 000.
TEST(Files, AFileSizeLimitIsAFailedWrite) {
    struct Case {
        const char* name;
        const char* command;
        std::string existing;  // pic.png before the run; empty: none
        std::string status;
        std::string err;
        std::set<std::string> files;  // the folder afterwards
    };
    const std::string picture = "zcurve: cannot write the picture to pic.png: File too large\n";
    const Case cases[] = {
        {"standard output", "(ulimit -f 2; exec \"$Z\" --display none <in >out 2>err)", "", "1\n",
         errorReport("6422", "WRITE", "output device full"), {"in", "in5", "out", "err", "status"}},
        {"the picture", "(ulimit -f 1; exec \"$Z\" --display none --save-picture pic.png <in >/dev/null 2>err)", "",
         "3\n", picture, {"in", "in5", "err", "status"}},
        {"the picture over an old one",
         "(ulimit -f 1; exec \"$Z\" --display none --save-picture pic.png <in >/dev/null 2>err)", "old", "3\n",
         picture, {"in", "in5", "err", "status", "pic.png"}},
        {"the animation", "(ulimit -f 2; exec \"$Z\" --display none --save-animation anim.gif <in >/dev/null 2>err)",
         "", "3\n", "zcurve: cannot write the animation to anim.gif: File too large\n",
         {"in", "in5", "err", "status"}},
        // The closing wait's end of input comes after the save: its status wins.
        {"the picture, then the end of input",
         "(ulimit -f 1; exec \"$Z\" --display none --save-picture pic.png <in5 >/dev/null 2>err)", "", "1\n",
         picture + errorReport("6501", "READ", "end of input"), {"in", "in5", "err", "status"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        dir.write("in5", kFiveLines);
        if (!c.existing.empty()) dir.write("pic.png", c.existing);
        const Outcome run = shell(dir, std::string(c.command) + "; echo $? >status");
        EXPECT_EQ(readFile(dir.file("status")), c.status) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(filesIn(dir.path()), c.files) << c.name;
        if (!c.existing.empty()) {
            EXPECT_EQ(readFile(dir.file("pic.png")), c.existing) << c.name;
        }
        if (c.files.count("out") != 0) {
            EXPECT_TRUE(run.out == testing::modelTranscript(false).substr(0, 1024)) << c.name;
        }
    }
}

// A target that exists and is not a regular file is refused without being
// opened: a FIFO would block the run until someone read it, a device or a
// folder cannot take the file's place. The run goes on to the stop, which
// ends with 3; the target stays what it was.
TEST(Files, OnlyARegularFileIsReplaced) {
    struct Case {
        const char* name;
        const char* prepare;  // shell commands that make the target
        const char* option;
        const char* target;
        const char* what;
        mode_t type;
    };
    const Case cases[] = {
        {"a FIFO", "mkfifo pic.png", "--save-picture", "pic.png", "picture", S_IFIFO},
        {"a FIFO for the animation", "mkfifo anim.gif", "--save-animation", "anim.gif", "animation", S_IFIFO},
        {"a device", "true", "--save-picture", "/dev/full", "picture", S_IFCHR},
        {"a folder", "mkdir pic.png", "--save-picture", "pic.png", "picture", S_IFDIR},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        const Outcome run = shell(dir, std::string(c.prepare) + " && timeout 10 \"$Z\" --display none " + c.option +
                                           " " + c.target + " <in >out 2>err");
        EXPECT_EQ(run.status, 3) << c.name;
        EXPECT_TRUE(run.out == testing::modelTranscript(false)) << c.name;
        EXPECT_EQ(run.err, std::string("zcurve: cannot write the ") + c.what + " to " + c.target +
                               ": not a regular file\n")
            << c.name;
        const std::string path = c.target[0] == '/' ? c.target : dir.file(c.target);
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << c.name;
        EXPECT_EQ(status.st_mode & S_IFMT, c.type) << c.name;
        std::set<std::string> files = {"in", "out", "err"};
        if (c.target[0] != '/') files.insert(c.target);
        EXPECT_EQ(filesIn(dir.path()), files) << c.name;
    }
}

// A saved picture takes the target's place whole: a new file gets the
// permissions the umask gives, an existing one keeps its own, and a
// symbolic link, live or dangling, keeps pointing at the file it names,
// which is the one written. No temporary file is left.
TEST(Files, ASavedFileTakesTheTargetsPlace) {
    struct Case {
        const char* name;
        const char* prepare;
        const char* target;  // what --save-picture names
        const char* saved;   // where the picture lands
        mode_t mode;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"a new file", "true", "pic.png", "pic.png", 0640, {"in", "out", "err", "pic.png"}},
        {"an old file", "echo old >pic.png && chmod 604 pic.png", "pic.png", "pic.png", 0604,
         {"in", "out", "err", "pic.png"}},
        {"a link to an old file", "echo old >real.png && chmod 600 real.png && ln -s real.png link.png", "link.png",
         "real.png", 0600, {"in", "out", "err", "link.png", "real.png"}},
        // A link that names no file yet is followed as a live one is.
        {"a dangling link", "ln -s real.png link.png", "link.png", "real.png", 0640,
         {"in", "out", "err", "link.png", "real.png"}},
        {"a link to a dangling link", "mkdir sub && ln -s ../real.png sub/inner && ln -s sub/inner link.png",
         "link.png", "real.png", 0640, {"in", "out", "err", "link.png", "real.png", "sub"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", "1\n14\n\n\n\n\n");
        const Outcome run = shell(dir, std::string("umask 027 && ") + c.prepare + " && \"$Z\" --display none " +
                                           "--save-picture " + c.target + " <in >out 2>err");
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_TRUE(showsPicture(dir.file(c.saved), 1, 14)) << c.name;
        struct stat status {};
        ASSERT_EQ(::stat(dir.file(c.saved).c_str(), &status), 0) << c.name;
        EXPECT_EQ(status.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(filesIn(dir.path()), c.files) << c.name;
        if (std::string(c.target) != c.saved) {
            ASSERT_EQ(::lstat(dir.file(c.target).c_str(), &status), 0) << c.name;
            EXPECT_TRUE(S_ISLNK(status.st_mode)) << c.name;
        }
    }
}

// The unprivileged users of the tests that root runs: zcurve runs as the
// first, the second makes the links that are not the user's; root owns the
// folder.
constexpr const char* kUser = "65534";
constexpr const char* kOtherUser = "1";

// As the user uid, with no groups: what follows in a shell command line.
std::string asUser(const char* uid) {
    return std::string("setpriv --reuid=") + uid + " --regid=" + uid + " --clear-groups ";
}

// The reason says what went wrong where: the file is made in the target's
// folder and renamed, so a folder that is missing, takes no new files or may
// not be written is named.
TEST(Files, AFolderThatTakesNoFileIsNamed) {
    struct Case {
        const char* prepare;
        const char* target;
        std::string reason;
    };
    const Case cases[] = {
        {"true", "/proc/version", "cannot create a file in /proc/: the folder takes no new files"},
        {"true", "nowhere/pic.png", "cannot create a file in nowhere/: No such file or directory"},
        {"ln -s /proc/version link.png", "link.png", "cannot create a file in /proc/: the folder takes no new files"},
        {"mkdir locked && chmod 500 locked", "locked/pic.png", "cannot create a file in locked/: Permission denied"},
        {"ln -s loop loop", "loop", "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        std::string prepare = c.prepare;
        std::string as;
        // Root writes into any folder: the folder that may not be written is
        // the user's own then, and zcurve runs as that user.
        if (::geteuid() == 0 && std::string(c.target).rfind("locked", 0) == 0) {
            ::chmod(dir.path().c_str(), 0755);
            prepare = std::string("mkdir locked && chown ") + kUser + " locked && chmod 500 locked";
            as = asUser(kUser);
        }
        const Outcome run = shell(dir, prepare + " && " + as + "\"$Z\" --display none --save-picture " + c.target +
                                           " <in >out 2>err");
        EXPECT_EQ(run.status, 3) << c.target;
        EXPECT_EQ(run.err, std::string("zcurve: cannot write the picture to ") + c.target + ": " + c.reason + "\n")
            << c.target;
    }
}

// Two names for the file that one save would write are refused before
// anything is read: the names as they resolve, not as they are spelt.
TEST(Files, TwoNamesForOneFileAreRefused) {
    struct Case {
        const char* what;
        const char* prepare;
        const char* picture;
        const char* animation;
        bool refused;
    };
    const Case cases[] = {
        {"one name spelt two ways", "true", "a.png", "./a.png", true},
        {"through a folder and back", "mkdir sub", "sub/../a.png", "a.png", true},
        {"the whole path", "true", "a.png", "$PWD/a.png", true},
        {"a link to the file", "echo old >a.png && ln -s a.png l.png", "a.png", "l.png", true},
        {"a dangling link to the file", "ln -s a.png l.png", "l.png", "a.png", true},
        {"a hard link", "echo old >a.png && ln a.png h.png", "h.png", "a.png", true},
        {"a linked folder", "mkdir sub && ln -s sub other", "sub/a.png", "other/a.png", true},
        // Names differ in case on Linux: two files.
        {"two cases", "true", "a.png", "A.png", false},
        {"a copy", "echo old >a.png && cp a.png b.png", "a.png", "b.png", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        const Outcome run = shell(dir, std::string(c.prepare) + " && \"$Z\" --display none --save-picture " +
                                           c.picture + " --save-animation " + c.animation + " <in >out 2>err");
        if (c.refused) {
            EXPECT_EQ(run.status, 2) << c.what;
            EXPECT_EQ(run.err.rfind("zcurve: --save-picture and --save-animation name the same file: ", 0), 0U)
                << c.what << ": " << run.err;
            EXPECT_EQ(run.out, "") << c.what;
        } else {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            EXPECT_TRUE(showsPicture(dir.file(c.picture), 3, 14)) << c.what;
            EXPECT_EQ(readFile(dir.file(c.animation)).rfind("GIF89a", 0), 0U) << c.what;
        }
    }
}

// In a folder that is sticky and that all may write, as /tmp, a symbolic
// link is followed only when it is the user's own or the folder owner's:
// another user's link, live or dangling, would send the save to a file of
// the user's that the other user chose. It is refused with the reason,
// nothing is written where it points and nothing is left in the folder.
// Elsewhere a link is followed whoever made it.
TEST(Files, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run zcurve and make links as two other users";
    struct Case {
        const char* name;
        const char* mode;    // the shared folder's
        const char* linker;  // who makes the link shared/pic.png -> ../own/pic.png
        bool dangling;       // own/pic.png is not there before the run
        bool followed;
    };
    const Case cases[] = {
        {"another user's live link", "1777", kOtherUser, false, false},
        {"another user's dangling link", "1777", kOtherUser, true, false},
        {"the user's own live link", "1777", kUser, false, true},
        {"the user's own dangling link", "1777", kUser, true, true},
        {"the folder owner's link", "1777", "0", false, true},
        {"another user's link in a folder that is not sticky", "0777", kOtherUser, false, true},
        {"another user's link in a sticky folder that not all may write", "1775", kOtherUser, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        dir.write("in", kSixLines);
        // The folder takes the link before it gets its mode, which may
        // keep the linker out.
        const std::string prepare = std::string("mkdir own shared && ") +
                                    (c.dangling ? "true" : "echo mine >own/pic.png") + " && chown -R " + kUser +
                                    " own && chmod 777 shared && " + asUser(c.linker) +
                                    "ln -s ../own/pic.png shared/pic.png && chmod " + c.mode + " shared";
        const Outcome run = shell(dir, prepare + " && " + asUser(kUser) +
                                           "\"$Z\" --display none --save-picture shared/pic.png <in >out 2>err");
        if (c.followed) {
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
            EXPECT_EQ(run.err, "") << c.name;
            EXPECT_TRUE(showsPicture(dir.file("own/pic.png"), 3, 14)) << c.name;
        } else {
            EXPECT_EQ(run.status, 3) << c.name;
            EXPECT_EQ(run.err, "zcurve: cannot write the picture to shared/pic.png: a link that another user made "
                               "in a sticky folder that all may write, not followed\n")
                << c.name;
            EXPECT_EQ(filesIn(dir.file("own")), c.dangling ? std::set<std::string>{} : std::set<std::string>{"pic.png"})
                << c.name;
            if (!c.dangling) {
                EXPECT_TRUE(readFile(dir.file("own/pic.png")) == "mine\n") << c.name;
            }
        }
        EXPECT_TRUE(run.out == testing::modelTranscript(false)) << c.name;
        EXPECT_EQ(filesIn(dir.file("shared")), std::set<std::string>{"pic.png"}) << c.name;
        struct stat status {};
        ASSERT_EQ(::lstat(dir.file("shared/pic.png").c_str(), &status), 0) << c.name;
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << c.name;
    }
}

// A save to the file that standard input, output or error already is would
// replace what the run reads or has written: the file the name resolves to,
// however it is reached, is refused before anything is read, as two saves
// of one file are. A pipe or a terminal is one file as well. The output
// file keeps what it had.
TEST(Files, TheStandardStreamsFilesAreNotSaved) {
    struct Case {
        const char* name;
        const char* prepare;
        const char* save;    // the option and its file
        const char* output;  // where the run's standard output goes
        const char* stream;  // the stream named; empty: none, the run saves
    };
    const Case cases[] = {
        {"/dev/stdout", "true", "--save-picture /dev/stdout", ">>out", "standard output"},
        {"/proc/self/fd/1", "true", "--save-picture /proc/self/fd/1", ">>out", "standard output"},
        {"the output file's name", "true", "--save-picture out", ">>out", "standard output"},
        {"its whole path", "true", "--save-animation \"$PWD/out\"", ">>out", "standard output"},
        {"a hard link to it", "ln out hard", "--save-picture hard", ">>out", "standard output"},
        {"a symbolic link to it", "ln -s out soft", "--save-picture soft", ">>out", "standard output"},
        {"the input file", "true", "--save-animation in", ">>out", "standard input"},
        {"/dev/stdin", "true", "--save-picture /dev/stdin", ">>out", "standard input"},
        {"the error file", "true", "--save-picture err", ">>out", "standard error"},
        {"standard output a pipe", "true", "--save-picture /dev/stdout", "| cat >>out", "standard output"},
        {"a copy of the output file", "cp out copy", "--save-picture copy", ">>out", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        dir.write("out", "old\n");
        dir.write("err", "");
        const Outcome run = shell(dir, std::string(c.prepare) + " && { \"$Z\" --display none " + c.save +
                                           " <in 2>>err; echo $? >status; } " + c.output);
        const std::string status = readFile(dir.file("status"));
        if (*c.stream == '\0') {
            EXPECT_EQ(status, "0\n") << c.name << ": " << run.err;
            EXPECT_TRUE(showsPicture(dir.file("copy"), 3, 14)) << c.name;
            continue;
        }
        EXPECT_EQ(status, "2\n") << c.name;
        const std::string refusal = "zcurve: " + std::string(c.save).substr(0, std::string(c.save).find(' ')) +
                                    " names the file of " + c.stream + ": ";
        EXPECT_EQ(run.err.rfind(refusal, 0), 0U) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("\nTry 'zcurve --help'.\n"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_TRUE(run.out == "old\n") << c.name;
        EXPECT_TRUE(readFile(dir.file("in")) == kSixLines) << c.name;
    }
}

// The calls of a run under strace -y, in order: each line of its log that
// begins with one of them names the file of its descriptor.
std::vector<std::string> callsLogged(const std::string& log, const std::string& call) {
    std::vector<std::string> calls;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        if (log.compare(at, call.size() + 1, call + "(") == 0) calls.push_back(log.substr(at, end - at));
    }
    return calls;
}

// A signal that ends the run while a file is being saved takes the
// temporary file with it, and the run ends by that signal, as it would
// without a save. strace delivers the signal at one call on the temporary
// file: its first or last write, its permissions set, its sync; which
// call that is, is found from a first run traced the same way. A signal
// that was ignored at start stays ignored.
TEST(Files, ASignalDuringASaveLeavesNoTemporaryFile) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
    struct Point {
        const char* name;
        const char* option;
        const char* target;
        const char* call;
        bool last;      // the last such call on the temporary file, else the first
        bool existing;  // the target is there before the run
    };
    const Point points[] = {
        {"the picture's first write", "--save-picture", "pic.png", "write", false, true},
        {"the picture's sync", "--save-picture", "pic.png", "fsync", false, false},
        {"the animation's permissions", "--save-animation", "anim.gif", "fchmod", false, false},
        {"the animation's last write", "--save-animation", "anim.gif", "write", true, true},
    };
    const char* signals[] = {"SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"};
    const int numbers[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    for (const Point& p : points) {
        TempDir first;
        first.write("in", kSixLines);
        const std::string command = std::string("\"$Z\" --display none ") + p.option + " " + p.target +
                                    " <in >out 2>err";
        shell(first, "strace -o log -y -e trace=" + std::string(p.call) + " " + command);
        const std::vector<std::string> calls = callsLogged(readFile(first.file("log")), p.call);
        std::size_t when = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].find("/.zcurve-") != std::string::npos && (when == 0 || p.last)) when = i + 1;
        }
        ASSERT_NE(when, 0U) << p.name << ": no " << p.call << " on a temporary file in\n" << readFile(first.file("log"));
        for (std::size_t s = 0; s < std::size(signals); ++s) {
            const std::string label = std::string(p.name) + ", " + signals[s];
            TempDir dir;
            dir.write("in", kSixLines);
            if (p.existing) dir.write(p.target, "old\n");
            shell(dir, "ulimit -c 0; strace -o log -y -e trace=" + std::string(p.call) + " -e inject=" + p.call +
                           ":signal=" + signals[s] + ":when=" + std::to_string(when) + " " + command +
                           "; echo $? >status");
            const std::string log = readFile(dir.file("log"));
            // The signal came at a call on the temporary file.
            const std::size_t delivered = log.find(std::string("--- ") + signals[s]);
            ASSERT_NE(delivered, std::string::npos) << label << "\n" << log;
            const std::string before = log.substr(0, delivered);
            const std::size_t lineEnd = before.rfind('\n', before.size() - 2);
            const std::string call = before.substr(lineEnd == std::string::npos ? 0 : lineEnd + 1);
            EXPECT_NE(call.find("/.zcurve-"), std::string::npos) << label << "\n" << log;
            EXPECT_NE(log.find(std::string("+++ killed by ") + signals[s]), std::string::npos) << label << "\n" << log;
            EXPECT_EQ(readFile(dir.file("status")), std::to_string(128 + numbers[s]) + "\n") << label;
            std::set<std::string> files = {"in", "out", "err", "log", "status"};
            if (p.existing) files.insert(p.target);
            EXPECT_EQ(filesIn(dir.path()), files) << label;
            if (p.existing) {
                EXPECT_TRUE(readFile(dir.file(p.target)) == "old\n") << label;
            }
        }
        // A signal ignored at start, as nohup leaves SIGHUP, stays ignored:
        // the save goes on, whole.
        if (&p != &points[0]) continue;
        TempDir dir;
        dir.write("in", kSixLines);
        const Outcome run = shell(dir, "trap '' HUP; strace -o log -e trace=write -e inject=write:signal=SIGHUP:when=" +
                                           std::to_string(when) + " " + command + "; echo $? >status");
        EXPECT_EQ(readFile(dir.file("status")), "0\n") << "SIGHUP ignored: " << run.err;
        EXPECT_NE(readFile(dir.file("log")).find("--- SIGHUP"), std::string::npos) << "SIGHUP ignored";
        EXPECT_TRUE(showsPicture(dir.file(p.target), 3, 14)) << "SIGHUP ignored";
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in", "out", "err", "log", "status", p.target}))
            << "SIGHUP ignored";
    }
}

// Each call of a save that can fail, failed by strace at that call: the
// reason is told and the run ends with 3, the old picture stays and no
// temporary file is left; only the folder's sync comes after the new file
// is in place, and a file system that has nothing to sync there is no
// failure.
TEST(Files, EachFailedCallOfASaveIsTold) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
    struct Case {
        const char* inject;  // strace's -e inject=
        const char* prepare;
        int status;
        const char* reason;  // empty: none
        bool replaced;       // pic.png is the new picture
    };
    const Case cases[] = {
        {"getrandom:error=ENOSYS", "true", 3, "cannot create a file in ./: Function not implemented", false},
        {"fchmod:error=EPERM", "true", 3, "Operation not permitted", false},
        // readlinkat alone: a save reads a link in its folder with it, where
        // a sanitizer reads the path of its own executable with readlink.
        {"readlinkat:error=EIO", "mv pic.png real.png && ln -s real.png pic.png", 3, "Input/output error", false},
        {"fsync:error=EIO:when=1", "true", 3, "Input/output error", false},
        {"rename,renameat,renameat2:error=EXDEV", "true", 3,
         "cannot put the new file in its place: Invalid cross-device link", false},
        {"fsync:error=EIO:when=2", "true", 3,
         "the new file is in its place, but its folder could not be synced: Input/output error", true},
        {"fsync:error=EINVAL:when=2", "true", 0, "", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        dir.write("pic.png", "old\n");
        // strace fails only the calls it traces.
        const std::string calls = std::string(c.inject).substr(0, std::string(c.inject).find(':'));
        const Outcome run = shell(dir, std::string(c.prepare) + " && strace -o /dev/null -e trace=" + calls +
                                           " -e inject=" + c.inject +
                                           " \"$Z\" --display none --save-picture pic.png <in >out 2>err");
        EXPECT_EQ(run.status, c.status) << c.inject;
        EXPECT_EQ(run.err, *c.reason == '\0' ? std::string()
                                             : std::string("zcurve: cannot write the picture to pic.png: ") +
                                                   c.reason + "\n")
            << c.inject;
        const std::string saved = dir.file(filesIn(dir.path()).count("real.png") != 0 ? "real.png" : "pic.png");
        if (c.replaced) {
            EXPECT_TRUE(showsPicture(saved, 3, 14)) << c.inject;
        } else {
            EXPECT_TRUE(readFile(saved) == "old\n") << c.inject;
        }
        for (const std::string& name : filesIn(dir.path())) EXPECT_NE(name.rfind(".zcurve-", 0), 0U) << c.inject;
    }
}

// Started with descriptor 2 closed, the program holds the null device
// there, so that no file or connection it opens later takes the place of
// standard error. A pause command, its child, looks.
TEST(Files, AClosedStandardErrorIsTheNullDevice) {
    TempDir dir;
    dir.write("in", "1\n1\nreadlink /proc/$PPID/fd/2 >fd2\n\n\n\n");
    const Outcome run = shell(dir, "env -u COMSPEC \"$Z\" --display none <in >out 2>&-");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == testing::modelTranscript(false));
    EXPECT_EQ(readFile(dir.file("fd2")), "/dev/null\n");
}

// Standard error closed at start, alone or with the others: the set-up
// opens the null device there and leaves standard input and output closed,
// so that their reads and writes fail as the console reports them.
TEST(Files, TheProcessSetUpOpensOnlyStandardError) {
    const std::vector<std::vector<int>> closings = {{2}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
            for (const int fd : closed) ::close(fd);
            platform::prepareProcess();
            std::string seen;
            for (int fd = 0; fd <= 2; ++fd) {
                char target[64] = "";
                const std::string link = "/proc/self/fd/" + std::to_string(fd);
                const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
                seen += n < 0 ? std::string("closed") : std::string(target, static_cast<std::size_t>(n));
                seen += '\n';
            }
            const bool sent = ::write(out, seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(report[1]);
        std::string seen;
        char buffer[256];
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
        ::close(report[0]);
        ::waitpid(child, nullptr, 0);
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = seen.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(seen.substr(at, end - at));
        }
        ASSERT_EQ(lines.size(), 3U) << seen;
        auto isClosed = [&](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); };
        EXPECT_EQ(lines[0] == "closed", isClosed(0)) << seen;
        EXPECT_EQ(lines[1] == "closed", isClosed(1)) << seen;
        EXPECT_EQ(lines[2], "/dev/null") << seen;
    }
}

}  // namespace
}  // namespace zcurve
