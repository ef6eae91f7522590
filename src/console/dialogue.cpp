// Console input, pauses and stop: the read statements, the line buffer, the
// colour entry, the pause dialogue with its command, the stop, the fatal
// error report and the end of the program.
#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "console/field.h"

namespace zcurve {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::size_t kReplySize = 128;  // the reply and its terminating zero

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPauseMessage =
    "Pause - Please enter a blank line (to continue) or a DOS command.\r\n";
constexpr std::string_view kStopMessage = "Stop - Program terminated.\r\n";

const char* messageText(int number) {
    switch (number) {
    case errorNotInteger: return "integer expected";
    case errorSecondRadix: return "second radix marker in an integer";
    case errorBadRadix: return "radix outside 2 to 36";
    case errorLineTooLong: return "input line too long";
    case errorWriteRefused: return "access to the output denied";
    case errorDeviceFull: return "output device full";
    case errorReadFailed: return "read from the console failed";
    case errorEndOfInput: return "end of input";
    default: return "input/output error";
    }
}

}  // namespace

Console::Console(platform::Io& io, platform::Processes& processes)
    : io_(io), processes_(processes) {}

void Console::setUp() {
    stdinIsDevice_ = io_.isCharDevice(0);
    consoleShared_ = stdinIsDevice_ && io_.isCharDevice(1);
}

platform::IoResult Console::readInput(std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        if (io_.waitReadable(0) == platform::InputWait::windowLine) {
            buffer[0] = kLf;
            return {1, 0};
        }
        const platform::IoResult result = io_.read(0, buffer, size);
        if (result.error == EINTR || result.error == EAGAIN) continue;
        return result;
    }
}

void Console::readConsoleLine() {
    ConsoleRecord& record = inputRecord();
    std::uint8_t* const buffer = record.buffer.data();
    constexpr std::size_t capacity = ConsoleRecord::kBufferSize;

    std::size_t n = pendingCount_;
    std::memcpy(buffer, pending_.data(), n);
    pendingCount_ = 0;

    // A device delivers a line per call. A pipe may deliver a line in pieces,
    // so redirected input keeps reading until the buffer is full, holds a
    // line end, or the input has ended.
    bool failed = false;
    do {
        const platform::IoResult result = readInput(buffer + n, capacity - n);
        if (result.error != 0) {
            failed = n == 0;
            break;
        }
        if (result.count == 0) break;
        n += static_cast<std::size_t>(result.count);
    } while (!stdinIsDevice_ && n < capacity && std::memchr(buffer, kLf, n) == nullptr);

    // A trailing run of Ctrl+Z and NUL is given back to the input, so that
    // reading again from there yields nothing.
    std::size_t kept = n;
    while (kept > 0 && (buffer[kept - 1] == kCtrlZ || buffer[kept - 1] == 0)) --kept;
    if (kept < n) {
        if (!io_.seekBack(0, n - kept)) {
            pendingCount_ = n - kept;
            std::memcpy(pending_.data(), buffer + kept, pendingCount_);
        }
        n = kept;
    }

    if (failed) ioErrorReport(errorReadFailed, Statement::read);
    if (n == 0) ioErrorReport(errorEndOfInput, Statement::read);
    if (n < capacity && buffer[n - 1] != kLf) buffer[n++] = kLf;
    if (stdinIsDevice_ && n == capacity && buffer[n - 1] != kLf) {
        ioErrorReport(errorLineTooLong, Statement::read);
    }
    // A line whose last character before its line end is Ctrl+Z ends the
    // input. A terminal ends its lines in LF alone, a DOS file in CR LF.
    bool endOfInput = n >= 3 && buffer[n - 3] == kCtrlZ;
    if (stdinIsDevice_ && buffer[n - 1] == kLf) {
        const std::size_t lineEnd = (n >= 2 && buffer[n - 2] == kCr) ? n - 2 : n - 1;
        endOfInput = lineEnd >= 1 && buffer[lineEnd - 1] == kCtrlZ;
    }
    if (endOfInput) ioErrorReport(errorEndOfInput, Statement::read);

    record.position = 0;
    record.last = static_cast<std::int16_t>(n - 1);
}

std::uint8_t Console::peekByte() {
    ConsoleRecord& record = inputRecord();
    if (record.position > record.last) readConsoleLine();
    return record.buffer[static_cast<std::size_t>(record.position)];
}

std::uint8_t Console::takeByte() {
    const std::uint8_t byte = peekByte();
    ++inputRecord().position;
    return byte;
}

template <typename Body>
void Console::readStatement(Body body) {
    ConsoleRecord& record = inputRecord();
    if (consoleShared_ && output_.lineOpen) {
        writeOutput(kLineEnd);
        record.last = -1;
    }
    body();
    // Every read statement consumes exactly one line.
    if (stdinIsDevice_) {
        if (record.position == 0 && record.last == -1) readConsoleLine();
        record.position = 0;
        record.last = -1;
    } else {
        while (takeByte() != kLf) {
        }
    }
    record.lineOpen = false;
}

