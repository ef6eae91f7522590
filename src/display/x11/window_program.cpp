#include "display/x11/window_program.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/x11/channel.h"
#include "display/x11/window.h"
#include "protocol/kit.h"

namespace zcurve::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using protocol::Message;
using protocol::Reader;
using protocol::Type;

// The conversation from the window's mapping on: one loop that waits on
// zcurve's pipe and on the X connection together.
class Conversation {
public:
    Conversation(Channel& channel, std::unique_ptr<Window> window)
        : channel_(channel), window_(std::move(window)), pace_(window_->refreshPeriod()) {}

    int run() {
        for (;;) {
            if (!takeMessages()) return status_;
            if (answer_ && Clock::now() >= answerAt_) {
                if (!channel_.sendPresented(*answer_)) {
                    finish(1);
                    return status_;
                }
                pace_.answered(Clock::now());
                answer_.reset();
                continue;
            }
            const bool wasReady = ready_;
            if (!takeEvents()) return status_;
            // Messages that came with the hello wait to be taken.
            if (ready_ != wasReady) continue;
            if (!wait()) return status_;
        }
    }

private:
    // Takes the messages that have arrived, as long as the conversation may
    // take them: not before `ready`, nor while a `presented` is owed (zcurve
    // waits for it before it sends more). False once the conversation ended.
    bool takeMessages() {
        while (ready_ && !answer_) {
            Message message;
            const Reader::Status status = channel_.next(message);
            if (status == Reader::Status::needMore) return true;
            if (status == Reader::Status::malformed) return finish(1);
            switch (message.type) {
            case Type::pixels:
                changed_ = unite(changed_, received_.apply(message));
                break;
            case Type::present:
                if (!window_->show(received_.data(), changed_)) return lost();
                changed_ = {};
                answer_ = message.serial;
                pace_.setPeriod(window_->refreshPeriod());
                answerAt_ = pace_.due(Clock::now());
                break;
            case Type::close:
                window_->destroy();
                channel_.sendClosed();
                return finish(0);
            default:  // a second hello
                return finish(1);
            }
        }
        return true;
    }

    // Passes on what happened to the window. False once the conversation ended.
    bool takeEvents() {
        happenings_.clear();
        window_->takeEvents(happenings_);
        for (const Window::Happening happening : happenings_) {
            switch (happening) {
            case Window::Happening::mapped:
                if (!ready_) {
                    ready_ = true;
                    if (!channel_.sendReady()) return finish(1);
                }
                break;
            case Window::Happening::enter:
            case Window::Happening::escape:
                if (!channel_.sendInput(happening == Window::Happening::enter ? protocol::Key::enter
                                                                              : protocol::Key::escape)) {
                    return finish(1);
                }
                break;
            case Window::Happening::closed:
                if (ready_) {
                    channel_.sendInput(protocol::Key::windowClosed);
                } else {
                    channel_.sendFailed("the window was closed before it was shown");
                }
                return finish(0);
            case Window::Happening::lost:
                return lost();
            }
        }
        return true;
    }

    // Waits for zcurve's next bytes, the server's next events or the time of
    // the owed answer, whichever comes first. False once the conversation ended.
    bool wait() {
        pollfd fds[2] = {{channel_.in(), POLLIN, 0}, {window_->fd(), POLLIN, 0}};
        timespec timeout{};
        timespec* limit = nullptr;
        if (answer_) {
            const auto left = std::max(Clock::duration::zero(), answerAt_ - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
            limit = &timeout;
        }
        if (::ppoll(fds, 2, limit, nullptr) < 0) return errno == EINTR || finish(1);
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            switch (channel_.receive()) {
            case Channel::Received::bytes:
                break;
            case Channel::Received::end:
                return finish(0);
            case Channel::Received::error:
                return finish(1);
            }
        }
        return true;
    }

    // The server is gone: zcurve hears of it as the window's closing, or as
    // a failure when the window was never shown.
    bool lost() {
        if (ready_) {
            channel_.sendInput(protocol::Key::windowClosed);
        } else {
            channel_.sendFailed("lost the connection to the X server");
        }
        return finish(1);
    }

    // Ends the conversation with status: the window goes with it. False,
    // for the callers that say "ended" that way.
    bool finish(int status) {
        window_->destroy();
        status_ = status;
        return false;
    }

    Channel& channel_;
    std::unique_ptr<Window> window_;
    protocol::Screen received_;  // every pixel received, shown or not
    Area changed_;               // received since the last present
    bool ready_ = false;
    std::optional<std::uint32_t> answer_;  // the serial of a present not yet answered
    Clock::time_point answerAt_;
    protocol::AnswerPace pace_;
    std::vector<Window::Happening> happenings_;
    int status_ = 0;
};

}  // namespace

int runWindowProgram(int in, int out) {
    // The window is made before hello is read: zcurve may start the program
    // ahead of the switch to graphics, and the connection, the window and
    // its memory are then ready when hello comes. Nothing shows before the
    // window is mapped, after hello.
    std::string why;
    std::unique_ptr<Window> window = Window::open(why);
    Channel channel(in, out);
    Message hello;
    for (;;) {
        const Reader::Status status = channel.next(hello);
        if (status == Reader::Status::message) break;
        if (status == Reader::Status::malformed) return 1;
        const Channel::Received received = channel.receive();
        if (received == Channel::Received::end) return 0;
        if (received == Channel::Received::error) return 1;
    }
    if (hello.type != Type::hello) return 1;
    if (hello.version != protocol::kVersion) {
        channel.sendFailed(protocol::versionRefusal(hello.version, "zcurve-window"));
        return 1;
    }
    if (window == nullptr) {
        channel.sendFailed(why);
        return 1;
    }
    window->setPalette(hello.palette);
    window->map();
    return Conversation(channel, std::move(window)).run();
}

}  // namespace zcurve::x11
