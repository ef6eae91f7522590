// Faults made for real: descriptors that fail, fill up or do not block,
// hostile input, signals at a pause, and the locale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child.h"
#include "run_helpers.h"
#include "support/terminal.h"
#include "transcript.h"

namespace zcurve {
namespace {

// Standard input and output redirected to files or pipes.
constexpr testing::Console kFile{};

// The standard output of a complete run from redirected input.
const std::string& separate() {
    static const std::string transcript = testing::modelTranscript(false);
    return transcript;
}

TEST(Faults, OutputThatFillsUpOrCloses) {
    TempDir dir;
    dir.write("in", kSixLines);
    // A file size limit: a short write, then EFBIG (with SIGXFSZ ignored).
    const Outcome limited = shell(dir, "(trap '' XFSZ; ulimit -f 2; exec \"$Z\" --display none <in >out 2>err); echo $? >status");
    EXPECT_EQ(readFile(dir.file("status")), "1\n");
    EXPECT_EQ(limited.err, errorReport("6422", "WRITE", "output device full"));
    EXPECT_EQ(limited.out, separate().substr(0, 1024));
    // Standard error failing changes neither the status nor standard output.
    dir.write("in5", "3\n14\n\n\n\n");
    const Outcome quiet = shell(dir, "\"$Z\" --display none <in5 >out 2>/dev/full; echo $? >status");
    EXPECT_EQ(readFile(dir.file("status")), "1\n");
    EXPECT_EQ(quiet.out, testing::modelTranscriptUntilRead(5, kFile));
    const Outcome complete = shell(dir, "\"$Z\" --display none <in >out 2>/dev/full; echo $? >status");
    EXPECT_EQ(readFile(dir.file("status")), "0\n");
    EXPECT_EQ(complete.out, separate());
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(Faults, ANonBlockingFullPipeIsWaitedFor) {
    TempDir dir;
    const int in = ::open(dir.write("in", kSixLines).c_str(), O_RDONLY);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
    ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
    // Fill the pipe, so that the program's first write says EAGAIN.
    std::string filler;
    for (char block[256] = {}; ::write(pipe[1], block, sizeof block) > 0;) filler.append(sizeof block, '\0');
    testing::Launch launch;
    launch.in = in;
    launch.out = pipe[1];
    testing::Child child(launch);
    ::close(pipe[1]);
    ::close(in);
    // The program waits for room while the pipe is still full.
    EXPECT_TRUE(testing::waitFor([&] { return testing::blockedWaiting(child.pid()); }));
    EXPECT_EQ(testing::pending(pipe[0]), static_cast<int>(filler.size()));
    const std::string received = drain(pipe[0]);
    ::close(pipe[0]);
    EXPECT_EQ(child.waitForEnd().status, 0);
    EXPECT_EQ(received, filler + separate());
}

TEST(Faults, ANonBlockingEmptyPipeIsWaitedFor) {
    TempDir dir;
    const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    testing::Launch launch;
    launch.in = pipe[0];
    launch.out = out;
    testing::Child child(launch);
    ::close(pipe[0]);
    ::close(out);
    // The first read finds nothing and says EAGAIN: the program waits for input.
    EXPECT_TRUE(testing::waitFor([&] { return testing::blockedWaiting(child.pid()); }));
    ASSERT_EQ(::write(pipe[1], kSixLines.data(), kSixLines.size()), static_cast<ssize_t>(kSixLines.size()));
    ::close(pipe[1]);
    EXPECT_EQ(child.waitForEnd().status, 0);
    EXPECT_EQ(readFile(dir.file("out")), separate());
}

TEST(Faults, APauseCommandStartsClean) {
    TempDir dir;
    // exec: the command is the program's own child, not a grandchild.
    const int in = ::open(
        dir.write("in", "1\n1\nexec grep -E '^Sig(Blk|Ign)' /proc/self/status >sig\nexec ls /proc/self/fd >fds\n\n\n")
            .c_str(),
        O_RDONLY);
    const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Started with SIGINT and SIGQUIT ignored, a signal blocked and a stray
    // descriptor, as a careless parent might: none of it reaches the command.
    testing::Launch launch;
    launch.in = in;
    launch.out = out;
    launch.directory = dir.path();
    launch.unset = {"COMSPEC"};
    launch.ignoredSignals = {SIGINT, SIGQUIT};
    launch.blockedSignals = {SIGUSR1};
    launch.strayDescriptor = true;
    testing::Child child(launch);
    ::close(in);
    ::close(out);
    EXPECT_EQ(child.waitForEnd().status, 0);
    EXPECT_EQ(readFile(dir.file("out")), separate());
    EXPECT_EQ(readFile(dir.file("sig")), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    EXPECT_EQ(readFile(dir.file("fds")), "0\n1\n2\n3\n");  // 3: the folder ls reads
}

TEST(Faults, CommandsThatFailLeaveTheRunGoing) {
    TempDir dir;
    dir.write("in", "1\n1\nno-such-command-anywhere\nfalse\nexit 3\n\n");
    const Outcome run = shell(dir, "env -u COMSPEC \"$Z\" --display none <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, separate());
    // A COMSPEC that cannot be started falls back; so does one that is a folder.
    dir.write("in2", "1\n1\ntrue\ntrue\ntrue\n\n");
    for (const char* comspec : {"/no/such/interpreter", "/"}) {
        const Outcome fallback = shell(dir, std::string("COMSPEC=") + comspec + " \"$Z\" --display none <in2 >out 2>err");
        EXPECT_EQ(fallback.status, 0) << comspec;
        EXPECT_EQ(fallback.out, separate()) << comspec;
    }
}

// The program at a terminal it controls, in a session of its own, as a
// shell runs a foreground job; no COMSPEC, so commands run through /bin/sh.
struct TerminalSession {
    TempDir dir;
    testing::PseudoTerminal terminal;
    testing::Child child{[this] {
        testing::Launch launch;
        launch.controllingTerminal = terminal.name();
        launch.directory = dir.path();
        launch.unset = {"COMSPEC"};
        return launch;
    }()};
};

// Ctrl+C at the terminal while a pause command runs stops the command, and
// the program goes on.
TEST(Faults, CtrlCStopsTheCommandNotTheProgram) {
    TerminalSession session;
    ASSERT_TRUE(session.terminal.ready());
    session.terminal.type("1\n1\nsleep 5; touch after\n");
    ASSERT_TRUE(session.terminal.receiveCount(testing::kPause, 1));
    // Into its sleep: a Ctrl+C between two commands of the shell is one the
    // shell may outlive.
    ASSERT_TRUE(testing::waitFor([&] { return testing::descendantSleeps(session.child.pid(), "sleep"); }))
        << "the command did not start";
    session.terminal.type("\x03");
    ASSERT_TRUE(session.terminal.receiveCount(testing::kPause, 2)) << "the program did not go on";
    session.terminal.type("\n\n\n");
    session.terminal.receiveCount(testing::kStop, 1);
    EXPECT_EQ(session.child.waitForEnd().status, 0);
    EXPECT_NE(::access(session.dir.file("after").c_str(), F_OK), 0) << "the command was not stopped";
}

// Once a pause command has run, the program ignores the terminal's
// interrupt and quit keys no longer: at the next pause either ends it.
TEST(Faults, TheInterruptKeysEndTheProgramAfterACommand) {
    const std::pair<const char*, int> keys[] = {{"\x03", SIGINT}, {"\x1c", SIGQUIT}};
    for (const auto& [key, signal] : keys) {
        TerminalSession session;
        ASSERT_TRUE(session.terminal.ready());
        session.terminal.type("1\n1\ntrue\n");
        ASSERT_TRUE(session.terminal.receiveCount(testing::kPause, 2)) << signal;
        // The command has run and the program waits for the second reply.
        ASSERT_TRUE(testing::waitFor([&] { return testing::blockedWaiting(session.child.pid()); })) << signal;
        session.terminal.type(key);
        const testing::Ending& ending = session.child.waitForEnd();
        EXPECT_TRUE(ending.ended) << "the program did not end at signal " << signal;
        EXPECT_EQ(ending.signal, signal);
    }
}

TEST(Faults, InputTorture) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::string out;
    };
    const std::string mega(1 << 20, 'x');
    const Case cases[] = {
        {"NUL and bytes of 128 and more in every line",
         "5 \0\xff\x80\n1 \xfe\0\n\0\xffjunk\n\xff\xfe\n\x80\n\0\xff\n"s, 0, separate()},
        {"bare CRs", "1\r2\n2\r\nab\rXc\n\n\n", 0, separate()},
        {"CR LF lines", "3\r\n14\r\n\r\n\r\n\r\n\r\n", 0, separate()},
        {"no final line end", "3\n14\n\n\n\nx", 0, separate()},
        {"a 1 MB colour line", "7 " + mega + "\n1\n\n\n\n\n", 0, separate()},
        {"a 1 MB pause reply", "1\n1\n" + mega + "\n\n\n\n", 0, separate()},
        {"lines after the sixth", kSixLines + "junk\nmore junk\n", 0, separate()},
        {"input ends at the first read", "", 1, testing::modelTranscriptUntilRead(0, kFile)},
        {"input ends at the second read", "1\n", 1, testing::modelTranscriptUntilRead(1, kFile)},
        {"input ends at the first pause", "1\n1\n", 1, testing::modelTranscriptUntilRead(2, kFile)},
        {"input ends at the second pause", "1\n1\n\n", 1, testing::modelTranscriptUntilRead(3, kFile)},
        {"input ends at the third pause", "1\n1\n\n\n", 1, testing::modelTranscriptUntilRead(4, kFile)},
        {"input ends at the closing wait", "1\n1\n\n\n\n", 1, testing::modelTranscriptUntilRead(5, kFile)},
    };
    for (const Case& c : cases) {
        for (const char* source : {"<in", "<in cat |"}) {
            TempDir dir;
            dir.write("in", c.input);
            const bool pipe = std::string(source) != "<in";
            const std::string command = pipe ? "cat in | COMSPEC=/bin/true \"$Z\" --display none >out 2>err"
                                             : "COMSPEC=/bin/true \"$Z\" --display none <in >out 2>err";
            const Outcome run = shell(dir, command);
            const std::string label = std::string(c.name) + (pipe ? " (pipe)" : " (file)");
            EXPECT_EQ(run.status, c.status) << label;
            EXPECT_TRUE(run.out == c.out) << label;
            EXPECT_EQ(run.err, c.status == 0 ? "" : errorReport("6501", "READ", "end of input")) << label;
        }
    }
}

TEST(Faults, TheSameBytesInEveryLocale) {
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        TempDir dir;
        dir.write("in", kSixLines);
        const Outcome run = shell(dir, std::string("LC_ALL=") + locale + " \"$Z\" --display none <in >out 2>err");
        EXPECT_EQ(run.status, 0) << locale;
        EXPECT_EQ(run.out, separate()) << locale;
    }
}

}  // namespace
}  // namespace zcurve
