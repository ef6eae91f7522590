// Console input: the read statements, the line buffer and its fills, the
// colour entry, the pause dialogue and the command its reply runs.
#include "console/input.h"

#include <cerrno>
#include <cstring>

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

}  // namespace

ConsoleInput::ConsoleInput(platform::Io& io, platform::Processes& processes, ConsoleOutput& output,
                           EventSource* events)
    : io_(io), events_(events), processes_(processes), output_(output) {}

void ConsoleInput::setUp() {
    stdinIsDevice_ = io_.isCharDevice(0);
    consoleShared_ = stdinIsDevice_ && io_.isCharDevice(1);
}

platform::IoResult ConsoleInput::readInput(std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        // What the source sent is taken first, so that a line it ended
        // during the frames ends the read at once.
        if (events_ != nullptr && events_->serviceEvents()) {
            buffer[0] = kLf;
            return {1, 0};
        }
        const platform::ChannelHandle channel = events_ != nullptr ? events_->channel() : platform::kNoChannel;
        if (io_.waitReadable(0, channel) == platform::InputWait::other) continue;
        const platform::IoResult result = io_.read(0, buffer, size);
        if (result.error == EINTR || result.error == EAGAIN) continue;
        return result;
    }
}

platform::IoResult ConsoleInput::readTerminal(std::uint8_t* buffer, std::size_t size) {
    std::uint8_t* const held = pending_.data();
    if (std::memchr(held, kLf, pendingCount_) == nullptr && pendingCount_ < size) {
        const platform::IoResult result = readInput(held + pendingCount_, size - pendingCount_);
        if (result.error != 0 && pendingCount_ == 0) return result;
        if (result.error == 0) pendingCount_ += static_cast<std::size_t>(result.count);
    }
    std::size_t count = pendingCount_ < size ? pendingCount_ : size;
    if (const void* lineEnd = std::memchr(held, kLf, count); lineEnd != nullptr) {
        count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineEnd) - held) + 1;
    }
    std::memcpy(buffer, held, count);
    pendingCount_ -= count;
    std::memmove(held, held + count, pendingCount_);
    return {static_cast<ssize_t>(count), 0};
}

void ConsoleInput::readConsoleLine() {
    std::uint8_t* const buffer = buffer_.data();
    constexpr std::size_t capacity = kBufferSize;

    // A terminal delivers a line per call. A pipe may deliver a line in
    // pieces, and a piece may end in the middle of a line that follows
    // another, so redirected input reads on until the buffer is full, its
    // last byte is a line end, or the input has ended.
    std::size_t n = 0;
    bool failed = false;
    if (stdinIsDevice_) {
        const platform::IoResult result = readTerminal(buffer, capacity);
        failed = result.error != 0;
        if (!failed) n = static_cast<std::size_t>(result.count);
    } else {
        n = pendingCount_;
        std::memcpy(buffer, pending_.data(), n);
        pendingCount_ = 0;
        while (n < capacity && (n == 0 || buffer[n - 1] != kLf)) {
            const platform::IoResult result = readInput(buffer + n, capacity - n);
            if (result.error != 0 || result.count == 0) {
                failed = result.error != 0 && n == 0;
                break;
            }
            n += static_cast<std::size_t>(result.count);
        }
    }

    // A trailing run of Ctrl+Z and NUL is dropped. Redirected input gets it
    // back, so that reading again from there yields it: a file by moving
    // back, a pipe by keeping it for the next fill. A terminal cannot move
    // back, and what it gave is gone: the next typed line starts afresh.
    std::size_t kept = n;
    while (kept > 0 && (buffer[kept - 1] == kCtrlZ || buffer[kept - 1] == 0)) --kept;
    if (kept < n) {
        if (!stdinIsDevice_ && !io_.seekBack(0, n - kept)) {
            pendingCount_ = n - kept;
            std::memcpy(pending_.data(), buffer + kept, pendingCount_);
        }
        n = kept;
    }

    if (failed) output_.ioErrorReport(errorReadFailed, Statement::read);
    if (n == 0) output_.ioErrorReport(errorEndOfInput, Statement::read);
    // A last line without a line end is completed. A fill of redirected
    // input ends short of the buffer without a line end only at the end of
    // the input, or where a trailing run was dropped, as a file's read does.
    if (n < capacity && buffer[n - 1] != kLf) buffer[n++] = kLf;
    // A typed line of 131 characters is too long on every host. A console
    // that ends it in CR LF hands over 133 bytes, and the buffer is full
    // before the LF; a terminal that ends it in LF alone hands over 132,
    // and the buffer is full with no CR before the LF.
    if (stdinIsDevice_ && n == capacity && (buffer[n - 1] != kLf || buffer[n - 2] != kCr)) {
        output_.ioErrorReport(errorLineTooLong, Statement::read);
    }
    // A line whose last character before its line end is Ctrl+Z ends the
    // input. A terminal ends its lines in LF alone, a DOS file in CR LF.
    bool endOfInput = n >= 3 && buffer[n - 3] == kCtrlZ;
    if (stdinIsDevice_ && buffer[n - 1] == kLf) {
        const std::size_t lineEnd = (n >= 2 && buffer[n - 2] == kCr) ? n - 2 : n - 1;
        endOfInput = lineEnd >= 1 && buffer[lineEnd - 1] == kCtrlZ;
    }
    if (endOfInput) output_.ioErrorReport(errorEndOfInput, Statement::read);

    position_ = 0;
    last_ = static_cast<std::int16_t>(n - 1);
}

