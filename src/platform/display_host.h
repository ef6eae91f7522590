// What the host offers a display program, and the program as a child
// process with a pipe each way, on the host's own terms: found, started,
// written and read against a deadline, ended and reaped. The display side
// holds the choice and the conversation; a host brings this
// (display_host_posix.cpp, display_host_windows.cpp, display_host_web.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/channel.h"
#include "protocol/display_protocol.h"
#include "protocol/failure.h"

namespace zcurve::platform {

// Which system shows the host's windows.
enum class WindowSystem {
    x11,      // an X server, where DISPLAY names one (POSIX)
    desktop,  // the Windows desktop, where the process has one; no terminal display
    page,     // a browser's page: its canvas alone
};

// What the host offers a display, as the run finds it.
struct HostFacts {
    bool x11 = false;             // DISPLAY is set and not empty
    bool wayland = false;         // WAYLAND_DISPLAY is set and not empty
    bool inputTerminal = false;   // standard input is a terminal
    bool outputTerminal = false;  // standard output is a terminal
    const char* term = nullptr;   // TERM; nullptr when it is not set
    WindowSystem windowSystem = WindowSystem::x11;
    bool desktop = false;         // Windows: the process runs on the visible, interactive window station
};

// The host's facts, read now (the environment, the standard descriptors).
HostFacts hostFacts();

// The path of the display program called name (name.exe on Windows):
// beside zcurve's own executable (a build tree), else in the installed
// place relative to the executable's folder. Empty when neither holds it,
// with the reason in failure's words.
std::string locateDisplayProgram(const char* name, Failure& failure);

// How a display program's descriptors are wired: its standard input and
// output are always the pipes.
enum class DisplayWiring {
    pipes,     // its standard error the null device
    terminal,  // zcurve's standard output as its descriptor 3, to draw on, and zcurve's standard error (POSIX only)
};

class DisplayConnection {
public:
    virtual ~DisplayConnection() = default;

    // What one exchange came to.
    enum class Exchange {
        moved,     // bytes went out, came in, or neither (an interrupted wait): look again
        ended,     // the program's end of file came; what it sent before is fed
        timedOut,  // nothing happened within the limit
        failed,    // the wait itself failed; failure holds its errno
    };

    // Waits at most limitMs until the program sent something or, while
    // sent < out.size(), its pipe takes more; then sends what the pipe takes
    // (advancing sent) and feeds what arrived to reader. A pipe the program
    // no longer reads counts as taking everything, so that what it said
    // last is still read.
    virtual Exchange exchange(const std::vector<std::uint8_t>& out, std::size_t& sent, protocol::Reader& reader,
                              int limitMs, Failure& failure) = 0;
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

// Starts program, given its name alone as its arguments, with its
// descriptors wired as wiring says. nullptr when it cannot be started:
// failure then holds the errno, where a call gave one, and in words the
// whole reason, "cannot start PROGRAM: " and the errno's text.
std::unique_ptr<DisplayConnection> startDisplayConnection(const std::string& program, DisplayWiring wiring,
                                                          Failure& failure);

}  // namespace zcurve::platform
