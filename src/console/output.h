// Console output: the bytes on standard output (the report records, the
// pause and stop messages, the line ends around them), the line-open flag
// they share with the console reads, the fatal error report on standard
// error, and the program's end.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "console/errors.h"
#include "platform/io.h"

namespace zcurve {

class ConsoleOutput {
public:
    explicit ConsoleOutput(platform::Io& io) : io_(io) {}

    // True while the last thing written is a record whose line is not ended.
    bool lineOpen() const { return lineOpen_; }
    // A read statement on a console shared with the input ends the line.
    void clearLineOpen() { lineOpen_ = false; }

    // Writes values as records of the label and up to five fields each,
    // each record preceded by CR LF while a line is open; no line end after
    // the last. count is at least 1. The records go out in as few writes as fit.
    void writeReport(const double* values, int count);

    // Writes every byte to standard output, continuing interrupted and short
    // writes. A full device (F6422) or a refused write (F6421) ends the
    // program. Any other failure ends this write and the run goes on; the
    // bytes it did not store are counted as lost (see programEnd), except
    // that a closed pipe alone, whose reader has gone, is no failure.
    void writeBytes(std::string_view bytes);
    // CR LF when a line is open, as a pause or the stop begins; the flag stays.
    void endOpenLine();
    // One line of zcurve's own on standard error, its parts joined (cut at
    // 200 bytes) and the host's line end after them, in one write as far as
    // standard error takes it; its failures change nothing.
    void tell(std::initializer_list<std::string_view> parts);

    // The stop message, then the end of the program with the stop's status:
    // 0, unless the run asked for another one with setStopStatus or lost
    // output (see programEnd).
    [[noreturn]] void stopProgram();
    // The status the stop ends the program with, for a run that reaches the
    // stop but failed at something outside the console (a file it was asked
    // to save). The console's bytes do not change; a fatal error still ends
    // with 1.
    void setStopStatus(int status) { stopStatus_ = status; }
    // What is done once before a fatal error report is written: the run
    // gives the screen back there, so that the report is seen.
    void setBeforeFatalReport(std::function<void()> action) { beforeFatalReport_ = std::move(action); }
    // The fatal error report on standard error, then the end with status 1.
    // What was typed ahead at a terminal for the reads that will not come
    // is discarded, rather than left to the shell. An error met while the
    // report is already running ends the program at once, the lost output
    // still told.
    [[noreturn]] void ioErrorReport(int number, Statement statement);
    // The last console work of every end (CR LF when a line is open), then
    // the end of the process with status. When a write failed with an error
    // other than a closed pipe, one line on standard error first names that
    // error and how many bytes of standard output were lost: every byte
    // handed to it that it did not store, the closed pipe's included, of a
    // write that stored a part only the rest. Such a loss ends the process
    // with status 1, whatever status was asked for.
    [[noreturn]] void programEnd(int status);

private:
    // Hands one record to the console: CR LF first while a line is open,
    // then the record without its carriage-control character; the line is
    // open afterwards. The bytes join the report's pending output, which is
    // written out when the next record would not fit and when the report ends.
    void writeRecord(std::string_view record);
    void flushReport();
    // Writes text to standard error as far as it takes it; its failures
    // change nothing.
    void writeError(std::string_view text);
    // Tells the lost output, when there is any to tell, and ends the
    // process with status, or with 1 after such a loss.
    [[noreturn]] void endProcess(int status);

    platform::Io& io_;
    std::function<void()> beforeFatalReport_;
    bool lineOpen_ = false;
    bool reporting_ = false;  // the fatal report has begun
    int stopStatus_ = 0;
    // The bytes standard output did not store, and the first error other
    // than a closed pipe that ended a write (kStoredNothing for a write that
    // stored nothing and gave no reason); 0: no loss to tell.
    std::size_t lostBytes_ = 0;
    int writeError_ = 0;
    static constexpr int kStoredNothing = -1;
    std::array<char, 4096> report_{};  // a report's records not yet written
    std::size_t reportLength_ = 0;
};

}  // namespace zcurve
