/*
 * Turns what the protocol conversation asks into bytes, replies and flags in an Effects that the
 * host carries out; nothing here writes to a descriptor itself. Input and time go through the
 * conversation, whose requests perform() works off in order, while resize, suspend and resume act
 * on the painter directly. Two flags steer it all: showing_ says the conversation has the picture
 * up, suspended_ that the screen is lent back meanwhile. The painter exists from the first
 * takeScreen() on, so code that uses it checks showing_ first.
 */
#include "session.h"

#include <string>

#include "protocol/terminal_modes.h"

namespace zcurve::terminal {

namespace {

using protocol::Effect;

}  // namespace

Session::Session(char** environment, Clock::duration period)
    : environment_(environment), conversation_("zcurve-terminal", period) {}

// The painter was made from detected_, so it goes before the reference to the terminal info is
// dropped.
Session::~Session() {
    painter_.reset();
    if (detected_.info != nullptr) chafa_term_info_unref(detected_.info);
}

void Session::receive(const std::uint8_t* data, std::size_t size, const std::function<TerminalFacts()>& facts,
                      Effects& effects) {
    protocol::Effects asked;
    conversation_.receive(data, size, asked);
    perform(asked, facts, effects);
}

void Session::tick(Clock::time_point now, Effects& effects) {
    protocol::Effects asked;
    conversation_.tick(now, asked);
    // Only a hello asks the terminal's facts, and it has been taken.
    perform(asked, [] { return TerminalFacts{}; }, effects);
}

void Session::perform(const protocol::Effects& asked, const std::function<TerminalFacts()>& facts,
                      Effects& effects) {
    for (const Effect& effect : asked) {
        protocol::Effects more;
        switch (effect.kind) {
        case Effect::Kind::send:
            effects.reply(effect.message);
            break;
        case Effect::Kind::show: {
            Failure failure;
            if (show(facts(), effects, failure)) {
                conversation_.shown(more);
            } else {
                conversation_.cannotShow(failure.what(), more);
            }
            break;
        }
        case Effect::Kind::paint:
            effects.paint = true;
            break;
        case Effect::Kind::giveBack:
            // After suspend() the screen is already given back; releasing it again would write the
            // closing bytes over the shell's screen.
            if (showing_ && !suspended_) releaseScreen(effects);
            showing_ = false;
            break;
        case Effect::Kind::end:
            effects.finished = true;
            effects.status = effect.status;
            break;
        }
        // What shown() or cannotShow() asks in return is carried out before the next effect of
        // asked, so replies keep their order. For the other kinds more is empty and the recursion
        // ends at once.
        perform(more, facts, effects);
    }
}

void Session::paint(std::string& out) {
    // Stopped, the screen is the shell's: resume draws it.
    if (showing_ && !suspended_) painter_->paint(conversation_.picture(), out);
}

bool Session::show(const TerminalFacts& facts, Effects& effects, Failure& failure) {
    if (!facts.isTerminal) {
        failure.reason = "descriptor 3 is not a terminal: no screen to draw the picture on";
        return false;
    }
    // Detection comes before takeScreen(), so a refusal leaves the terminal untouched.
    std::optional<Detected> detected = detect(environment_, failure);
    if (!detected) return false;
    if (asksTerminal(*detected) && facts.askAttributes) takeAnswer(*detected, facts.askAttributes());
    detected_ = *detected;
    effects.notice = detected_.notice;
    takeScreen(facts.size, effects);
    showing_ = true;
    return true;
}

void Session::takeScreen(const TerminalSize& size, Effects& effects) {
    painter_ = makePainter(detected_, conversation_.palette(), size);
    rows_ = size.rows;
    // The bytes zcurve knows: it gives back what they take when the program
    // cannot (terminal_modes.h).
    effects.terminal() += protocol::kTerminalTaken;
    painter_->start(size, effects.terminal());
}

void Session::releaseScreen(Effects& effects) {
    painter_->finish(effects.terminal());
    effects.terminal() += protocol::kScreenGivenBack;
}

void Session::repaint(const TerminalSize& size, Effects& effects) {
    painter_->handOver(effects.terminal());
    painter_ = makePainter(detected_, conversation_.palette(), size);
    // The closing line typed so far stays, on the last row of the new size.
    painter_->restart(size, rows_, effects.terminal());
    // Updated only after restart(), which needs both heights: growing from 40 to 50 rows, it gets
    // size.rows 50 and rows_ 40.
    rows_ = size.rows;
    painter_->paint(conversation_.picture(), effects.terminal());
}

void Session::abandon(Effects& effects) {
    protocol::Effects asked;
    conversation_.abandon(asked);
    perform(asked, [] { return TerminalFacts{}; }, effects);
}

void Session::resize(const TerminalSize& size, Effects& effects) {
    // The conversation asks for the picture whole only while it shows.
    protocol::Effects asked;
    conversation_.resized(asked);
    // While suspended the new size is dropped, since resume() is handed the size of its own
    // moment.
    if (asked.empty() || suspended_) return;
    repaint(size, effects);
}

void Session::suspend(Effects& effects) {
    if (!showing_ || suspended_) return;
    releaseScreen(effects);
    // showing_ stays true, which tells resume() there is a picture to bring back.
    suspended_ = true;
}

void Session::resume(const TerminalSize& size, Effects& effects) {
    if (!showing_) return;
    if (suspended_) {
        takeScreen(size, effects);
        suspended_ = false;
        painter_->paint(conversation_.picture(), effects.terminal());
    } else {
        // The stop came without suspend(), so the screen was never given back and is only redrawn.
        repaint(size, effects);
    }
}

}  // namespace zcurve::terminal
