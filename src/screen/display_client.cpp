// The conversation with a display program, the same on every host: hello
// and ready, the changed rectangle of each present and its answer, close
// and closed, and the inputs in between. The program's process and pipes
// are the host's DisplayConnection.
#include "screen/display_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "protocol/terminal_modes.h"

namespace zcurve::screen {

namespace {

// The largest frame: the whole screen's pixels message and a present, each
// with its length.
constexpr std::size_t kFirstFrameSize = 4 + protocol::kMaxLength + 4 + 1 + 4;

// A point in time a wait must not pass.
class Deadline {
public:
    explicit Deadline(int limitMs) : end_(now() + std::chrono::milliseconds(limitMs)) {}
    // Milliseconds left, rounded up; 0 once the deadline has passed. The
    // time left is rounded once, not both ends, so that a wait that begins
    // less than a millisecond after the deadline was set gets all of it.
    int remaining() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    }

private:
    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    std::chrono::steady_clock::time_point end_;
};

}  // namespace

DisplayClient::DisplayClient(std::string program, const DisplayKind& kind, const protocol::Palette& palette,
                             const DisplayLimits& limits, ConnectionStarter start, TerminalSaver saveTerminal)
    : program_(std::move(program)),
      kind_(kind),
      limits_(limits),
      start_(std::move(start)),
      saveTerminal_(std::move(saveTerminal)) {
    for (std::size_t i = 0; i < palette.size(); ++i) palette_[i] = {palette[i].red, palette[i].green, palette[i].blue};
}

DisplayClient::~DisplayClient() { close(); }

bool DisplayClient::start() {
    failure_ = {};
    lineEnded_ = false;
    // The modes as they are before the program can touch them.
    if (kind_.wiring == platform::DisplayWiring::terminal) terminal_ = saveTerminal_();
    connection_ = start_(program_, kind_.wiring, failure_);
    if (connection_ == nullptr) {
        terminal_.reset();
        return false;
    }
    // The program takes milliseconds to start (its loader, a connection to
    // the display server, a window made). Meanwhile the first frame's
    // buffers are made and their pages touched, so that neither hello nor
    // the frame waits for them; started ahead, the program does this while
    // the last pause waits.
    out_.assign(kFirstFrameSize, 0);
    previous_.assign(protocol::kScreenSize, 0);
    return true;
}

void DisplayClient::prepare() try {
    if (connection_ == nullptr && kind_.wiring == platform::DisplayWiring::pipes) start();
} catch (const std::bad_alloc&) {
    // open() starts it, or says why it cannot.
    connection_.reset();
}

// Memory running out in the middle of a conversation (the screen copied,
// a message built) is the display gone, as any other failure of it is.
bool DisplayClient::open() try {
    if (showing()) {
        const std::vector<std::uint8_t> black(protocol::kScreenSize, 0);
        wholeScreen_ = true;
        present(black.data());
        return showing();
    }
    if (connection_ == nullptr && !start()) return false;
    reader_ = protocol::Reader(protocol::Side::zcurve);
    serial_ = 0;
    out_.clear();
    sent_ = 0;
    // previous_ is all index 0 since start(): finish() empties it.
    // Ready means all black, and the program's screen is all index 0: where
    // index 0 is black the first frame need only carry what differs from it
    // (a corner of the picture, not its 307,200 pixels).
    const protocol::Rgb& zero = palette_[0];
    wholeScreen_ = zero.red != 0 || zero.green != 0 || zero.blue != 0;
    protocol::encodeHello(out_, palette_);
    if (!converse(Awaited::ready, limits_.readyMs)) {
        const bool ended = endedEarly_;
        const int status = finish(limits_.goneMs);
        // How it ended tells a program that could not run (a truncated file,
        // a missing library) from one that gave up.
        if (ended) failure_.reason += platform::describeDisplayEnd(status);
        return false;
    }
    return true;
} catch (const std::bad_alloc&) {
    failure_ = {0, "out of memory"};
    finish(limits_.goneMs);
    return false;
}

void DisplayClient::present(const std::uint8_t* pixels) try {
    if (!showing()) return;
    out_.clear();
    sent_ = 0;
    const protocol::Area changed = wholeScreen_ ? protocol::Area{0, 0, protocol::kWidth, protocol::kHeight}
                                                : protocol::changedArea(previous_.data(), pixels);
    if (!changed.empty()) protocol::encodePixels(out_, pixels, changed.left, changed.top, changed.width, changed.height);
    protocol::encodePresent(out_, ++serial_);
    previous_.assign(pixels, pixels + protocol::kScreenSize);
    wholeScreen_ = false;
    if (!converse(Awaited::presented, limits_.presentedMs)) finish(limits_.goneMs);
} catch (const std::bad_alloc&) {
    finish(limits_.goneMs);
}

