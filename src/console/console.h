// The console of a run: the report records written to standard output, the
// console input (colour indices, pause replies, the closing wait), the pause
// and stop messages, and the fatal input/output error report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/io.h"
#include "platform/process.h"
#include "run/state.h"

namespace zcurve {

// The fatal input/output errors, by the number the report prints.
enum ErrorNumber : int {
    errorNotInteger = 6101,    // the colour field is not an integer
    errorSecondRadix = 6302,   // a second '#' after the digits of a radix
    errorBadRadix = 6303,      // a radix below 2 or above 36
    errorLineTooLong = 6407,   // a device line fills the buffer without a line end
    errorWriteRefused = 6421,  // standard output refuses the write
    errorDeviceFull = 6422,    // standard output is full
    errorReadFailed = 6500,    // the read call on standard input fails
    errorEndOfInput = 6501,    // standard input has ended
};

// Which kind of statement met the error; the report names it.
enum class Statement { read, write };

// One 12-character fixed-point field, 9 digits after the point.
using FixedField = std::array<char, 12>;

// Renders a value as its report field: the exact value rounded to 16
// significant digits (a half up), that rounded to 9 decimals (a half up),
// right-justified, no zero before the point, no sign on a value shown as
// zero; 12 asterisks when the text does not fit (and for infinities and NaN).
FixedField formatFixed(double value);

// A console record: the line buffer of the input and the line-open flag.
struct ConsoleRecord {
    static constexpr int kBufferSize = 132;
    std::array<std::uint8_t, kBufferSize> buffer{};
    std::int16_t position = 0;  // next byte to take
    std::int16_t last = -1;     // last valid byte; -1 when empty
    bool lineOpen = false;      // a record's line is not yet ended
};

class Console {
public:
    Console(platform::Io& io, platform::Processes& processes);

    // Console set-up, once at start: whether standard input is a character
    // device, and whether standard input and output both are, so that one
    // console record serves reading and writing.
    void setUp();
    bool stdinIsDevice() const { return stdinIsDevice_; }
    bool consoleShared() const { return consoleShared_; }
    bool lineOpen() const { return output_.lineOpen; }

    // --- Report records (records.cpp) ---

    // Writes values as records of the label and up to five fields each.
    // count is at least 1. The records go out in as few writes as fit.
    void writeReport(const double* values, int count);

    // --- Console input, pauses and stop (dialogue.cpp) ---

    // Reads ICOLF, then ICOLP, each from a line of its own.
    void readColourIndices(ProgramState& state);
    // One read statement: a two-column integer field from one line into target.
    void readColourIndex(std::int32_t& target);
    // The pause message, one reply, and the reply run as a command unless blank.
    void pauseDialogue();
    // A read statement with no field: one line read and discarded.
    void closingWait();
    // The stop message, then the end of the program with status 0.
    [[noreturn]] void stopProgram();
    // The fatal error report on standard error, then the end with status 1.
    [[noreturn]] void ioErrorReport(int number, Statement statement);
    // The last console work of every end, then the end of the process.
    [[noreturn]] void programEnd(int status);

private:
    // Hands one record to the console: CR LF first while a line is open,
    // then the record without its carriage-control character; the line is
    // open afterwards. The bytes join the report's pending output, which is
    // written out when the next record would not fit and when the report ends.
    void writeRecord(std::string_view record);
    void flushReport();

    // Writes every byte to standard output, continuing interrupted and short
    // writes; a full device or a refused write is fatal, any other failure
    // ends this write silently.
    void writeOutput(std::string_view bytes);
    // One read of standard input, waiting for input first; interrupted and
    // would-block reads are retried. An Enter in the picture's window reads as
    // an empty line.
    platform::IoResult readInput(std::uint8_t* buffer, std::size_t size);
    // Fills the input record's line buffer with the next line (or chunk).
    void readConsoleLine();
    std::uint8_t peekByte();
    std::uint8_t takeByte();
    // The frame of a read statement around its body.
    template <typename Body>
    void readStatement(Body body);
    // The reply of a pause, as a zero-terminated text in reply (128 bytes).
    void readPauseReply(char* reply);
    // Runs a command line through the command interpreter and waits for it.
    void runCommand(const char* command);
    ConsoleRecord& inputRecord() { return consoleShared_ ? output_ : input_; }

    platform::Io& io_;
    platform::Processes& processes_;
    bool stdinIsDevice_ = false;
    bool consoleShared_ = false;
    bool reporting_ = false;  // the fatal report has begun
    ConsoleRecord output_;    // standard output (and input, when shared)
    std::array<char, 4096> report_{};  // a report's records not yet written
    std::size_t reportLength_ = 0;
    ConsoleRecord input_;     // standard input, when not shared
    // A trailing run of Ctrl+Z and NUL bytes that standard input could not
    // take back by seeking (a pipe or a terminal): read again first.
    std::array<std::uint8_t, ConsoleRecord::kBufferSize> pending_{};
    std::size_t pendingCount_ = 0;
};

}  // namespace zcurve
