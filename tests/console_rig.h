// A console on fake standard input and output, for driving the console
// stages and the run sequence in-process.
#pragma once

#include <string>
#include <vector>

#include "console/input.h"
#include "console/output.h"
#include "events/event_source.h"
#include "fake_platform.h"
#include "transcript.h"

namespace zcurve::testing {

inline std::string report(int number, const char* statement, const char* message) {
    return "\r\nrun-time error F" + std::to_string(number) + ": " + statement + "(CON)\r\n- " + message + "\r\n";
}

// What the console's reads hear besides standard input, as a test sets it:
// the picture ends this many lines (Enter pressed there) before standard
// input is read.
struct FakeEvents : EventSource {
    int windowLines = 0;

    bool serviceEvents() override {
        if (windowLines == 0) return false;
        --windowLines;
        return true;
    }
    platform::ChannelHandle channel() const override { return platform::kNoChannel; }
};

// A console on fake standard input and output. A standard input that is a
// device (a terminal) delivers one line per read.
struct Rig {
    testing::FakeIo io;
    testing::FakeProcesses processes;
    FakeEvents events;  // what the console's reads hear
    ConsoleOutput output{io};
    ConsoleInput console{io, processes, output, &events};
    int status = -1;  // the exit status, once the program has ended

    Rig(const std::vector<std::string>& lines, Console devices, const std::string& tail = "") {
        for (const std::string& line : lines) {
            io.input += line;
            if (devices.stdinDevice) io.chunks.push_back(line.size());
        }
        io.input += tail;
        io.stdinDevice = devices.stdinDevice;
        io.stdoutDevice = devices.stdoutDevice;
        console.setUp();
    }

    // `device`: standard input and output both terminals, or both not.
    Rig(const std::vector<std::string>& lines, bool device, const std::string& tail = "")
        : Rig(lines, Console{device, device}, tail) {}

    // Runs body; returns true when it returned, false when the program ended.
    template <typename Body>
    bool run(Body body) {
        try {
            body();
            return true;
        } catch (const testing::ProcessEnded& end) {
            status = end.status;
            return false;
        }
    }
};

}  // namespace zcurve::testing
