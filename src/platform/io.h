// The console's view of the operating system: single calls on file
// descriptors, the device query, and the end of the process. The console
// stages hold the rules (retries, errors, line ends); this layer only makes
// the calls, so tests and fuzzers can stand in for it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <sys/types.h>

#include "platform/channel.h"

// The Windows C runtime names no disk quota error; the Windows Io gives this
// value for a quota exceeded, which the stages take as a full device.
#ifndef EDQUOT
#define EDQUOT 1133
#endif

namespace zcurve::platform {

// The line end of zcurve's own lines on standard error, as the host ends a
// text line: LF, and CR LF on Windows, as its C runtime writes them.
extern const std::string_view kOwnLineEnd;

// What one read or write call gave: a byte count, or the errno of its failure.
struct IoResult {
    ssize_t count = 0;  // bytes moved; meaningful when error == 0
    int error = 0;      // errno of a failed call, 0 on success
};

// What waiting for input ended with.
enum class InputWait {
    ready,  // the descriptor can be read (or reading it will fail at once)
    other,  // the other handle spoke first, or the wait was interrupted: look again
};

class Io {
public:
    virtual ~Io() = default;

    // True when fd is a character device (a terminal, /dev/null, ...).
    virtual bool isCharDevice(int fd) = 0;
    // Blocks until fd has input or other (kNoChannel: nothing else) is
    // readable or signalled, whichever comes first.
    virtual InputWait waitReadable(int fd, ChannelHandle other) = 0;
    // Blocks until fd can take output (after a non-blocking write said EAGAIN).
    virtual void waitWritable(int fd) = 0;
    // One read(2) call.
    virtual IoResult read(int fd, void* buffer, std::size_t size) = 0;
    // One write(2) call.
    virtual IoResult write(int fd, const void* data, std::size_t size) = 0;
    // Moves the file position of fd back by count bytes; false where fd cannot seek.
    virtual bool seekBack(int fd, std::size_t count) = 0;
    // Discards what was typed at the terminal fd and not yet read, so that
    // it does not reach the program that reads the terminal next. Nothing
    // happens when fd is not a terminal, or when the terminal's typing
    // belongs to another job in the foreground.
    virtual void discardTypedAhead(int fd) = 0;
    // Ends the process with the status.
    [[noreturn]] void exit(int status) {
        endProcess(status);
        std::abort();  // an implementation of endProcess that returns is broken
    }

protected:
    // Ends the process with the status; must not return.
    virtual void endProcess(int status) = 0;
};

}  // namespace zcurve::platform
