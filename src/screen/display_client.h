// The picture shown by a display program of its own (a display kind of
// display_kinds.h), spoken to through the display protocol of
// protocol/display_protocol.h over two pipes. Whatever the program does,
// zcurve goes on: an end of file, anything malformed, an answer out of turn
// or one that does not come in time means the display is gone, and the
// program is ended and reaped; the picture then lives in memory alone.
// The conversation is the same on every host; the process and its pipes are
// the host's (platform/display_host.h). On POSIX, zcurve must ignore SIGPIPE
// (prepareProcess) before a client writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_host.h"
#include "platform/terminal.h"
#include "protocol/display_protocol.h"
#include "protocol/failure.h"
#include "protocol/kit.h"
#include "screen/display.h"
#include "screen/display_kinds.h"

namespace zcurve::screen {

// How long the program may take: to show the black picture (a connection to
// the display server and a window mapped), to put a frame on the screen (a
// refresh period, usually), and to give the screen back and end; a program
// that is gone is given goneMs to end by itself (the terminal display gives
// the screen back on the end of file) before it is killed.
struct DisplayLimits {
    int readyMs = 5000;
    int presentedMs = 2000;
    int closedMs = 2000;
    int goneMs = 500;
};

// How the client starts its program: the host's way, or a test's.
using ConnectionStarter = std::function<std::unique_ptr<platform::DisplayConnection>(
    const std::string& program, platform::DisplayWiring wiring, Failure& failure)>;
// How the client saves the terminal that a program wired to it draws on:
// the host's way, or a test's.
using TerminalSaver = std::function<std::unique_ptr<platform::SavedTerminal>()>;

class DisplayClient final : public Display {
public:
    // program: the path of kind's display program, started with kind's
    // wiring by start. palette: the colours told to it in
    // hello, the only ones present may use.
    // A program wired to the terminal takes it once it answers ready; where
    // it then ends without answering close in turn (killed, crashed, ended
    // by zcurve as gone), zcurve gives the terminal back itself before it
    // writes anything more: the bytes that undo what the program takes
    // (protocol/terminal_modes.h) and the modes saved before it started.
    DisplayClient(std::string program, const DisplayKind& kind, const protocol::Palette& palette,
                  const DisplayLimits& limits = {}, ConnectionStarter start = platform::startDisplayConnection,
                  TerminalSaver saveTerminal = platform::saveTerminal);
    DisplayClient(const DisplayClient&) = delete;
    DisplayClient& operator=(const DisplayClient&) = delete;
    // As close().
    ~DisplayClient() override;

    // Starts the program ahead when the kind is wired by pipes alone (a
    // window): such a program shows nothing before hello and touches no
    // console. A program that cannot be started is tried again by open().
    void prepare() override;
    // Starts the program unless prepare() did, and waits, a few seconds at
    // most, until it shows the black picture; with the picture already
    // shown, shows it black. False when it cannot: failure() then says why,
    // in a few words, with the errno where a call of the host's gave one.
    bool open() override;
    // Sends the rectangle that changed since the last present (for the
    // first, since the black of ready: what differs from index 0, or the
    // whole screen where index 0 is not black) and waits, a few seconds at
    // most, until the program has it on the screen: the program's answer
    // paces the frames.
    void present(const std::uint8_t* pixels) override;
    // Asks the program to give the screen back, waits a few seconds at most
    // for its answer or its end, and reaps it.
    void close() override;
    // True while the program shows the picture.
    bool showing() const override;
    // Takes what the program sent, without waiting. True once for every
    // run of Enter, Escape or a closed window received since the last call,
    // during the frames too, and even when the program has gone since.
    bool serviceEvents() override;
    platform::ChannelHandle channel() const override;

    const Failure& failure() const { return failure_; }

private:
    // What a conversation waits for.
    enum class Awaited { nothing, ready, presented, closed };
    enum class Outcome { more, done, gone };

    // Sends out_ and takes the program's messages until the awaited answer
    // has come (true), or the display is gone or limitMs have passed (false,
    // with failure_ set). With nothing awaited it takes what has arrived and
    // returns true unless the display is gone.
    bool converse(Awaited awaited, int limitMs);
    // Starts the program; false, with failure_ set, when it cannot be.
    bool start();
    Outcome take(const protocol::Message& message, Awaited awaited);
    // Closes the pipes and reaps the program, killing it when it does not end
    // by itself within limitMs, and gives the terminal back where the program
    // took it and did not; returns how it ended (DisplayConnection::finish).
    int finish(int limitMs);

    std::string program_;
    const DisplayKind& kind_;
    DisplayLimits limits_;
    ConnectionStarter start_;
    TerminalSaver saveTerminal_;
    protocol::Palette palette_{};

    std::unique_ptr<platform::DisplayConnection> connection_;  // while the program runs
    std::unique_ptr<platform::SavedTerminal> terminal_;  // while a program wired to it runs
    bool terminalTaken_ = false;  // ready came from it, and closed has not
    bool shown_ = false;   // ready came, and the display has not gone since
    bool lineEnded_ = false;
    bool endedEarly_ = false;  // the last conversation met the program's end of file
    std::uint32_t serial_ = 0;
    protocol::Reader reader_{protocol::Side::zcurve};
    std::vector<std::uint8_t> out_;  // bytes for the program; sent_ of them are sent
    std::size_t sent_ = 0;
    std::vector<std::uint8_t> previous_;  // the screen at the last present
    bool wholeScreen_ = true;             // the next present sends the whole screen
    Failure failure_;
};

}  // namespace zcurve::screen
