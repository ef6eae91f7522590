#include "session.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "protocol/terminal_modes.h"

namespace zcurve::terminal {

namespace {

using protocol::Type;

}  // namespace

Session::Session(char** environment) : environment_(environment), presented_(protocol::kScreenSize, 0) {}

Session::~Session() {
    painter_.reset();
    if (detected_.info != nullptr) chafa_term_info_unref(detected_.info);
}

void Session::receive(const protocol::Message& message, const std::function<TerminalFacts()>& facts,
                      Effects& effects) {
    if (stage_ == Stage::waiting && message.type == Type::hello) {
        hello(message, facts(), effects);
        return;
    }
    if (stage_ != Stage::showing) {
        abandon(effects);
        return;
    }
    switch (message.type) {
    case Type::pixels:
        screen_.apply(message);
        return;
    case Type::present:
        presented_.assign(screen_.data(), screen_.data() + protocol::kScreenSize);
        // Stopped, the screen is the shell's: resume draws it.
        if (!suspended_) painter_->paint(presented_.data(), effects.terminal);
        effects.presented = message.serial;
        return;
    case Type::close:
        giveBack(effects);
        protocol::encodeClosed(effects.replies);
        effects.finished = true;
        effects.status = 0;
        return;
    default:
        // A second hello; the reader lets no message of the display's own
        // direction through.
        abandon(effects);
        return;
    }
}

void Session::hello(const protocol::Message& message, const TerminalFacts& facts, Effects& effects) {
    if (message.version != protocol::kVersion) {
        refuse(protocol::versionRefusal(message.version, "zcurve-terminal"), effects);
        return;
    }
    if (!facts.isTerminal) {
        refuse("descriptor 3 is not a terminal: no screen to draw the picture on", effects);
        return;
    }
    std::string refusal;
    const std::optional<Detected> detected = detect(environment_, refusal);
    if (!detected) {
        refuse(refusal, effects);
        return;
    }
    detected_ = *detected;
    palette_ = message.palette;
    effects.notice = detected_.notice;
    takeScreen(facts.size, effects);
    protocol::encodeReady(effects.replies);
    stage_ = Stage::showing;
}

void Session::takeScreen(const TerminalSize& size, Effects& effects) {
    painter_ = makePainter(detected_, palette_, size);
    // The bytes zcurve knows: it gives back what they take when the program
    // cannot (terminal_modes.h).
    effects.terminal += protocol::kTerminalTaken;
    painter_->start(size, effects.terminal);
}

void Session::releaseScreen(Effects& effects) {
    painter_->finish(effects.terminal);
    effects.terminal += protocol::kScreenGivenBack;
}

void Session::refuse(std::string_view reason, Effects& effects) {
    protocol::encodeFailed(effects.replies, reason);
    stage_ = Stage::ended;
    effects.finished = true;
    effects.status = 1;
}

void Session::abandon(Effects& effects) {
    giveBack(effects);
    effects.finished = true;
    effects.status = 1;
}

void Session::resize(const TerminalSize& size, Effects& effects) {
    if (stage_ != Stage::showing || suspended_) return;
    painter_->finish(effects.terminal);
    painter_ = makePainter(detected_, palette_, size);
    painter_->start(size, effects.terminal);
    painter_->paint(presented_.data(), effects.terminal);
}

void Session::suspend(Effects& effects) {
    if (stage_ != Stage::showing || suspended_) return;
    releaseScreen(effects);
    suspended_ = true;
}

void Session::resume(const TerminalSize& size, Effects& effects) {
    if (stage_ != Stage::showing) return;
    if (suspended_) {
        takeScreen(size, effects);
        suspended_ = false;
    } else {
        painter_->finish(effects.terminal);
        painter_ = makePainter(detected_, palette_, size);
        painter_->start(size, effects.terminal);
    }
    painter_->paint(presented_.data(), effects.terminal);
}

void Session::giveBack(Effects& effects) {
    if (stage_ == Stage::showing && !suspended_) releaseScreen(effects);
    stage_ = Stage::ended;
}

}  // namespace zcurve::terminal