std::uint8_t ConsoleInput::peekByte() {
    if (position_ > last_) readConsoleLine();
    return buffer_[static_cast<std::size_t>(position_)];
}

std::uint8_t ConsoleInput::takeByte() {
    const std::uint8_t byte = peekByte();
    ++position_;
    return byte;
}

template <typename Body>
void ConsoleInput::readStatement(Body body) {
    if (consoleShared_ && output_.lineOpen()) {
        output_.writeBytes(kLineEnd);
        last_ = -1;
    }
    body();
    // Every read statement consumes exactly one line.
    if (stdinIsDevice_) {
        if (position_ == 0 && last_ == -1) readConsoleLine();
        position_ = 0;
        last_ = -1;
    } else {
        while (takeByte() != kLf) {
        }
    }
    // With a shared console this ends the output's line; with a record of
    // its own, the input's flag was never set.
    if (consoleShared_) output_.clearLineOpen();
}

void ConsoleInput::readColourIndex(std::int32_t& target) {
    readStatement([&] {
        std::uint8_t text[kColourFieldColumns];
        std::size_t length = 0;
        for (int column = 0; column < kColourFieldColumns; ++column) {
            const std::uint8_t byte = peekByte();
            const ColumnAction action = classifyColumn(byte, length > 0);
            if (action == ColumnAction::endBefore) break;
            ++position_;
            if (action == ColumnAction::endTaken) break;
            if (action == ColumnAction::append) text[length++] = byte;
        }
        const Conversion conversion = convertInteger(text, length);
        if (conversion.error != 0) output_.ioErrorReport(conversion.error, Statement::read);
        target = conversion.value;
    });
}

void ConsoleInput::readColourIndices(ProgramState& state) {
    readColourIndex(state.ICOLF);
    readColourIndex(state.ICOLP);
}

void ConsoleInput::closingWait() {
    readStatement([] {});
}

void ConsoleInput::readPauseReply(char* reply) {
    std::size_t length = 0;
    if (stdinIsDevice_) {
        // One read call, past the line buffer; no end-of-input test here.
        auto* bytes = reinterpret_cast<std::uint8_t*>(reply);
        const platform::IoResult result = readTerminal(bytes, kReplySize);
        const std::size_t n = result.error == 0 ? static_cast<std::size_t>(result.count) : 0;
        if (n > 0 && bytes[n - 1] == kLf) {
            length = (n >= 2 && bytes[n - 2] == kCr) ? n - 2 : n - 1;
        } else if (n == kReplySize) {
            // Longer than the read: keep what fits before the two-byte line
            // end, and let the rest of the typed line go with it. The line
            // goes on only while reads come back full and without a line
            // end; a short one is its end, typed as Ctrl+D, and the next
            // line is the next reply's.
            length = n - 2;
            std::uint8_t rest[kReplySize];
            for (;;) {
                const platform::IoResult more = readTerminal(rest, sizeof rest);
                if (more.error != 0 || more.count != static_cast<ssize_t>(sizeof rest) ||
                    rest[sizeof rest - 1] == kLf) {
                    break;
                }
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

void ConsoleInput::pauseDialogue() {
    output_.endOpenLine();
    output_.writeBytes(kPauseMessage);

    char reply[kReplySize];
    readPauseReply(reply);
    // The reply text ends at its first zero byte; trailing blanks and tabs go.
    std::size_t length = std::strlen(reply);
    while (length > 0 && (reply[length - 1] == ' ' || reply[length - 1] == '\t')) --length;
    reply[length] = '\0';
    if (length > 0) runCommand(reply);
}

void ConsoleInput::runCommand(const char* command) {
    char slashC[] = "/c";
    char* argv[] = {nullptr, slashC, const_cast<char*>(command), nullptr};
    // Only a missing or inaccessible file moves on to the next interpreter;
    // any other failure to start ends the search. The child's status is
    // ignored.
    Failure failure;
    bool ran = false;
    auto searchEnds = [&](const char* program) {
        argv[0] = const_cast<char*>(program);
        ran = processes_.runAndWait(program, argv, failure);
        return ran || (failure.error != ENOENT && failure.error != EACCES && failure.error != ENOTDIR);
    };
    const auto found = [&]() {
        if (const char* comspec = processes_.environment("COMSPEC"); comspec != nullptr) {
            if (searchEnds(comspec)) return true;
        }
        constexpr char kInterpreter[] = "command.com";
        if (searchEnds(kInterpreter)) return true;
        if (const char* path = processes_.environment("PATH"); path != nullptr) {
            char candidate[4096];
            for (const char* entry = path;; ++entry) {
                const char* end = std::strchr(entry, processes_.pathListSeparator());
                const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
                if (length + 1 + sizeof kInterpreter <= sizeof candidate) {
                    std::memcpy(candidate, length == 0 ? "." : entry, length == 0 ? 1 : length);
                    const std::size_t dir = length == 0 ? 1 : length;
                    candidate[dir] = processes_.folderSeparator();
                    std::memcpy(candidate + dir + 1, kInterpreter, sizeof kInterpreter);
                    if (searchEnds(candidate)) return true;
                }
                if (end == nullptr) break;
                entry = end;
            }
        }
        return false;
    }();
    // Neither is here: the host's own interpreter, where it has one, runs
    // the command line.
    if (!found) ran = processes_.runHostInterpreter(command, failure);
    // The run goes on, as it does after a command that failed; the user is
    // told that this one never ran.
    if (!ran) output_.tell({"zcurve: the command was not run: ", failure.what()});
}

}  // namespace zcurve
