#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "console/input.h"
#include "console/output.h"
#include "fake_platform.h"
#include "fuzz_targets.h"
#include "plot/surface.h"
#include "run/sequence.h"
#include "screen/display.h"
#include "transcript.h"

namespace zcurve::fuzz {

namespace {

// The console's line buffer: the furthest a fill may read ahead.
constexpr std::size_t kLineBufferSize = 132;

}  // namespace


namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "dialogue invariant broken: %s\n", what);
    std::abort();
}

// The standard output fake that also notes how much stdout held when the
// error report began.
class WatchedIo : public testing::FakeIo {
public:
    std::size_t outputAtReport = static_cast<std::size_t>(-1);

    platform::IoResult write(int fd, const void* data, std::size_t size) override {
        if (fd == 2 && outputAtReport == static_cast<std::size_t>(-1)) outputAtReport = output.size();
        return FakeIo::write(fd, data, size);
    }
};

constexpr int kErrnos[] = {ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EBADF, EPIPE, EIO, ECONNRESET, EINVAL};

bool fatal(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EACCES || error == EPERM ||
           error == EBADF;
}

}  // namespace

void fuzzDialogue(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return;
    static const std::string sharedTranscript = testing::modelTranscript(true);
    static const std::string separateTranscript = testing::modelTranscript(false);

    WatchedIo io;
    testing::FakeProcesses processes;
    const std::uint8_t flags = data[0];
    io.stdinDevice = flags & 1;
    io.stdoutDevice = flags & 2;
    io.stdinSeekable = flags & 4;
    io.oneByteWrites = flags & 8;
    io.interruptEvery = (flags & 16) ? 3 : 0;
    const std::size_t failAt = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
    if (failAt != 0xFFFF) {
        io.failAt = failAt;
        io.failErrno = kErrnos[data[3] % (sizeof kErrnos / sizeof kErrnos[0])];
    }
    if (data[4] != 0) io.chunks.assign(64, data[4]);
    io.input.assign(reinterpret_cast<const char*>(data + 5), size - 5);
    // A terminal hands over at most one line per read.
    if (io.stdinDevice) {
        io.chunks.clear();
        std::size_t start = 0;
        for (std::size_t at; (at = io.input.find('\n', start)) != std::string::npos; start = at + 1) {
            io.chunks.push_back(at + 1 - start);
        }
    }

    screen::MemoryDisplay display;
    GraphicsSurface surface(display);
    ProgramState state;
    ConsoleOutput output(io);
    ConsoleInput console(io, processes, output);
    console.setUp();
    int status = -1;
    try {
        runSequence(state, output, console, surface);
    } catch (const testing::ProcessEnded& end) {
        status = end.status;
    }
    if (status != 0 && status != 1) fail("the run did not end through the program's end");

    // Shared only when both are devices: from the flags, not from the program.
    const std::string& transcript = io.stdinDevice && io.stdoutDevice ? sharedTranscript : separateTranscript;
    const bool outputFailed = io.failAt < transcript.size();
    if (status == 0) {
        if (!io.error.empty()) fail("a report on a complete run");
        if (outputFailed && fatal(io.failErrno)) fail("a fatal write failure was ignored");
        if (outputFailed && io.failErrno != EPIPE) fail("lost output ended in success");
        const std::string expected = transcript.substr(0, outputFailed ? io.failAt : std::string::npos);
        if (io.output != expected) fail("the output of a complete run is not the transcript");
    } else {
        // A fatal report, or the lost output told at the end, or the one
        // followed by the other.
        static const std::regex report(
            "(\r\nrun-time error F(6101|6302|6303|6407|6421|6422|6500|6501): (READ|WRITE)\\(CON\\)\r\n- [^\r\n]+\r\n)?"
            "(zcurve: ([0-9]+) bytes? of standard output (was|were) not written: [^\n]+\n)?");
        std::smatch parts;
        if (io.error.empty() || !std::regex_match(io.error, parts, report)) {
            fail("the error report is not one well-formed report");
        }
        // A run that reached its end lost what the transcript has beyond the output.
        if (!parts[1].matched && std::stoul(parts[5].str()) != transcript.size() - io.output.size()) {
            fail("the bytes told lost are not the bytes missing");
        }
        // After the report, only the program end's line end may follow, or
        // as much of it as a failing standard output took.
        const std::string after = io.output.substr(io.outputAtReport);
        if (std::string_view("\r\n").substr(0, after.size()) != after) fail("output written after the report");
        const std::string before = io.output.substr(0, io.outputAtReport);
        if (transcript.compare(0, before.size(), before) != 0) fail("output before the report is not the transcript's");
    }

    // The program takes six lines at most: it never reads further than one
    // buffer past the end of the sixth.
    std::size_t sixth = 0;
    std::size_t longest = 0;
    int lines = 0;
    while (lines < 6 && sixth < io.input.size()) {
        const std::size_t at = io.input.find('\n', sixth);
        const std::size_t end = at == std::string::npos ? io.input.size() : at + 1;
        longest = std::max(longest, end - sixth);
        sixth = end;
        ++lines;
    }
    if (io.consumed > sixth + kLineBufferSize) fail("read beyond the six lines");
    // A complete run at a terminal, which hands over a line per read, has
    // taken six whole lines when the input holds them, each short enough
    // for one read of a pause reply.
    if (status == 0 && io.stdinDevice && lines == 6 && io.input[sixth - 1] == '\n' && longest <= 128 &&
        io.consumed < sixth) {
        fail("six lines not taken at a terminal");
    }
}

}  // namespace zcurve::fuzz