void DisplayClient::close() try {
    if (connection_ == nullptr) return;
    if (shown_) {
        out_.clear();
        sent_ = 0;
        protocol::encodeClose(out_);
        converse(Awaited::closed, limits_.closedMs);
    }
    finish(limits_.closedMs);
} catch (const std::bad_alloc&) {
    finish(limits_.goneMs);
}

bool DisplayClient::showing() const { return shown_; }

bool DisplayClient::serviceEvents() {
    try {
        if (shown_ && !converse(Awaited::nothing, 0)) finish(limits_.goneMs);
    } catch (const std::bad_alloc&) {
        finish(limits_.goneMs);
    }
    const bool ended = lineEnded_;
    lineEnded_ = false;
    return ended;
}

platform::ChannelHandle DisplayClient::channel() const {
    return shown_ ? connection_->channel() : platform::kNoChannel;
}

DisplayClient::Outcome DisplayClient::take(const protocol::Message& message, Awaited awaited) {
    using protocol::Type;
    switch (message.type) {
    case Type::ready:
        if (awaited != Awaited::ready) break;
        shown_ = true;
        terminalTaken_ = terminal_ != nullptr;
        return Outcome::done;
    case Type::failed:
        if (awaited != Awaited::ready) break;
        failure_ = {0, protocol::printable(message.reason)};
        if (failure_.reason.empty()) failure_.reason = std::string(kind_.program) + " failed without a reason";
        return Outcome::gone;
    case Type::presented:
        if (awaited != Awaited::presented || message.serial != serial_) break;
        return Outcome::done;
    case Type::input:
        if (!shown_) break;
        // Whatever the key, the user is done with the picture; while the
        // screen is given back it no longer matters.
        if (awaited != Awaited::closed) lineEnded_ = true;
        return Outcome::more;
    case Type::closed:
        if (awaited != Awaited::closed) break;
        terminalTaken_ = false;
        return Outcome::done;
    default:
        break;
    }
    failure_ = {0, std::string(kind_.program) + " answered out of turn"};
    return Outcome::gone;
}

bool DisplayClient::converse(Awaited awaited, int limitMs) {
    const Deadline deadline(limitMs);
    bool ended = false;
    endedEarly_ = false;
    for (;;) {
        protocol::Message message;
        for (protocol::Reader::Status status; (status = reader_.next(message)) != protocol::Reader::Status::needMore;) {
            if (status == protocol::Reader::Status::malformed) {
                failure_ = {0, std::string(kind_.program) + " sent a malformed message"};
                return false;
            }
            switch (take(message, awaited)) {
            case Outcome::more:
                break;
            case Outcome::done:
                return true;
            case Outcome::gone:
                return false;
            }
        }
        if (ended) {
            if (awaited == Awaited::closed) return true;  // the end of file answers a close as well
            failure_ = {0, std::string(kind_.program) + " ended before it answered"};
            endedEarly_ = true;
            return false;
        }

        Failure wait;
        switch (connection_->exchange(out_, sent_, reader_, deadline.remaining(), wait)) {
        case platform::DisplayConnection::Exchange::moved:
            break;
        case platform::DisplayConnection::Exchange::ended:
            ended = true;
            break;
        case platform::DisplayConnection::Exchange::timedOut:
            if (awaited == Awaited::nothing) return true;
            failure_ = {0, std::string(kind_.program) + " did not answer within " + std::to_string(limitMs / 1000) +
                               " s"};
            return false;
        case platform::DisplayConnection::Exchange::failed:
            failure_ = {wait.error, "cannot wait for " + std::string(kind_.program) + ": " + wait.what()};
            return false;
        }
    }
}

int DisplayClient::finish(int limitMs) {
    shown_ = false;
    out_.clear();
    out_.shrink_to_fit();
    previous_.clear();
    previous_.shrink_to_fit();
    sent_ = 0;
    if (connection_ == nullptr) return 0;
    const int status = connection_->finish(limitMs);
    connection_.reset();
    // Reaped, the program writes nothing more on the terminal after these.
    if (terminalTaken_) {
        std::string bytes(protocol::kCutShortEnded);
        bytes += protocol::kModesGivenBack;
        bytes += protocol::kScreenGivenBack;
        terminal_->giveBack(bytes);
    }
    terminalTaken_ = false;
    terminal_.reset();
    return status;
}

}  // namespace zcurve::screen
