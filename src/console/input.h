// Console input: the read statements (the colour indices and the closing
// wait), the line buffer and its fills from standard input, the pause and
// its reply, and the command a reply runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/output.h"
#include "events/event_source.h"
#include "platform/io.h"
#include "platform/process.h"
#include "state/state.h"

namespace zcurve {

class ConsoleInput {
public:
    // Reads through io, runs pause commands through processes, and writes
    // its line ends and the pause message, and raises its errors, through output.
    // events, when given: what a read waits on with standard input, so
    // that a line its source ends ends the read at once.
    ConsoleInput(platform::Io& io, platform::Processes& processes, ConsoleOutput& output,
                 EventSource* events = nullptr);

    // Console set-up, once at start: whether standard input is a character
    // device, and whether standard input and output both are, so that one
    // console serves reading and writing and the reads share lineOpen.
    void setUp();
    bool stdinIsDevice() const { return stdinIsDevice_; }
    bool consoleShared() const { return consoleShared_; }

    // Reads ICOLF, then ICOLP, each from a line of its own.
    void readColourIndices(ProgramState& state);
    // One read statement: a two-column integer field from one line into
    // target; an error ends the program and leaves target unchanged.
    void readColourIndex(std::int32_t& target);
    // The pause message, one reply, and the reply run as a command unless blank.
    void pauseDialogue();
    // A read statement with no field: one line read and discarded.
    void closingWait();

private:
    // One read of standard input, waiting for input first; interrupted and
    // would-block reads are retried. An event that ends a line reads as an
    // empty line.
    platform::IoResult readInput(std::uint8_t* buffer, std::size_t size);
    // One read call at a terminal, answered as a terminal that edits lines
    // answers it: at most one line, up to and including its LF. A terminal
    // that does not edit lines (stty -icanon) may hand over several typed
    // lines in one read; the bytes after the first line end are kept for
    // the next call, which a read completes when they hold no whole line.
    platform::IoResult readTerminal(std::uint8_t* buffer, std::size_t size);
    // Fills the line buffer with the next line (or chunk of a long one).
    void readConsoleLine();
    std::uint8_t peekByte();
    std::uint8_t takeByte();
    // The frame of a read statement around its body.
    template <typename Body>
    void readStatement(Body body);
    // The reply of a pause, as a zero-terminated text in reply (128 bytes).
    void readPauseReply(char* reply);
    // Runs a command line through the command interpreter and waits for it.
    // The pause goes on whatever came of it; a command that no interpreter
    // could be started for is told in one line on standard error.
    void runCommand(const char* command);

    static constexpr int kBufferSize = 132;

    platform::Io& io_;
    EventSource* events_;
    platform::Processes& processes_;
    ConsoleOutput& output_;
    bool stdinIsDevice_ = false;
    bool consoleShared_ = false;
    // The line buffer of the input record.
    std::array<std::uint8_t, kBufferSize> buffer_{};
    std::int16_t position_ = 0;  // next byte to take
    std::int16_t last_ = -1;     // last valid byte; -1 when empty
    // Bytes read from standard input that no fill has taken yet: from a
    // pipe, a trailing run of Ctrl+Z and NUL given back because a pipe
    // cannot seek (read again first); from a terminal, what was typed after
    // the line a read call delivered.
    std::array<std::uint8_t, kBufferSize> pending_{};
    std::size_t pendingCount_ = 0;
};

}  // namespace zcurve
