#include "protocol/conversation.h"

#include <cstring>

namespace zcurve::protocol {

namespace {

void send(std::vector<std::uint8_t> message, Effects& effects) {
    Effect effect;
    effect.kind = Effect::Kind::send;
    effect.message = std::move(message);
    effects.push_back(std::move(effect));
}

void ask(Effect::Kind kind, Effects& effects, Area area = {}) {
    Effect effect;
    effect.kind = kind;
    effect.area = area;
    effects.push_back(std::move(effect));
}

void sendFailed(std::string_view reason, Effects& effects) {
    std::vector<std::uint8_t> message;
    encodeFailed(message, reason);
    send(std::move(message), effects);
}

void sendInput(Key key, Effects& effects) {
    std::vector<std::uint8_t> message;
    encodeInput(message, key);
    send(std::move(message), effects);
}

}  // namespace

Conversation::Conversation(std::string_view program, Clock::duration period) : program_(program), period_(period) {}

void Conversation::receive(const std::uint8_t* data, std::size_t size, Effects& effects) {
    if (stage_ == Stage::ended) return;
    reader_.feed(data, size);
    take(effects);
}

void Conversation::take(Effects& effects) {
    // Nothing is taken between hello and the screen shown: the messages
    // after hello are for a picture that shows. Nor while a present is owed
    // its answer: zcurve waits for `presented` before it draws the next
    // frame, so the protocol has one present answered at a time, never a
    // queue of them; what zcurve sent ahead anyway waits, and the answer
    // always tells of the picture on the screen, shown a period before the
    // next one is drawn over it.
    while (stage_ == Stage::greeting || (stage_ == Stage::ready && !owed_)) {
        Message message;
        const Reader::Status status = reader_.next(message);
        if (status == Reader::Status::needMore) return;
        if (status == Reader::Status::malformed) {
            abandon(effects);
            return;
        }
        obey(message, effects);
    }
}

void Conversation::obey(const Message& message, Effects& effects) {
    if (stage_ == Stage::greeting) {
        if (message.type != Type::hello) {
            abandon(effects);
        } else if (message.version != kVersion) {
            sendFailed(versionRefusal(message.version, program_), effects);
            end(1, effects);
        } else {
            palette_ = message.palette;
            stage_ = Stage::showing;
            ask(Effect::Kind::show, effects);
        }
        return;
    }
    switch (message.type) {
    case Type::pixels:
        changed_ = unite(changed_, received_.apply(message));
        return;
    case Type::present:
        std::memcpy(presented_.data(), received_.data(), kScreenSize);
        ask(Effect::Kind::paint, effects, changed_);
        changed_ = {};
        owed_ = message.serial;
        return;
    case Type::close: {
        ask(Effect::Kind::giveBack, effects);
        std::vector<std::uint8_t> closed;
        encodeClosed(closed);
        send(std::move(closed), effects);
        end(0, effects);
        return;
    }
    default:
        // A second hello; the reader lets no message of the display's own
        // direction through.
        abandon(effects);
        return;
    }
}

void Conversation::shown(Effects& effects) {
    if (stage_ != Stage::showing) return;
    stage_ = Stage::ready;
    std::vector<std::uint8_t> ready;
    encodeReady(ready);
    send(std::move(ready), effects);
    take(effects);
}

void Conversation::cannotShow(std::string_view reason, Effects& effects) {
    if (stage_ != Stage::showing) return;
    sendFailed(reason, effects);
    end(1, effects);
}

void Conversation::key(Key key, Effects& effects) {
    if (stage_ == Stage::ready) sendInput(key, effects);
}

void Conversation::closedByUser(Effects& effects) {
    if (stage_ == Stage::ended) return;
    if (stage_ == Stage::ready) {
        sendInput(Key::windowClosed, effects);
        ask(Effect::Kind::giveBack, effects);
        end(0, effects);
        return;
    }
    lost("the window was closed before it was shown", effects);
}

void Conversation::lost(std::string_view reason, Effects& effects) {
    if (stage_ == Stage::ended) return;
    if (stage_ == Stage::ready) {
        sendInput(Key::windowClosed, effects);
    } else {
        sendFailed(reason, effects);
    }
    if (stage_ != Stage::greeting) ask(Effect::Kind::giveBack, effects);
    end(1, effects);
}

void Conversation::resized(Effects& effects) {
    if (stage_ == Stage::ready) ask(Effect::Kind::paint, effects, {0, 0, kWidth, kHeight});
}

void Conversation::tick(Clock::time_point now, Effects& effects) {
    const std::optional<Clock::time_point> due = deadline();
    if (!due || now < *due) return;
    std::vector<std::uint8_t> presented;
    encodePresented(presented, *owed_);
    send(std::move(presented), effects);
    owed_.reset();
    answered_ = now;
    take(effects);
}

void Conversation::abandon(Effects& effects) {
    if (stage_ == Stage::ended) return;
    if (stage_ != Stage::greeting) ask(Effect::Kind::giveBack, effects);
    end(1, effects);
}

std::optional<Conversation::Clock::time_point> Conversation::deadline() const {
    if (!owed_) return std::nullopt;
    return answered_ ? *answered_ + period_ : Clock::time_point::min();
}

void Conversation::end(int status, Effects& effects) {
    stage_ = Stage::ended;
    owed_.reset();  // no one is left to answer
    Effect effect;
    effect.kind = Effect::Kind::end;
    effect.status = status;
    effects.push_back(std::move(effect));
}

}  // namespace zcurve::protocol
