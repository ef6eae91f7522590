// The operating system's file descriptors and child processes, for real.
#pragma once

#include "platform/display.h"
#include "platform/io.h"
#include "platform/process.h"

namespace zcurve::platform {

// Process-wide set-up, once at start: a closed pipe becomes a failed write
// (EPIPE) rather than a kill.
void ignoreBrokenPipes();

class PosixIo final : public Io {
public:
    // display, when given, is kept alive while a read waits for input.
    explicit PosixIo(Display* display = nullptr) : display_(display) {}

    bool isCharDevice(int fd) override;
    InputWait waitReadable(int fd) override;
    void waitWritable(int fd) override;
    IoResult read(int fd, void* buffer, std::size_t size) override;
    IoResult write(int fd, const void* data, std::size_t size) override;
    bool seekBack(int fd, std::size_t count) override;

protected:
    void endProcess(int status) override;

private:
    Display* display_;
};

class PosixProcesses final : public Processes {
public:
    const char* environment(const char* name) override;
    // The child starts with default signal dispositions, an empty signal
    // mask and no descriptors beyond 0 to 2; meanwhile the program ignores
    // SIGINT and SIGQUIT, as a shell's system() does.
    int runAndWait(const char* program, char* const argv[]) override;
};

}  // namespace zcurve::platform
