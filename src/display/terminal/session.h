// The terminal display program apart from its host: the protocol's one
// conversation (protocol/conversation.h) with the terminal as its screen.
// The host file reads zcurve's bytes, asks the terminal its size, writes the
// bytes of the effects and waits for the conversation's deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detect.h"
#include "fit.h"
#include "painter.h"
#include "protocol/conversation.h"
#include "protocol/display_protocol.h"

namespace zcurve::terminal {

// What the host knows about descriptor 3.
struct TerminalFacts {
    bool isTerminal = false;
    TerminalSize size;
    // Asks the terminal its primary device attributes and gives back what
    // was typed meanwhile: the answer's numbers, nothing where the terminal
    // cannot be asked or has not answered in time. Asked at most once, and
    // only where the environment cannot tell the graphics (detect.h).
    std::function<std::optional<std::vector<int>>()> askAttributes;
};

// What one event asks of the host, in this order: a line for standard error,
// the bytes for the terminal and the messages for zcurve in the order they
// are written, the picture painted (Session::paint), and the end of the
// program. The painting is left to the host, after the writes: an answer
// that goes with the taking of the next frame is written before that frame
// is drawn, so that the pace counts from the answer zcurve sees.
struct Effects {
    struct Write {
        bool toZcurve = false;  // else to the terminal
        std::string bytes;
    };
    std::string notice;  // without its line end; empty: none
    std::vector<Write> writes;
    bool paint = false;
    bool finished = false;
    int status = 0;  // of the program, once finished

    // The bytes for the terminal next, to append to.
    std::string& terminal() {
        if (writes.empty() || writes.back().toZcurve) writes.push_back({false, {}});
        return writes.back().bytes;
    }
    void reply(const std::vector<std::uint8_t>& message) { writes.push_back({true, {message.begin(), message.end()}}); }
};

class Session {
public:
    using Clock = protocol::Conversation::Clock;

    // environment: NAME=value strings, null-terminated, read at hello.
    // period: the display's refresh period, the least time from one
    // `presented` to the next.
    Session(char** environment, Clock::duration period);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Bytes from zcurve, taken as the conversation takes them. facts is asked
    // at hello only: until then nothing is written on the terminal, and after
    // a refusal nothing ever is. A hello on a descriptor 3 that is not a
    // terminal, or on a terminal that cannot show the picture: `failed`, the
    // end (status 1). Else the terminal asked its attributes where detect.h
    // says so, then the alternate screen, the cursor hidden, the
    // screen black, `ready` (and what the environment asked for that was not
    // taken, as a notice). present: the picture as it now is on the screen.
    // close: the screen given back, `closed`, the end (status 0).
    void receive(const std::uint8_t* data, std::size_t size, const std::function<TerminalFacts()>& facts,
                 Effects& effects);
    // The time is now: an owed `presented` whose time has come, and the
    // messages that waited behind it.
    void tick(Clock::time_point now, Effects& effects);
    // The bytes that draw the picture as last presented, for Effects::paint;
    // none while the screen is not the picture's.
    void paint(std::string& out);
    // When tick is next due; none while no answer is owed.
    std::optional<Clock::time_point> deadline() const { return conversation_.deadline(); }
    // zcurve is gone (end of file, a malformed message), or a signal ends the
    // program: the screen given back if it shows the picture, the end (status 1).
    void abandon(Effects& effects);
    // The terminal has a new size: the last presented picture drawn again to
    // fit it, by the painter that suits the new size, with the closing line
    // typed so far kept on the last row.
    void resize(const TerminalSize& size, Effects& effects);
    // The program is about to stop (Ctrl+Z): the screen given back as close
    // gives it, while the picture shows.
    void suspend(Effects& effects);
    // The program goes on after a stop: the screen taken again as hello takes
    // it (where suspend gave it back) and the last presented picture drawn
    // whole to fit this size; what stopped it may have left anything there.
    void resume(const TerminalSize& size, Effects& effects);

private:
    // Carries out what the conversation asks, in its order.
    void perform(const protocol::Effects& asked, const std::function<TerminalFacts()>& facts, Effects& effects);
    // The terminal taken for the picture; false with failure filled in when
    // it cannot be.
    bool show(const TerminalFacts& facts, Effects& effects, Failure& failure);
    void takeScreen(const TerminalSize& size, Effects& effects);
    void releaseScreen(Effects& effects);
    void repaint(const TerminalSize& size, Effects& effects);

    char** environment_;
    protocol::Conversation conversation_;
    bool showing_ = false;    // the terminal taken, from show until give back
    bool suspended_ = false;  // the screen given back until resume
    Detected detected_;  // its info owned here once the picture shows
    std::unique_ptr<Painter> painter_;
    int rows_ = 0;  // of the screen the painter was started on, where the echo stands last
};

}  // namespace zcurve::terminal