void Console::readColourIndex(std::int32_t& target) {
    readStatement([&] {
        std::uint8_t text[kColourFieldColumns];
        std::size_t length = 0;
        for (int column = 0; column < kColourFieldColumns; ++column) {
            const std::uint8_t byte = peekByte();
            const ColumnAction action = classifyColumn(byte, length > 0);
            if (action == ColumnAction::endBefore) break;
            ++inputRecord().position;
            if (action == ColumnAction::endTaken) break;
            if (action == ColumnAction::append) text[length++] = byte;
        }
        const Conversion conversion = convertInteger(text, length);
        if (conversion.error != 0) ioErrorReport(conversion.error, Statement::read);
        target = conversion.value;
    });
}

void Console::readColourIndices(ProgramState& state) {
    readColourIndex(state.ICOLF);
    readColourIndex(state.ICOLP);
}

void Console::closingWait() {
    readStatement([] {});
}

void Console::readPauseReply(char* reply) {
    std::size_t length = 0;
    if (stdinIsDevice_) {
        // One read call, past the line buffer; no end-of-input test here.
        auto* bytes = reinterpret_cast<std::uint8_t*>(reply);
        const platform::IoResult result = readInput(bytes, kReplySize);
        const std::size_t n = result.error == 0 ? static_cast<std::size_t>(result.count) : 0;
        if (n > 0 && bytes[n - 1] == kLf) {
            length = (n >= 2 && bytes[n - 2] == kCr) ? n - 2 : n - 1;
        } else if (n == kReplySize) {
            // Longer than the read: keep what fits before the two-byte line
            // end, and let the rest of the typed line go with it.
            length = n - 2;
            std::uint8_t rest[kReplySize];
            for (;;) {
                const platform::IoResult more = readInput(rest, sizeof rest);
                if (more.error != 0 || more.count <= 0 || rest[more.count - 1] == kLf) break;
            }
        } else {
            length = n;  // a line ended without a line end (Ctrl+D at a terminal)
        }
    } else {
        for (;;) {
            const std::uint8_t byte = takeByte();
            if (byte == kCr) {
                takeByte();
                break;
            }
            if (byte == kLf) break;
            if (length < kReplySize - 1) reply[length++] = static_cast<char>(byte);
        }
    }
    reply[length] = '\0';
}

void Console::pauseDialogue() {
    if (output_.lineOpen) writeOutput(kLineEnd);
    writeOutput(kPauseMessage);

    char reply[kReplySize];
    readPauseReply(reply);
    // The reply text ends at its first zero byte; trailing blanks and tabs go.
    std::size_t length = std::strlen(reply);
    while (length > 0 && (reply[length - 1] == ' ' || reply[length - 1] == '\t')) --length;
    reply[length] = '\0';
    if (length > 0) runCommand(reply);
}

void Console::runCommand(const char* command) {
    char slashC[] = "/c";
    char* argv[] = {nullptr, slashC, const_cast<char*>(command), nullptr};
    // Only a missing or inaccessible file moves on to the next interpreter;
    // any other failure to start, like the child's status, is ignored.
    auto startable = [&](const char* program) {
        argv[0] = const_cast<char*>(program);
        const int error = processes_.runAndWait(program, argv);
        return error != ENOENT && error != EACCES && error != ENOTDIR;
    };

    if (const char* comspec = processes_.environment("COMSPEC"); comspec != nullptr) {
        if (startable(comspec)) return;
    }
    constexpr char kInterpreter[] = "command.com";
    if (startable(kInterpreter)) return;
    if (const char* path = processes_.environment("PATH"); path != nullptr) {
        char candidate[4096];
        for (const char* entry = path;; ++entry) {
            const char* end = std::strchr(entry, ':');
            const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
            if (length + 1 + sizeof kInterpreter <= sizeof candidate) {
                std::memcpy(candidate, length == 0 ? "." : entry, length == 0 ? 1 : length);
                const std::size_t dir = length == 0 ? 1 : length;
                candidate[dir] = '/';
                std::memcpy(candidate + dir + 1, kInterpreter, sizeof kInterpreter);
                if (startable(candidate)) return;
            }
            if (end == nullptr) break;
            entry = end;
        }
    }
    // Neither is here: the host's own interpreter runs the command line.
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* shellArgv[] = {shell, dashC, const_cast<char*>(command), nullptr};
    processes_.runAndWait(shell, shellArgv);
}

void Console::stopProgram() {
    if (output_.lineOpen) writeOutput(kLineEnd);
    writeOutput(kStopMessage);
    programEnd(0);
}

void Console::programEnd(int status) {
    if (output_.lineOpen) writeOutput(kLineEnd);
    io_.exit(status);
}

void Console::ioErrorReport(int number, Statement statement) {
    // An output error met while the program is already ending is not
    // reported again: the end goes on with the failure status.
    if (reporting_) io_.exit(1);
    reporting_ = true;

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
    append(messageText(number));
    append(kLineEnd);

    // Standard error takes what it can; its failures change nothing.
    for (std::size_t written = 0; written < length;) {
        const platform::IoResult result = io_.write(2, report + written, length - written);
        if (result.error == EINTR) continue;
        if (result.error == EAGAIN) {
            io_.waitWritable(2);
            continue;
        }
        if (result.error != 0 || result.count <= 0) break;
        written += static_cast<std::size_t>(result.count);
    }
    programEnd(1);
}

}  // namespace zcurve
