// The console's calls on the Windows standard handles: ReadFile and
// WriteFile, GetFileType for the device query, and a wait that hears another
// handle (the display program's channel) while standard input is read.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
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

// One read of a handle made on a thread of its own, so that it can be waited
// on together with the display program's channel: an anonymous pipe cannot
// be waited on at all, and a console's handle is signalled by any key, long
// before a line is typed. What it read goes to the reads that follow, in
// order, before anything else is read from the handle.
//
// The thread may be blocked in its read when the process ends: the thread
// and its state are left to the end of the process, never freed under it.
class ReadAhead {
public:
    // True while a read is under way or what it read is not all handed out.
    bool holding() const { return state_ != nullptr && state_->holding; }
    // True once the read that is held is done.
    bool done() const { return state_ != nullptr && WaitForSingleObject(state_->done, 0) == WAIT_OBJECT_0; }
    // The event that is set when the read is done.
    HANDLE doneEvent() const { return state_->done; }

    // Starts one read of handle; false when no thread could be had, and the
    // caller then reads by itself.
    bool start(HANDLE handle) {
        if (state_ == nullptr && !create()) return false;
        state_->handle = handle;
        state_->holding = true;
        state_->offset = 0;
        ResetEvent(state_->done);
        SetEvent(state_->request);
        return true;
    }

    // Waits for the read and hands out up to size bytes of it; the end of
    // input or a failure once, as the read gave it.
    IoResult take(void* buffer, std::size_t size) {
        WaitForSingleObject(state_->done, INFINITE);
        State& s = *state_;
        if (s.error != 0 || s.count == 0) {
            s.holding = false;
            return {0, s.error};
        }
        const std::size_t count = std::min<std::size_t>(size, s.count - s.offset);
        std::memcpy(buffer, s.buffer + s.offset, count);
        s.offset += count;
        if (s.offset == s.count) s.holding = false;
        return {static_cast<ssize_t>(count), 0};
    }

private:
    struct State {
        HANDLE request = nullptr;  // auto-reset: a read is asked for
        HANDLE done = nullptr;     // manual-reset: the read is done
        HANDLE handle = nullptr;
        bool holding = false;
        std::uint8_t buffer[4096];
        std::size_t count = 0;   // bytes the read gave
        std::size_t offset = 0;  // of them handed out
        int error = 0;           // errno of a failed read; 0 with count 0 at the end of input
    };

    static DWORD WINAPI reader(void* parameter) {
        State& s = *static_cast<State*>(parameter);
        for (;;) {
            WaitForSingleObject(s.request, INFINITE);
            DWORD count = 0;
            s.error = 0;
            if (!ReadFile(s.handle, s.buffer, sizeof s.buffer, &count, nullptr)) {
                const DWORD error = GetLastError();
                s.error = error == ERROR_BROKEN_PIPE ? 0 : errnoOf(error);
                count = 0;
            }
            s.count = count;
            SetEvent(s.done);
        }
    }

    bool create() {
        auto* s = new State;
        s->request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        s->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = s->request != nullptr && s->done != nullptr ? CreateThread(nullptr, 0, reader, s, 0, nullptr)
                                                                     : nullptr;
        if (thread == nullptr) {
            if (s->request != nullptr) CloseHandle(s->request);
            if (s->done != nullptr) CloseHandle(s->done);
            delete s;
            return false;
        }
        CloseHandle(thread);
        state_ = s;
        return true;
    }

    State* state_ = nullptr;
};

class WindowsIo final : public Io {
public:
    // The console and the null device alike, as MS-DOS's device bit said.
    bool isCharDevice(int fd) override { return GetFileType(handleOf(fd)) == FILE_TYPE_CHAR; }

    // Both are waited on together, with no timeout: the first that speaks
    // ends the wait. A console or a pipe is read ahead on a thread for this;
    // a file and the null device never keep a read waiting.
    InputWait waitReadable(int fd, ChannelHandle other) override {
        for (;;) {
            if (fd != 0) return InputWait::ready;
            if (!ahead_.holding()) {
                if (other == kNoChannel) return InputWait::ready;
                const HANDLE input = handleOf(0);
                const DWORD type = GetFileType(input);
                if (type != FILE_TYPE_PIPE && !(type == FILE_TYPE_CHAR && isConsole(input))) return InputWait::ready;
                if (!ahead_.start(input)) return InputWait::ready;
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
        if (fd == 0 && ahead_.holding()) return ahead_.take(buffer, size);
        DWORD count = 0;
        if (ReadFile(handleOf(fd), buffer, clampToDword(size), &count, nullptr)) return {count, 0};
        const DWORD error = GetLastError();
        // The writer closed the pipe: the end of input, as a read of 0 bytes.
        if (error == ERROR_BROKEN_PIPE) return {0, 0};
        return {0, errnoOf(error)};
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

    void discardTypedAhead(int fd) override {
        const HANDLE handle = handleOf(fd);
        if (isConsole(handle)) FlushConsoleInputBuffer(handle);
    }

protected:
    void endProcess(int status) override { ExitProcess(static_cast<UINT>(status)); }

private:
    ReadAhead ahead_;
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

std::unique_ptr<Io> makeHostIo() { return std::make_unique<WindowsIo>(); }

}  // namespace zcurve::platform
