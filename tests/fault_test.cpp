// Faults made for real: descriptors that fail, fill up or do not block,
// hostile input, signals at a pause, and the locale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "run_helpers.h"
#include "transcript.h"

namespace zcurve {
namespace {

// The standard output of a complete run from redirected input.
const std::string& separate() {
    static const std::string transcript = testing::modelTranscript(false);
    return transcript;
}

// What an input that ends at read k leaves on standard output: nothing at
// the colour reads (k = 0, 1); else everything up to the last pause message
// written, then the line end of the program's end.
std::string endedAtRead(int k) {
    if (k < 2) return "";
    const std::string pause = testing::kPause + "\r\n";
    std::size_t at = 0;
    for (int i = 1; i < k && i <= 3; ++i) at = separate().find(pause, at) + pause.size();
    return separate().substr(0, at) + "\r\n";
}

TEST(Faults, OutputThatFillsUpOrCloses) {
    TempDir dir;
    dir.write("in", kSixLines);
    // A file size limit: a short write, then EFBIG (with SIGXFSZ ignored).
    const Outcome limited = shell(dir, "(trap '' XFSZ; ulimit -f 2; exec \"$Z\" <in >out 2>err); echo $? >status");
    EXPECT_EQ(readFile(dir.file("status")), "1\n");
    EXPECT_EQ(limited.err, errorReport("6422", "WRITE", "output device full"));
    EXPECT_EQ(limited.out, separate().substr(0, 1024));
    // Standard error failing changes neither the status nor standard output.
    dir.write("in5", "3\n14\n\n\n\n");
    const Outcome quiet = shell(dir, "\"$Z\" <in5 >out 2>/dev/full; echo $? >status");
    EXPECT_EQ(readFile(dir.file("status")), "1\n");
    EXPECT_EQ(quiet.out, endedAtRead(5));
    const Outcome complete = shell(dir, "\"$Z\" <in >out 2>/dev/full; echo $? >status");
    EXPECT_EQ(readFile(dir.file("status")), "0\n");
    EXPECT_EQ(complete.out, separate());
}

// Runs the binary with the given descriptors as its standard input and output.
pid_t start(int in, int out, const std::vector<std::string>& environment = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        ::execl(ZCURVE_BINARY, ZCURVE_BINARY, "--display", "none", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

int exitStatus(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    const pid_t child = start(in, pipe[1]);
    ::close(pipe[1]);
    ::close(in);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string received = drain(pipe[0]);
    ::close(pipe[0]);
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(received, filler + separate());
}

TEST(Faults, ANonBlockingEmptyPipeIsWaitedFor) {
    TempDir dir;
    const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    const pid_t child = start(pipe[0], out);
    ::close(pipe[0]);
    ::close(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::write(pipe[1], kSixLines.data(), kSixLines.size()), static_cast<ssize_t>(kSixLines.size()));
    ::close(pipe[1]);
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(readFile(dir.file("out")), separate());
}

TEST(Faults, APauseCommandStartsClean) {
    TempDir dir;
    // exec: the command is the program's own child, not a grandchild.
    dir.write("in", "1\n1\nexec grep -E '^Sig(Blk|Ign)' /proc/self/status >sig\nexec ls /proc/self/fd >fds\n\n\n");
    // Started with SIGINT and SIGQUIT ignored, a blocked signal and a stray
    // descriptor, as a careless parent might: none of it reaches the command.
    const Outcome run = shell(dir,
                              "(trap '' INT QUIT; exec 7<in; env -u COMSPEC \"$Z\" --display none <in >out 2>err); "
                              "echo $? >status");
    EXPECT_EQ(readFile(dir.file("status")), "0\n");
    EXPECT_EQ(run.out, separate());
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

// Ctrl+C at the terminal while a pause command runs stops the command, and
// the program goes on.
TEST(Faults, CtrlCStopsTheCommandNotTheProgram) {
    TempDir dir;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slaveName = ::ptsname(master);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);  // the controlling terminal
        ::ioctl(slave, TIOCSCTTY, 0);
        termios mode{};
        ::tcgetattr(slave, &mode);
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave, TCSANOW, &mode);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        ::unsetenv("COMSPEC");
        ::execl(ZCURVE_BINARY, ZCURVE_BINARY, "--display", "none", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto type = [&](const std::string& text) { return ::write(master, text.data(), text.size()); };
    std::string received;
    auto receiveUntil = [&](const std::string& text, int pauses) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto count = [&] {
            int n = 0;
            for (std::size_t at = 0; (at = received.find(text, at)) != std::string::npos; at += text.size()) ++n;
            return n;
        };
        char buffer[4096];
        while (count() < pauses && std::chrono::steady_clock::now() < end) {
            pollfd entry{master, POLLIN, 0};
            if (::poll(&entry, 1, 100) > 0) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                received.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return count() >= pauses;
    };

    const auto started = std::chrono::steady_clock::now();
    type("1\n1\ntouch started; sleep 5; touch after\n");
    ASSERT_TRUE(receiveUntil(testing::kPause, 1));
    for (int wait = 0; wait < 200 && ::access(dir.file("started").c_str(), F_OK) != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(::access(dir.file("started").c_str(), F_OK), 0) << "the command did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the sleep
    type("\x03");
    ASSERT_TRUE(receiveUntil(testing::kPause, 2)) << "the program did not go on";
    type("\n\n\n");
    receiveUntil(testing::kStop, 1);
    EXPECT_EQ(exitStatus(child), 0);
    ::close(master);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_NE(::access(dir.file("after").c_str(), F_OK), 0) << "the command was not stopped";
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
        {"input ends at the first read", "", 1, endedAtRead(0)},
        {"input ends at the second read", "1\n", 1, endedAtRead(1)},
        {"input ends at the first pause", "1\n1\n", 1, endedAtRead(2)},
        {"input ends at the second pause", "1\n1\n\n", 1, endedAtRead(3)},
        {"input ends at the third pause", "1\n1\n\n\n", 1, endedAtRead(4)},
        {"input ends at the closing wait", "1\n1\n\n\n\n", 1, endedAtRead(5)},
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
