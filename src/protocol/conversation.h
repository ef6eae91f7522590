// A display program's side of the display protocol, once for every display
// program: which message is taken when, what each one asks of the screen,
// what goes back to zcurve and how the program ends. It does no I/O and
// reads no clock. The program's own loop hands it what happened (zcurve's
// bytes, the screen shown, a key, the window closed, the time) and carries
// out the effects it gives back, in their order, with its own backend: the
// screen shown and given back, the picture painted, the messages written.
//
// The page's canvas program (JavaScript) keeps the same conversation; both
// are held to one table of cases, tests/conversation_cases.txt.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/display_protocol.h"
#include "protocol/kit.h"
#include "protocol/picture.h"

namespace zcurve::protocol {

// One thing the program must do.
struct Effect {
    enum class Kind {
        send,      // write message (one whole message) to zcurve
        show,      // take the screen: show the picture's area, all black, in palette();
                   // then tell shown(), or cannotShow() with the reason
        paint,     // show picture() where area says; the rest is as shown before
        giveBack,  // give the screen back: the window goes, the terminal's main screen returns
        end,       // end the program with status
    };
    Kind kind = Kind::send;
    std::vector<std::uint8_t> message;  // send
    Area area;                          // paint
    int status = 0;                     // end
};
using Effects = std::vector<Effect>;

class Conversation {
public:
    using Clock = std::chrono::steady_clock;

    // program: the name a refusal of another version gives. period: the
    // least time from one `presented` to the next (the display's refresh
    // period; zero where the backend paces the answers itself).
    Conversation(std::string_view program, Clock::duration period);

    // Bytes from zcurve, in any pieces. Their messages are taken in turn:
    // hello asks for show (a hello of another version is refused with
    // `failed`, status 1); pixels are kept; present asks for paint of what
    // changed since the last present and owes its `presented`; close gives
    // the screen back, says `closed` and ends with status 0. Anything out of
    // turn or malformed is zcurve gone, as abandon().
    void receive(const std::uint8_t* data, std::size_t size, Effects& effects);
    // The screen asked for by show is showing: `ready`, and the messages
    // that came after hello are taken.
    void shown(Effects& effects);
    // The screen asked for by show cannot be had: `failed` with reason, the
    // end (status 1).
    void cannotShow(std::string_view reason, Effects& effects);
    // Enter or Escape, told as input once the picture shows; nothing before.
    void key(Key key, Effects& effects);
    // The user closed the window: told as input once the picture shows, the
    // end (status 0); before it shows, a failure (status 1).
    void closedByUser(Effects& effects);
    // The display itself is gone (its server, its terminal): told as the
    // window's closing once the picture shows, as `failed` with reason
    // before; the end (status 1).
    void lost(std::string_view reason, Effects& effects);
    // The display's area has a new size: the picture painted whole again
    // while it shows.
    void resized(Effects& effects);
    // The time is now: an owed `presented` whose time has come is sent, and
    // the messages held behind it are taken.
    void tick(Clock::time_point now, Effects& effects);
    // zcurve is gone (end of its bytes, a failed read or write) or the program
    // must end: the screen given back where it was taken, the end (status 1).
    void abandon(Effects& effects);

    // When tick() is next due: an owed `presented` no sooner than one period
    // after the one before (the first at once, Clock::time_point::min()); none
    // while nothing is owed.
    std::optional<Clock::time_point> deadline() const;
    // The display's period changed (another monitor, another rate).
    void setPeriod(Clock::duration period) { period_ = period; }
    bool ended() const { return stage_ == Stage::ended; }

    // The hello's palette, from show on.
    const Palette& palette() const { return palette_; }
    // The screen as of the last present (all black before): what paint shows.
    const std::uint8_t* picture() const { return presented_.data(); }

private:
    enum class Stage {
        greeting,  // waiting for hello
        showing,   // show asked for, not yet shown
        ready,     // the picture shows
        ended,
    };

    void take(Effects& effects);
    void obey(const Message& message, Effects& effects);
    void end(int status, Effects& effects);

    std::string program_;
    Clock::duration period_;
    Reader reader_{Side::display};
    Stage stage_ = Stage::greeting;
    Palette palette_{};
    PixelGrid received_;   // every pixel received
    PixelGrid presented_;  // as of the last present
    Area changed_;         // received since the last present
    std::optional<std::uint32_t> owed_;  // the serial of the present not yet answered
    std::optional<Clock::time_point> answered_;  // when the last `presented` went
};

}  // namespace zcurve::protocol
