// The console's calls on the Windows standard handles: ReadFile and
// WriteFile, GetFileType for the device query, and a wait that hears another
// handle (the display program's channel) while standard input has nothing.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/input_wait_windows.h"
#include "platform/read_ahead_windows.h"
#include "platform/system_windows.h"

namespace zcurve::platform {

namespace {

HANDLE handleOf(int fd) {
    switch (fd) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return INVALID_HANDLE_VALUE;
    }
}

// A console, as against the null device, which is a character device too.
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

DWORD clampToDword(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

class WindowsIo final : public Io {
public:
    // The console and the null device alike, as MS-DOS's device bit said.
    bool isCharDevice(int fd) override { return GetFileType(handleOf(fd)) == FILE_TYPE_CHAR; }

    // Both are waited on together, with no timeout: the first that speaks
    // ends the wait. A console is waited on for a whole line, a pipe is
    // read ahead on a thread; a file and the null device never keep a read
    // waiting.
    InputWait waitReadable(int fd, ChannelHandle other) override {
        for (;;) {
            if (fd != 0) return InputWait::ready;
            if (!ahead_.holding()) {
                if (other == kNoChannel) return InputWait::ready;
                const HANDLE input = handleOf(0);
                const DWORD type = GetFileType(input);
                if (type == FILE_TYPE_CHAR && isConsole(input)) {
                    return line_.wait(input, reinterpret_cast<HANDLE>(other));
                }
                if (type != FILE_TYPE_PIPE || !ahead_.start(input)) return InputWait::ready;
            }
            if (ahead_.done()) return InputWait::ready;
            HANDLE events[2] = {ahead_.doneEvent(), reinterpret_cast<HANDLE>(other)};
            const DWORD woke = WaitForMultipleObjects(other == kNoChannel ? 1 : 2, events, FALSE, INFINITE);
            if (woke == WAIT_FAILED) return InputWait::ready;  // the read waits by itself
            if (woke == WAIT_OBJECT_0 + 1) return InputWait::other;
        }
    }

    // The handles zcurve is given block: no write says EAGAIN, and there is
    // nothing to wait for.
    void waitWritable(int) override {}

    IoResult read(int fd, void* buffer, std::size_t size) override {
        const IoResult result = readOnce(fd, buffer, size);
        // A console read gives one typed line, or as much of a longer one
        // as the buffer holds, the rest kept by the console for the next read.
        if (fd == 0 && result.error == 0 && result.count > 0 && isConsole(handleOf(0))) {
            lineOpen_ = static_cast<const char*>(buffer)[result.count - 1] != '\n';
        }
        return result;
    }

    IoResult write(int fd, const void* data, std::size_t size) override {
        DWORD count = 0;
        if (WriteFile(handleOf(fd), data, clampToDword(size), &count, nullptr)) return {count, 0};
        return {0, errnoOf(GetLastError())};
    }

    bool seekBack(int fd, std::size_t count) override {
        LARGE_INTEGER distance;
        distance.QuadPart = -static_cast<LONGLONG>(count);
        const HANDLE handle = handleOf(fd);
        return GetFileType(handle) == FILE_TYPE_DISK && SetFilePointerEx(handle, distance, nullptr, FILE_CURRENT) != 0;
    }

    // The rest of a line that a read has begun is the console's to hand to
    // the next read, whoever makes it, and no flush drops it: it is read up
    // to its line end and dropped first, as the terminal's flush does on Linux.
    void discardTypedAhead(int fd) override {
        const HANDLE handle = handleOf(fd);
        if (!isConsole(handle)) return;
        char rest[256];
        while (fd == 0 && lineOpen_) {
            if (read(0, rest, sizeof rest).count <= 0) break;
        }
        FlushConsoleInputBuffer(handle);
    }

protected:
    void endProcess(int status) override {
        // What was typed while the window ended the closing wait is the
        // next program's.
        line_.putBack(handleOf(0));
        ahead_.cancel();
        ExitProcess(static_cast<UINT>(status));
    }

private:
    // One read of fd: what the read ahead holds first, else ReadFile; a
    // console's input gets back first what its wait took out of it.
    IoResult readOnce(int fd, void* buffer, std::size_t size) {
        if (fd == 0 && ahead_.holding()) return ahead_.take(buffer, size);
        if (fd == 0) line_.putBack(handleOf(0));
        DWORD count = 0;
        if (ReadFile(handleOf(fd), buffer, clampToDword(size), &count, nullptr)) return {count, 0};
        const DWORD error = GetLastError();
        // The writer closed the pipe: the end of input, as a read of 0 bytes.
        if (error == ERROR_BROKEN_PIPE) return {0, 0};
        return {0, errnoOf(error)};
    }

    ConsoleLineWait line_;
    ReadAhead ahead_;
    bool lineOpen_ = false;  // the last console read ended before its line end
};

}  // namespace

void prepareProcess() {
    // A drive with no disk in it fails the call that touches it, as any
    // other failure does, instead of asking the user in a box. There is no
    // SIGPIPE to ignore, and binary mode is moot: the console's bytes go
    // through ReadFile and WriteFile, past the C runtime's text mode.
    SetErrorMode(SEM_FAILCRITICALERRORS);
}

char** commandLineArguments(int& argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return argv;
    static std::vector<std::string> texts;
    static std::vector<char*> arguments;
    for (int i = 0; i < count; ++i) texts.push_back(narrow(wide[i], CP_UTF8));
    LocalFree(wide);
    for (std::string& text : texts) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    argc = count;
    return arguments.data();
}

const std::string_view kOwnLineEnd = "\r\n";

std::unique_ptr<Io> makeHostIo() { return std::make_unique<WindowsIo>(); }

}  // namespace zcurve::platform
