// The wait at a console that hears another handle too (the display
// program's channel) on Windows. It reads nothing: the read that follows is
// made as any other, so no console read is ever under way that would have
// to be cancelled. A console's read cancelled under wine leaves its console
// taking no more input, neither from the next program nor at cmd's prompt.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/io.h"

namespace zcurve::platform {

// A wait for a whole typed line at a console. The console's handle is
// signalled while its input holds any record, a key pressed or released,
// the focus moved, long before a line is typed. The records are taken out
// of the input as they come, so that only new ones signal it, and put back
// in their order when a line is there, for the console's own read to edit
// and echo as it always does, or before any read and at the end of the
// process, for whoever reads the console next.
class ConsoleLineWait {
public:
    // Blocks until the console holds a whole line (with line input; any
    // character without) or other is signalled, whichever comes first. A
    // call of the console that fails leaves the waiting to the read.
    InputWait wait(HANDLE console, HANDLE other) {
        for (;;) {
            if (!takeRecords(console)) break;
            if (holdsLine(console)) break;
            HANDLE events[2] = {console, other};
            const DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0 + 1) return InputWait::other;
            if (woke != WAIT_OBJECT_0) break;
        }
        putBack(console);
        return InputWait::ready;
    }

    // Puts what was taken out back into the console's input, behind what
    // has come since. A console that takes none of it loses those keys.
    void putBack(HANDLE console) {
        if (held_.empty()) return;
        DWORD written = 0;
        WriteConsoleInputW(console, held_.data(), static_cast<DWORD>(held_.size()), &written);
        held_.clear();
    }

private:
    // Takes the records that are there; false when the console fails.
    bool takeRecords(HANDLE console) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(console, &waiting)) return false;
        if (waiting == 0) return true;
        const std::size_t before = held_.size();
        held_.resize(before + waiting);
        DWORD taken = 0;
        // The records counted are there, so this read does not wait.
        const bool read = ReadConsoleInputW(console, held_.data() + before, waiting, &taken) != 0;
        held_.resize(before + (read ? taken : 0));
        return read;
    }

    // Whether the records held end a read: Enter (CR), or with the
    // console's line input off any character.
    bool holdsLine(HANDLE console) const {
        DWORD mode = 0;
        const bool lineInput = !GetConsoleMode(console, &mode) || (mode & ENABLE_LINE_INPUT) != 0;
        for (const INPUT_RECORD& record : held_) {
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
            const wchar_t typed = record.Event.KeyEvent.uChar.UnicodeChar;
            if (lineInput ? typed == L'\r' : typed != 0) return true;
        }
        return false;
    }

    std::vector<INPUT_RECORD> held_;
};

}  // namespace zcurve::platform
