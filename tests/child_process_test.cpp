// Children on POSIX as zcurve starts them (platform/child_process.h): the
// descriptors the description names, the exec's own failure as an errno,
// and an end that is waited for, or forced when the limit has passed.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zcurve::platform {
namespace {

// What the child wrote on the pipe until its end of file.
std::string readToEnd(ChannelHandle from) {
    std::string text;
    for (;;) {
        pollfd entry{static_cast<int>(from), POLLIN, 0};
        ::poll(&entry, 1, -1);
        char buffer[256];
        const ssize_t count = ::read(static_cast<int>(from), buffer, sizeof buffer);
        if (count == 0) return text;
        if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
    }
}

// What startChild came to: 0 when it started the child, else the errno
// that its failure holds (-1 for a failure that holds none).
int startError(ChildProcess& child) {
    Failure failure;
    if (startChild(child, failure)) return 0;
    return failure.error != 0 ? failure.error : -1;
}

TEST(ChildProcess, ItsDescriptorsAreThePipesAndTheNullDevice) {
    ChildProcess child;
    child.program = "/bin/sh";
    child.arguments = {"sh", "-c", "read line; echo \"took $line\"; echo lost >&2; ls /proc/self/fd"};
    child.input = ChildProcess::Stream::pipe;
    child.output = ChildProcess::Stream::pipe;
    child.error = ChildProcess::Stream::null;
    ASSERT_EQ(startError(child), 0);
    ASSERT_NE(child.toChild, kNoChannel);
    ASSERT_NE(child.fromChild, kNoChannel);
    ASSERT_EQ(::write(static_cast<int>(child.toChild), "it\n", 3), 3);
    // 0 to 2 and the one ls opens to list them.
    EXPECT_EQ(readToEnd(child.fromChild), "took it\n0\n1\n2\n3\n");
    const int status = finishChild(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(child.toChild, kNoChannel);
    EXPECT_EQ(child.process, -1);
}

TEST(ChildProcess, AProgramThatCannotRunIsAnErrnoAndNoChild) {
    struct Case {
        const char* program;
        int error;
    };
    for (const Case& c : {Case{"/nonexistent/program", ENOENT}, Case{"/", EACCES}, Case{"/etc/passwd", EACCES}}) {
        ChildProcess child;
        child.program = c.program;
        child.arguments = {"program"};
        child.output = ChildProcess::Stream::pipe;
        EXPECT_EQ(startError(child), c.error) << c.program;
        EXPECT_EQ(child.process, -1) << c.program;
        EXPECT_EQ(child.fromChild, kNoChannel) << c.program;
    }
}

TEST(ChildProcess, ItsEndIsWaitedForOrForcedOnceTheLimitHasPassed) {
    ChildProcess ends;
    ends.program = "/bin/sh";
    ends.arguments = {"sh", "-c", "exit 3"};
    ASSERT_EQ(startError(ends), 0);
    int status = finishChild(ends);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;

    // One that takes no notice of the end of its input, nor of SIGTERM.
    ChildProcess deaf;
    deaf.program = "/bin/sh";
    deaf.arguments = {"sh", "-c", "trap '' TERM HUP; exec sleep 1000"};
    deaf.input = ChildProcess::Stream::pipe;
    ASSERT_EQ(startError(deaf), 0);
    status = finishChild(deaf, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(deaf.process, -1);
}

}  // namespace
}  // namespace zcurve::platform
