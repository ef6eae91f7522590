// The terminal display program's side of the display protocol, apart from
// the host: what each message from zcurve does to the terminal and what the
// program answers. The host file reads the messages, asks the terminal its
// size, writes the bytes and keeps the pace.
#pragma once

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
#include "protocol/display_protocol.h"
#include "protocol/kit.h"

namespace zcurve::terminal {

// What the host knows about descriptor 3.
struct TerminalFacts {
    bool isTerminal = false;
    TerminalSize size;
};

// What one event asks of the host, in this order: a line for standard error,
// the bytes for the terminal, the messages for zcurve, a `presented` to send
// at the display's pace, and the end of the program.
struct Effects {
    std::string notice;  // without its line end; empty: none
    std::string terminal;
    std::vector<std::uint8_t> replies;
    std::optional<std::uint32_t> presented;
    bool finished = false;
    int status = 0;  // of the program, once finished
};

class Session {
public:
    // environment: NAME=value strings, null-terminated, read at hello.
    explicit Session(char** environment);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A checked message from zcurve. facts is asked at hello only: until then
    // nothing is written on the terminal, and after a refusal nothing ever is.
    // hello: of another version, on a descriptor 3 that is not a terminal, or
    // on a terminal that cannot show the picture: `failed`, the end (status 1).
    // Else the alternate screen, the cursor hidden, the screen black, `ready`
    // (and what the environment asked for that was not taken, as a notice).
    // pixels: kept. present: the picture as it now is on the screen, and its
    // `presented`. close: the screen given back, `closed`, the end (status 0).
    // Anything out of turn ends the program as abandon does.
    void receive(const protocol::Message& message, const std::function<TerminalFacts()>& facts, Effects& effects);
    // zcurve is gone (end of file, a malformed message), or a signal ends the
    // program: the screen given back if it shows the picture, the end (status 1).
    void abandon(Effects& effects);
    // The terminal has a new size: the last presented picture drawn again to
    // fit it, by the painter that suits the new size.
    void resize(const TerminalSize& size, Effects& effects);
    // The program is about to stop (Ctrl+Z): the screen given back as close
    // gives it, while the picture shows.
    void suspend(Effects& effects);
    // The program goes on after a stop: the screen taken again as hello takes
    // it (where suspend gave it back) and the last presented picture drawn
    // whole to fit this size; what stopped it may have left anything there.
    void resume(const TerminalSize& size, Effects& effects);

private:
    enum class Stage { waiting, showing, ended };

    void hello(const protocol::Message& message, const TerminalFacts& facts, Effects& effects);
    void refuse(std::string_view reason, Effects& effects);
    void giveBack(Effects& effects);
    void takeScreen(const TerminalSize& size, Effects& effects);
    void releaseScreen(Effects& effects);

    char** environment_;
    Stage stage_ = Stage::waiting;
    bool suspended_ = false;  // the screen given back until resume
    Detected detected_;  // its info owned here once the picture shows
    protocol::Palette palette_{};
    std::unique_ptr<Painter> painter_;
    protocol::Screen screen_;              // every pixel received
    std::vector<std::uint8_t> presented_;  // the screen at the last present
};

}  // namespace zcurve::terminal
