// Stand-ins for the operating system, so the console stages can be driven
// in-process: scripted standard input, captured output, injected failures,
// and an end of the process that unwinds back to the test.
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/io.h"
#include "platform/process.h"

namespace zcurve::testing {

// Thrown by FakeIo::exit: the process would have ended with status.
struct ProcessEnded {
    int status;
};

class FakeIo : public platform::Io {
public:
    // Standard input: the bytes, each read call delivering at most what is
    // left of the current chunk; past the last chunk, the whole rest. A
    // chunk of 0 is a read that gives nothing, as a terminal answers a
    // Ctrl+D at the start of a line.
    std::string input;
    std::vector<std::size_t> chunks;
    bool stdinDevice = false;
    bool stdoutDevice = false;
    bool stdinSeekable = true;
    int readError = 0;  // errno every read fails with, when nonzero
    std::size_t readErrorAfter = 0;  // reads that succeed before readError applies

    // Standard output and error as written.
    std::string output;
    std::string error;
    // Output failure: once failAt bytes have been written, writes fail with failErrno.
    std::size_t failAt = static_cast<std::size_t>(-1);
    int failErrno = 0;
    // Interruptions and one-byte writes, to prove that writes are continued.
    int interruptEvery = 0;
    bool oneByteWrites = false;

    std::size_t consumed = 0;
    std::size_t readCalls = 0;
    // How far standard input had been read each time what was typed ahead
    // there was discarded.
    std::vector<std::size_t> discardedAt;

    bool isCharDevice(int fd) override { return fd == 0 ? stdinDevice : fd == 1 ? stdoutDevice : false; }

    platform::InputWait waitReadable(int, platform::ChannelHandle) override { return platform::InputWait::ready; }

    void waitWritable(int) override {}

    platform::IoResult read(int fd, void* buffer, std::size_t size) override {
        if (fd != 0) return {0, EBADF};
        ++readCalls;
        if (interruptEvery != 0 && readCalls % static_cast<std::size_t>(interruptEvery) == 0) return {0, EINTR};
        if (readError != 0 && readCalls > readErrorAfter) return {0, readError};
        std::size_t available = input.size() - consumed;
        if (chunkLeft_ == 0 && chunkIndex_ < chunks.size()) {
            chunkLeft_ = chunks[chunkIndex_++];
            if (chunkLeft_ == 0) return {0, 0};
        }
        if (chunkLeft_ > 0 && chunkLeft_ < available) available = chunkLeft_;
        const std::size_t count = size < available ? size : available;
        std::memcpy(buffer, input.data() + consumed, count);
        consumed += count;
        chunkLeft_ = chunkLeft_ > count ? chunkLeft_ - count : 0;
        return {static_cast<ssize_t>(count), 0};
    }

    platform::IoResult write(int fd, const void* data, std::size_t size) override {
        ++writeCalls_;
        if (interruptEvery != 0 && writeCalls_ % static_cast<std::size_t>(interruptEvery) == 0) return {0, EINTR};
        if (fd == 2) {
            error.append(static_cast<const char*>(data), size);
            return {static_cast<ssize_t>(size), 0};
        }
        if (fd != 1) return {0, EBADF};
        if (output.size() >= failAt) return {0, failErrno};
        std::size_t count = size;
        if (oneByteWrites) count = 1;
        if (failAt - output.size() < count) count = failAt - output.size();
        output.append(static_cast<const char*>(data), count);
        return {static_cast<ssize_t>(count), 0};
    }

    bool seekBack(int fd, std::size_t count) override {
        if (fd != 0 || !stdinSeekable || count > consumed) return false;
        consumed -= count;
        return true;
    }

    // Records how far standard input had been read.
    void discardTypedAhead(int fd) override {
        if (fd == 0) discardedAt.push_back(consumed);
    }

protected:
    void endProcess(int status) override { throw ProcessEnded{status}; }

private:
    std::size_t chunkIndex_ = 0;
    std::size_t chunkLeft_ = 0;
    std::size_t writeCalls_ = 0;
};

class FakeProcesses : public platform::Processes {
public:
    std::map<std::string, std::string> variables;
    // The errno that starting a program gives; programs not named here start.
    std::map<std::string, int> startErrors;
    int defaultError = 0;

    struct Run {
        std::string program;
        std::vector<std::string> argv;
    };
    std::vector<Run> runs;  // every attempt, started or not

    const char* environment(const char* name) override {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    }

    char listSeparator = ':';
    char folder = '/';
    char pathListSeparator() const override { return listSeparator; }
    char folderSeparator() const override { return folder; }

    // The host's own interpreter is recorded as a run of "/bin/sh -c",
    // which gives hostInterpreterError.
    int hostInterpreterError = 0;
    bool runHostInterpreter(const char* command, Failure& failure) override {
        runs.push_back({"/bin/sh", {"/bin/sh", "-c", command}});
        if (hostInterpreterError != 0) failure = {hostInterpreterError, {}};
        return hostInterpreterError == 0;
    }

    bool runAndWait(const char* program, char* const argv[], Failure& failure) override {
        Run run{program, {}};
        for (char* const* arg = argv; *arg != nullptr; ++arg) run.argv.emplace_back(*arg);
        runs.push_back(run);
        const auto found = startErrors.find(program);
        const int error = found == startErrors.end() ? defaultError : found->second;
        if (error != 0) failure = {error, {}};
        return error == 0;
    }
};

}  // namespace zcurve::testing
