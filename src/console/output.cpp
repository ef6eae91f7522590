// Console output: the report records and their bytes, the output errors,
// the stop, the fatal error report and the program's end.
#include "console/output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "console/fixed_field.h"

namespace zcurve {

namespace {

constexpr std::string_view kLabel = " EXTREME ";
constexpr int kFieldsPerRecord = 5;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kStopMessage = "Stop - Program terminated.\r\n";

}  // namespace

void ConsoleOutput::writeBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const platform::IoResult result = io_.write(1, bytes.data(), bytes.size());
        if (result.error == 0 && result.count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(result.count));
            continue;
        }
        if (result.error == EINTR) continue;
        if (result.error == EAGAIN) {
            io_.waitWritable(1);
            continue;
        }
        // The rest of this write is lost, whatever follows: a fatal report
        // met after an earlier loss tells it too.
        lostBytes_ += bytes.size();
        switch (result.error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            ioErrorReport(errorDeviceFull, Statement::write);
        case EACCES:
        case EPERM:
        case EBADF:
            ioErrorReport(errorWriteRefused, Statement::write);
        case EPIPE:
            return;  // the reader has gone: nobody is left to miss the rest
        default:
            // The report goes on, and its end tells the loss.
            if (writeError_ == 0) writeError_ = result.error != 0 ? result.error : kStoredNothing;
            return;
        }
    }
}

void ConsoleOutput::writeRecord(std::string_view record) {
    // The line advance comes before a record, never after it; the first
    // character is the carriage control and is not written.
    const std::string_view text = record.empty() ? record : record.substr(1);
    const std::size_t advance = lineOpen_ ? 2 : 0;
    if (reportLength_ + advance + text.size() > report_.size()) flushReport();
    if (advance + text.size() > report_.size()) {
        writeBytes(std::string_view("\r\n", advance));
        writeBytes(text);
    } else {
        std::memcpy(report_.data() + reportLength_, "\r\n", advance);
        std::memcpy(report_.data() + reportLength_ + advance, text.data(), text.size());
        reportLength_ += advance + text.size();
    }
    lineOpen_ = true;
}

void ConsoleOutput::flushReport() {
    const std::size_t length = reportLength_;
    reportLength_ = 0;
    writeBytes({report_.data(), length});
}

void ConsoleOutput::writeReport(const double* values, int count) {
    char record[kLabel.size() + kFieldsPerRecord * kFieldWidth];
    std::memcpy(record, kLabel.data(), kLabel.size());
    std::size_t length = kLabel.size();
    int fields = 0;
    for (int i = 0; i < count; ++i) {
        if (fields == kFieldsPerRecord) {
            writeRecord({record, length});
            length = kLabel.size();
            fields = 0;
        }
        const FixedField field = formatFixed(values[i]);
        std::memcpy(record + length, field.data(), field.size());
        length += field.size();
        ++fields;
    }
    writeRecord({record, length});
    flushReport();
}

void ConsoleOutput::endOpenLine() {
    if (lineOpen_) writeBytes(kLineEnd);
}

void ConsoleOutput::stopProgram() {
    endOpenLine();
    writeBytes(kStopMessage);
    programEnd(stopStatus_);
}

void ConsoleOutput::programEnd(int status) {
    endOpenLine();
    endProcess(status);
}

void ConsoleOutput::endProcess(int status) {
    if (writeError_ != 0) {
        char count[24];
        const char* countEnd = std::to_chars(count, count + sizeof count, lostBytes_).ptr;
        tell({"zcurve: ", {count, static_cast<std::size_t>(countEnd - count)},
              lostBytes_ == 1 ? " byte of standard output was not written: "
                              : " bytes of standard output were not written: ",
              writeError_ == kStoredNothing ? "a write stored nothing" : std::strerror(writeError_)});
        status = 1;
    }
    io_.exit(status);
}

void ConsoleOutput::tell(std::initializer_list<std::string_view> parts) {
    char line[200 + 2];
    char* const textEnd = line + sizeof line - platform::kOwnLineEnd.size();
    char* end = line;
    for (const std::string_view part : parts) {
        end = std::copy_n(part.data(), std::min(part.size(), static_cast<std::size_t>(textEnd - end)), end);
    }
    end = std::copy_n(platform::kOwnLineEnd.data(), platform::kOwnLineEnd.size(), end);
    writeError({line, static_cast<std::size_t>(end - line)});
}

void ConsoleOutput::writeError(std::string_view text) {
    while (!text.empty()) {
        const platform::IoResult result = io_.write(2, text.data(), text.size());
        if (result.error == EINTR) continue;
        if (result.error == EAGAIN) {
            io_.waitWritable(2);
            continue;
        }
        if (result.error != 0 || result.count <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(result.count));
    }
}

void ConsoleOutput::ioErrorReport(int number, Statement statement) {
    // An output error met while the program is already ending is not
    // reported again: the end goes on with the failure status.
    if (reporting_) endProcess(1);
    reporting_ = true;
    if (beforeFatalReport_) beforeFatalReport_();

    char report[160];
    std::size_t length = 0;
    auto append = [&](std::string_view text) {
        const std::size_t room = sizeof report - length;
        const std::size_t size = text.size() < room ? text.size() : room;
        std::memcpy(report + length, text.data(), size);
        length += size;
    };
    const char digits[] = {'F', static_cast<char>('0' + number / 1000 % 10),
                           static_cast<char>('0' + number / 100 % 10),
                           static_cast<char>('0' + number / 10 % 10),
                           static_cast<char>('0' + number % 10)};
    append(kLineEnd);
    append("run-time error ");
    append({digits, sizeof digits});
    append(statement == Statement::read ? ": READ(" : ": WRITE(");
    append("CON");
    append(")");
    append(kLineEnd);
    append("- ");
    append(errorText(number));
    append(kLineEnd);

    writeError({report, length});
    // The rest of the run's lines, typed ahead, were meant for this program:
    // the next program to read the terminal is not to run them.
    io_.discardTypedAhead(0);
    programEnd(1);
}

}  // namespace zcurve
