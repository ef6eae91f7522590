// The display host on Windows: whether the process has a desktop that a
// window can be shown on; the display program a child process
// (child_process.h) spoken to through two pipes whose ends in zcurve are
// overlapped, so that a read and a write can be waited on together, against
// a deadline, with WaitForMultipleObjects; the event of the read that is
// always under way is the channel the console's wait hears. Anonymous pipes
// cannot be waited on at all, and a thread reading them would need a wait of
// its own to stop.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/display_host.h"
#include "platform/system_windows.h"

namespace zcurve::platform {

namespace {

// The pieces a write hands to the pipe: its capacity (child_process_windows.cpp).
constexpr DWORD kPipeSize = 1 << 16;

void closeHandle(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

class WindowsConnection final : public DisplayConnection {
public:
    WindowsConnection(std::unique_ptr<ChildProcess> child, HANDLE readDone, HANDLE writeDone)
        : child_(std::move(child)),
          toDisplay_(reinterpret_cast<HANDLE>(child_->toChild)),
          fromDisplay_(reinterpret_cast<HANDLE>(child_->fromChild)) {
        read_.hEvent = readDone;
        write_.hEvent = writeDone;
        startRead();
    }
    ~WindowsConnection() override { finish(0); }

    Exchange exchange(const std::vector<std::uint8_t>& out, std::size_t& sent, protocol::Reader& reader, int limitMs,
                      Failure& failure) override {
        if (!reading_) return Exchange::ended;
        if (broken_) sent = out.size();
        if (sent < out.size() && !writing_) startWrite(out, sent);
        HANDLE events[2] = {read_.hEvent, write_.hEvent};
        const DWORD woke = WaitForMultipleObjects(writing_ ? 2 : 1, events, FALSE, static_cast<DWORD>(limitMs));
        if (woke == WAIT_TIMEOUT) return Exchange::timedOut;
        if (woke == WAIT_FAILED) {
            const DWORD error = GetLastError();
            failure = {errnoOf(error), describeError(error)};
            return Exchange::failed;
        }
        if (writing_ && WaitForSingleObject(write_.hEvent, 0) == WAIT_OBJECT_0) finishWrite();
        if (WaitForSingleObject(read_.hEvent, 0) == WAIT_OBJECT_0 && !finishRead(reader)) return Exchange::ended;
        return Exchange::moved;
    }

    ChannelHandle channel() const override { return reinterpret_cast<ChannelHandle>(read_.hEvent); }

    int finish(int limitMs) override {
        // The buffers and the OVERLAPPED records must outlive what is under
        // way: it is cancelled and waited for before the handles go.
        DWORD count = 0;
        if (writing_ && CancelIoEx(toDisplay_, &write_)) GetOverlappedResult(toDisplay_, &write_, &count, TRUE);
        if (reading_ && CancelIoEx(fromDisplay_, &read_)) GetOverlappedResult(fromDisplay_, &read_, &count, TRUE);
        writing_ = false;
        reading_ = false;
        closeHandle(read_.hEvent);
        closeHandle(write_.hEvent);
        return finishChild(*child_, limitMs);
    }

private:
    // Keeps a read under way; false when the pipe has ended.
    bool startRead() {
        reading_ = ReadFile(fromDisplay_, readBuffer_, sizeof readBuffer_, nullptr, &read_) ||
                   GetLastError() == ERROR_IO_PENDING;
        return reading_;
    }

    // Takes what the read gave and starts the next; false at the end of the
    // pipe or on an error.
    bool finishRead(protocol::Reader& reader) {
        DWORD count = 0;
        reading_ = false;
        if (!GetOverlappedResult(fromDisplay_, &read_, &count, FALSE)) return false;
        reader.feed(readBuffer_, count);
        return startRead();
    }

    // Hands the next piece of out to the pipe. A program that stopped
    // reading has ended or is ending: what it said last still counts, so
    // reading goes on to its end of file, and nothing more is sent.
    void startWrite(const std::vector<std::uint8_t>& out, std::size_t& sent) {
        const std::size_t piece = std::min<std::size_t>(out.size() - sent, sizeof writeBuffer_);
        std::memcpy(writeBuffer_, out.data() + sent, piece);
        sent += piece;
        writing_ = WriteFile(toDisplay_, writeBuffer_, static_cast<DWORD>(piece), nullptr, &write_) ||
                   GetLastError() == ERROR_IO_PENDING;
        if (!writing_) {
            broken_ = true;
            sent = out.size();
        }
    }

    void finishWrite() {
        DWORD count = 0;
        writing_ = false;
        if (!GetOverlappedResult(toDisplay_, &write_, &count, FALSE)) broken_ = true;
    }

    std::unique_ptr<ChildProcess> child_;
    HANDLE toDisplay_;    // zcurve's ends of the two pipes, overlapped, the child's to close
    HANDLE fromDisplay_;
    OVERLAPPED read_{};   // its event set when the read under way is done
    OVERLAPPED write_{};
    bool reading_ = false;
    bool writing_ = false;
    bool broken_ = false;  // a write failed: the program reads no more
    std::uint8_t readBuffer_[4096];
    std::uint8_t writeBuffer_[kPipeSize];
};

}  // namespace

std::string locateDisplayProgram(const char* name, Failure& failure) {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length == 0) {
            failure = {0, "the program's own path is unknown"};
            return {};
        }
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);
    }
    const std::wstring folder = self.substr(0, self.find_last_of(L"\\/"));
    // Found from the executable's own place, never from PATH or the
    // environment: nothing outside the installation decides what runs.
    const std::wstring file = widen(name, CP_UTF8) + L".exe";
    // An installed tree (cmake --install) has it in its own folder there.
    std::wstring installed = widen(ZCURVE_LIBEXEC_DIRECTORY, CP_UTF8);
    std::replace(installed.begin(), installed.end(), L'/', L'\\');
    for (const std::wstring& path : {folder + L"\\" + file, folder + L"\\" + installed + L"\\" + file}) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return narrow(path, CP_UTF8);
        }
    }
    // Where the Windows build puts it, and the zip too: beside zcurve.exe.
    failure = {0, std::string(name) + ".exe is not in " + narrow(folder, CP_UTF8) + ", beside zcurve.exe"};
    return {};
}

