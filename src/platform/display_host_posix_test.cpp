// The display host on POSIX when the system's answer is an interruption, a
// failure or part of what was asked: what one exchange with the program
// then comes to, and where the program is looked for when zcurve's own
// path cannot be had.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/display_host.h"
#include "platform/system_posix.h"
#include "system_calls_rig.h"

namespace zcurve::platform {
namespace {

using testing::replace;

// What the planted calls answer: a count, or -1 with the errno.
struct Answer {
    ssize_t result;
    // Read only when result is negative. An answer that is a count carries 0 here, and errno then
    // stays as it was.
    int error;
};
// The planted calls are plain function pointers and can capture nothing, so each case hands them
// its answers through these globals.
Answer pollAnswer{};
short inputEvents = 0;   // what poll says of the program's output
short outputEvents = 0;  // and of its input
Answer writeAnswer{};
std::vector<Answer> reads;  // one a read call; past them, EAGAIN
// Counts the calls past the end of reads too, so that a read too many shows as a number above
// reads.size().
std::size_t readCalls = 0;

// Answers as a system call does: errno is set only along with a negative result.
ssize_t give(const Answer& answer) {
    if (answer.result < 0) errno = answer.error;
    return answer.result;
}

// One connection serves every case, since exchange keeps no state between calls beyond the child
// it holds. What differs from case to case is the globals, sent, the reader and why, all set anew
// in the loop.
TEST(DisplayExchange, EachAnswerOfTheCallsComesToItsOutcome) {
    using Exchange = DisplayConnection::Exchange;
    struct Case {
        const char* name;
        Answer poll;
        short inputEvents, outputEvents;
        Answer write;
        std::vector<Answer> reads;
        Exchange exchange;
        // Becomes 10 without 10 bytes written when write fails for good: with EPIPE or EIO
        // exchange sets sent to out.size(), while EAGAIN and EINTR leave it at 0.
        std::size_t sent;  // of 10 bytes
        const char* why;
    };
    // A list of reads ends with the answer that stops the loop in receive. With 3, EINTR, EAGAIN
    // it feeds 3 bytes, tries again, then returns true: three reads and moved. In "both ways" the
    // write comes first, so sent is 6 although the read then finds the end.
    const Case cases[] = {
        {"a signal", {-1, EINTR}, 0, 0, {}, {}, Exchange::moved, 0, ""},
        {"a wait without memory", {-1, ENOMEM}, 0, 0, {}, {}, Exchange::failed, 0, "Cannot allocate memory"},
        {"a wait refused", {-1, EINVAL}, 0, 0, {}, {}, Exchange::failed, 0, "Invalid argument"},
        {"nothing within the limit", {0, 0}, 0, 0, {}, {}, Exchange::timedOut, 0, ""},
        {"all sent", {1, 0}, 0, POLLOUT, {10, 0}, {}, Exchange::moved, 10, ""},
        {"part sent", {1, 0}, 0, POLLOUT, {4, 0}, {}, Exchange::moved, 4, ""},
        {"a full pipe", {1, 0}, 0, POLLOUT, {-1, EAGAIN}, {}, Exchange::moved, 0, ""},
        {"a write interrupted", {1, 0}, 0, POLLOUT, {-1, EINTR}, {}, Exchange::moved, 0, ""},
        // What the program said before it stopped reading is still read.
        {"a pipe no longer read", {1, 0}, 0, POLLERR, {-1, EPIPE}, {}, Exchange::moved, 10, ""},
        {"a write that fails", {1, 0}, 0, POLLOUT, {-1, EIO}, {}, Exchange::moved, 10, ""},
        {"bytes, a signal, then none yet", {1, 0}, POLLIN, 0, {}, {{3, 0}, {-1, EINTR}, {-1, EAGAIN}}, Exchange::moved, 0, ""},
        {"the end of file", {1, 0}, POLLHUP, 0, {}, {{0, 0}}, Exchange::ended, 0, ""},
        {"bytes, a signal, the end", {1, 0}, POLLIN, 0, {}, {{2, 0}, {-1, EINTR}, {0, 0}}, Exchange::ended, 0, ""},
        {"a read that fails", {1, 0}, POLLIN, 0, {}, {{2, 0}, {-1, EIO}}, Exchange::ended, 0, ""},
        {"both ways", {2, 0}, POLLIN, POLLOUT, {6, 0}, {{0, 0}}, Exchange::ended, 6, ""},
    };
    Failure why;
    // A real child gives the connection its descriptors. It is started before the calls are
    // replaced, and being declared first it is destroyed after the objects replace returns.
    auto connection = startDisplayConnection("/bin/cat", DisplayWiring::pipes, why);
    ASSERT_NE(connection, nullptr) << why.what();
    const auto poll = replace(systemCalls.poll, +[](pollfd* entries, nfds_t count, int) -> int {
        // Both entries are passed even with nothing to send; exchange then gives the second one
        // the descriptor -1.
        EXPECT_EQ(count, 2U);
        entries[0].revents = inputEvents;
        entries[1].revents = outputEvents;
        return static_cast<int>(give(pollAnswer));
    });
    const auto write = replace(systemCalls.write, +[](int, const void*, std::size_t) { return give(writeAnswer); });
    // Each read takes the next answer; one past them is a read too many.
    const auto read = replace(systemCalls.read, +[](int, void*, std::size_t) {
        // EAGAIN also makes receive return, so a read too many fails the count below instead of
        // looping on.
        const Answer answer = readCalls < reads.size() ? reads[readCalls] : Answer{-1, EAGAIN};
        ++readCalls;
        return give(answer);
    });
    const std::vector<std::uint8_t> out(10, 0);
    for (const Case& c : cases) {
        pollAnswer = c.poll;
        inputEvents = c.inputEvents;
        outputEvents = c.outputEvents;
        writeAnswer = c.write;
        reads = c.reads;
        readCalls = 0;
        std::size_t sent = 0;
        protocol::Reader reader(protocol::Side::zcurve);
        // exchange writes to why only when the wait fails, so the text of an earlier case would
        // otherwise still be there.
        why = {};
        EXPECT_EQ(connection->exchange(out, sent, reader, 100, why), c.exchange) << c.name;
        EXPECT_EQ(sent, c.sent) << c.name;
        // Fails on too few reads as well as too many; an empty list demands that none was made.
        EXPECT_EQ(readCalls, c.reads.size()) << c.name;
        EXPECT_STREQ(why.what(), c.why) << c.name;
    }
}

std::string selfPath;  // what readlink gives; empty: it fails
bool fillsBuffer = false;
// The bare word "installed" is no path: it makes access find whatever path is not the one beside
// zcurve.
std::set<std::string> present;  // the paths access finds; ending in '!': refused

// The installed folder is fixed when the program is built, so the test does not spell it out and
// checks only how that path starts and ends.
TEST(DisplayProgramPlace, FoundBesideZcurveOrInstalledOrNotAtAll) {
    enum class Where { nowhere, beside, installed };
    // Being constexpr, its value can be used in the access lambda below without a capture.
    constexpr const char* kBeside = "/opt/z/bin/zcurve-window";
    struct Case {
        const char* name;
        std::string self;
        bool fills;
        std::set<std::string> present;
        Where where;
        const char* why;  // the start of it, when found nowhere
    };
    // Each of the first three cases trips one condition alone: "/" has a slash but fills the
    // buffer, and "zcurve" is short enough but has no slash.
    const Case cases[] = {
        {"no path of its own", "", false, {}, Where::nowhere, "the program's own path is unknown"},
        {"a path that may be cut short", "/", true, {}, Where::nowhere, "the program's own path is unknown"},
        {"a path without a folder", "zcurve", false, {}, Where::nowhere, "the program's own path is unknown"},
        {"beside it", "/opt/z/bin/zcurve", false, {kBeside}, Where::beside, ""},
        {"installed", "/opt/z/bin/zcurve", false, {"installed"}, Where::installed, ""},
        {"beside it but refused", "/opt/z/bin/zcurve", false, {std::string(kBeside) + "!", "installed"},
         Where::installed, ""},
        {"neither", "/opt/z/bin/zcurve", false, {}, Where::nowhere,
         "zcurve-window was found neither in /opt/z/bin nor in /opt/z/bin/"},
    };
    const auto readlink = replace(systemCalls.readlink, +[](const char* path, char* buffer, std::size_t size) -> ssize_t {
        EXPECT_STREQ(path, "/proc/self/exe");
        if (selfPath.empty()) return errno = ENOENT, -1;
        const std::size_t length = fillsBuffer ? size : std::min(size, selfPath.size());
        std::memset(buffer, 'a', length);
        // The path goes over the filler and no terminating null follows, as with the real
        // readlink: the returned length alone says where it ends.
        std::memcpy(buffer, selfPath.data(), std::min(length, selfPath.size()));
        return static_cast<ssize_t>(length);
    });
    // The installed place is any other than beside zcurve.
    const auto access = replace(systemCalls.access, +[](const char* path, int) {
        const std::string name = path;
        // Tested first, so a refused path counts as not found even when "installed" is there too,
        // and the search goes on to the second candidate.
        if (present.count(name + "!") != 0) return errno = EACCES, -1;
        if (present.count(name) != 0) return 0;
        if (present.count("installed") != 0 && name != kBeside) return 0;
        return errno = ENOENT, -1;
    });
    for (const Case& c : cases) {
        selfPath = c.self;
        fillsBuffer = c.fills;
        present = c.present;
        Failure why;
        const std::string path = locateDisplayProgram("zcurve-window", why);
        switch (c.where) {
            case Where::nowhere:
                EXPECT_EQ(path, "") << c.name;
                EXPECT_EQ(why.reason.rfind(c.why, 0), 0U) << c.name << ": " << why.reason;
                break;
            case Where::beside:
                EXPECT_EQ(path, kBeside) << c.name;
                break;
            case Where::installed:
                EXPECT_NE(path, kBeside) << c.name;
                EXPECT_EQ(path.rfind("/opt/z/bin/", 0), 0U) << c.name << ": " << path;
                // 14 is the length of "/zcurve-window", slash included.
                EXPECT_EQ(path.substr(path.size() - 14), "/zcurve-window") << c.name << ": " << path;
                break;
        }
    }
}

}  // namespace
}  // namespace zcurve::platform
