// One child process, as zcurve starts every one of them (a pause command, a
// display program): the caller fills in the description, startChild starts
// it and finishChild waits for its end. The host brings both
// (child_process_posix.cpp, child_process_windows.cpp); no caller touches
// the host's own calls for starting a process.
//
// Every child starts with every signal at its default disposition and none
// blocked (zcurve's own ignored SIGPIPE and SIGXFSZ are not the child's),
// with the descriptors its description names and no other of zcurve's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/channel.h"
#include "protocol/failure.h"

namespace zcurve::platform {

struct ChildProcess {
    // What one of the child's standard descriptors is.
    enum class Stream {
        inherit,  // zcurve's own
        pipe,     // a pipe whose other end is zcurve's (toChild, fromChild)
        null,     // the null device
    };

    std::string program;                 // the path of the program: never searched
    std::vector<std::string> arguments;  // its argument vector, its name first
    // Windows: the arguments after the name joined by blanks as they are (an
    // interpreter's "/c" line), not each in quotes; the program and the
    // arguments in UTF-8 rather than the ANSI code page of the environment.
    bool verbatimArguments = false;
    bool utf8 = false;
    Stream input = Stream::inherit;
    Stream output = Stream::inherit;
    Stream error = Stream::inherit;
    // POSIX: zcurve's standard output as the child's descriptor 3 besides.
    bool outputAsDescriptor3 = false;
    // While the child runs, Ctrl+C and Ctrl+\ (Ctrl+Break) are the child's:
    // zcurve ignores them from startChild to finishChild.
    bool interruptsToChild = false;

    // Set by startChild: zcurve's ends of the pipes (non-blocking on POSIX,
    // overlapped on Windows; kNoChannel where there is no pipe), and the
    // process (its pid, or its HANDLE).
    ChannelHandle toChild = kNoChannel;
    ChannelHandle fromChild = kNoChannel;
    std::intptr_t process = -1;

    // Only startChild starts and only finishChild ends what this describes.
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // as finishChild, with no wait: a child left running is killed
};

// Starts child. False, with nothing left open, when it cannot: failure then
// holds the errno that kept it from starting (POSIX: from the pipes, fork or
// exec; Windows: the error mapped to an errno) and no words.
bool startChild(ChildProcess& child, Failure& failure);

// Closes zcurve's ends of the pipes, waits at most limitMs (-1: as long as it
// takes) for the child's end, kills it when it has not ended by then, and
// reaps it. Returns how it ended in the host's terms (a wait status, an exit
// code); 0 when it was not running.
int finishChild(ChildProcess& child, int limitMs = -1);

// The file name of path, after its last '/' (or, on Windows, '\').
std::string baseName(const std::string& path);

}  // namespace zcurve::platform