std::unique_ptr<DisplayConnection> startDisplayConnection(const std::string& program, DisplayWiring wiring,
                                                          Failure& failure) {
    if (wiring == DisplayWiring::terminal) {
        failure = {0, "there is no terminal display on Windows"};
        return nullptr;
    }
    // The program's standard input and output are the pipes, its standard
    // error the null device, and it inherits nothing else of zcurve's.
    auto child = std::make_unique<ChildProcess>();
    child->program = program;
    child->arguments.push_back(baseName(program));
    child->utf8 = true;
    child->input = ChildProcess::Stream::pipe;
    child->output = ChildProcess::Stream::pipe;
    child->error = ChildProcess::Stream::null;
    HANDLE readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE writeDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool started = false;
    if (readDone != nullptr && writeDone != nullptr) {
        started = startChild(*child, failure);
    } else {
        failure = {errnoOf(GetLastError()), {}};
    }
    if (!started) {
        closeHandle(readDone);
        closeHandle(writeDone);
        failure.reason = "cannot start " + program + ": " + std::strerror(failure.error);
        return nullptr;
    }
    return std::make_unique<WindowsConnection>(std::move(child), readDone, writeDone);
}

std::string describeDisplayEnd(int status) {
    const auto code = static_cast<DWORD>(status);
    // Codes from 0xC0000000 up are the system's: an exception ended it.
    if (code >= 0xC0000000) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
        return std::string(", ended by exception ") + text;
    }
    return ", with exit status " + std::to_string(code);
}

HostFacts hostFacts() {
    HostFacts facts;
    facts.windowSystem = WindowSystem::desktop;
    // The interactive window station is the visible one; a service's, or a
    // session without a user's desktop, shows nothing.
    const HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    facts.desktop = station != nullptr &&
                    GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) != 0 &&
                    (flags.dwFlags & WSF_VISIBLE) != 0;
    return facts;
}

}  // namespace zcurve::platform
