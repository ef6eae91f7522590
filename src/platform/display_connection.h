// The display program as a child process with a pipe each way, on the
// host's own terms: started, written and read against a deadline, ended and
// reaped. DisplayClient holds the conversation; a host brings this
// (display_client_posix.cpp, display_client_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_channel.h"
#include "protocol/display_protocol.h"

namespace zcurve::platform {

class DisplayConnection {
public:
    virtual ~DisplayConnection() = default;

    // What one exchange came to.
    enum class Exchange {
        moved,     // bytes went out, came in, or neither (an interrupted wait): look again
        ended,     // the program's end of file came; what it sent before is fed
        timedOut,  // nothing happened within the limit
        failed,    // the wait itself failed; why says why
    };

    // Waits at most limitMs until the program sent something or, while
    // sent < out.size(), its pipe takes more; then sends what the pipe takes
    // (advancing sent) and feeds what arrived to reader. A pipe the program
    // no longer reads counts as taking everything, so that what it said
    // last is still read.
    virtual Exchange exchange(const std::vector<std::uint8_t>& out, std::size_t& sent, protocol::Reader& reader,
                              int limitMs, std::string& why) = 0;
    // What the console's wait waits on for the program's messages.
    virtual ChannelHandle channel() const = 0;
    // Closes the pipes, gives the program limitMs to end by itself, kills it
    // when it does not, and reaps it. Returns how it ended, in the host's
    // terms (a wait status, an exit code), for describeDisplayEnd.
    virtual int finish(int limitMs) = 0;
};

// How a program that finish returned status for ended, as words to follow
// "ended before it answered": ", with exit status 3".
std::string describeDisplayEnd(int status);

// Starts program with its standard input and output on the pipes and its
// standard error on the null device; drawsOnTerminal: it also gets zcurve's
// standard output to draw on. nullptr, with the reason in why, when it
// cannot be started.
std::unique_ptr<DisplayConnection> startDisplayConnection(const std::string& program, bool drawsOnTerminal,
                                                          std::string& why);

}  // namespace zcurve::platform
