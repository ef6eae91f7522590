// A read of a pipe made ahead, on a thread, for the console's wait on
// standard input and another handle at once.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/io.h"
#include "platform/system_windows.h"

namespace zcurve::platform {

// One read of a pipe made on a thread of its own, so that it can be waited
// on together with the display program's channel: an anonymous pipe cannot
// be waited on at all, and a read of no bytes, which waits for a Windows
// pipe's first byte, does not wait under wine for a pipe it was given by
// Linux. What it read goes to the reads that follow, in order, before
// anything else is read from the pipe. A console is never read so
// (input_wait_windows.h).
//
// The thread may be blocked in its read when the process ends: its read is
// then cancelled first, so that what comes next stays in the pipe for its
// next reader; the thread and its state are left to the end of the
// process, never freed under it.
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

    // Ends a read that is under way and not done, so that what it would
    // read stays for the next reader of the handle.
    void cancel() {
        // A read the thread has not begun yet cannot be cancelled, and is
        // cancelled once it has; a read that cannot be cancelled at all is
        // left after a while, as before.
        for (int attempt = 0; attempt < 100 && holding() && !done(); ++attempt) {
            CancelSynchronousIo(state_->thread);
            WaitForSingleObject(state_->done, 10);
        }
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
        HANDLE thread = nullptr;   // the reader, for a read to be cancelled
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
        s->thread = thread;
        state_ = s;
        return true;
    }

    State* state_ = nullptr;
};

}  // namespace zcurve::platform
