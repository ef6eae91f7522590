// zcurve-window: the picture in an X11 window, behind the display protocol.
//
// zcurve starts it with the protocol's pipes on in (zcurve's messages) and
// out (the answers). It opens the window on the X server that DISPLAY names
// at once, unmapped; it takes `hello`, maps the window and says `ready` once
// the window is mapped (or `failed`, why it has no window); then it keeps a
// copy of the pixels it receives, shows them on `present` and answers
// `presented` no sooner than one refresh period after its previous answer;
// Return, keypad Enter and Escape go back as `input`, and so does the
// window's closing. `close` is answered with `closed` once the window is
// gone. The window never outlives the conversation: end of file or a
// malformed message on in destroys it too. The conversation itself is the
// protocol's (protocol/conversation.h); this program is its window.
#pragma once

namespace zcurve::x11 {

// Holds the conversation until it ends. The exit status: 0 after `close`
// and after the window, once shown, was closed or destroyed; 1 after a
// `failed`, end of file, a malformed message, a lost connection to the X
// server or a write to zcurve that failed.
int runWindowProgram(int in, int out);

}  // namespace zcurve::x11
