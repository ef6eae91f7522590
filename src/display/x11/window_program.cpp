#include "display/x11/window_program.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/x11/channel.h"
#include "display/x11/window.h"
#include "protocol/conversation.h"

namespace zcurve::x11 {

namespace {

using Clock = protocol::Conversation::Clock;
using protocol::Effect;
using protocol::Effects;

constexpr char kServerLost[] = "lost the connection to the X server";

// The window behind the conversation: one loop that waits on zcurve's pipe,
// on the X connection and for the time of the owed answer together.
class Program {
public:
    Program(int in, int out, std::unique_ptr<Window> window, Failure failure)
        : channel_(in, out),
          window_(std::move(window)),
          failure_(std::move(failure)),
          conversation_("zcurve-window", window_ != nullptr ? window_->refreshPeriod() : Clock::duration{}) {}

    int run() {
        while (!status_) {
            Effects effects;
            const std::optional<Clock::time_point> due = conversation_.deadline();
            if (due && Clock::now() >= *due) {
                conversation_.tick(Clock::now(), effects);
            } else if (mapped_) {
                takeEvents(effects);
            }
            perform(effects);
            // What came of a tick or of the events may be due at once.
            if (status_ || !effects.empty()) continue;
            wait();
        }
        // The window never outlives the conversation, however it ended.
        if (window_ != nullptr) window_->destroy();
        return *status_;
    }

private:
    void perform(const Effects& effects) {
        for (const Effect& effect : effects) {
            if (status_) return;
            Effects more;
            switch (effect.kind) {
            case Effect::Kind::send:
                if (!gone_ && !channel_.send(effect.message)) {
                    gone_ = true;
                    conversation_.abandon(more);
                }
                break;
            case Effect::Kind::show:
                if (window_ == nullptr) {
                    conversation_.cannotShow(failure_.what(), more);
                    break;
                }
                window_->setPalette(conversation_.palette());
                window_->map();
                mapped_ = true;
                break;
            case Effect::Kind::paint:
                if (!window_->show(conversation_.picture(), effect.area)) {
                    conversation_.lost(kServerLost, more);
                    break;
                }
                // The window may have moved to a monitor of another rate.
                conversation_.setPeriod(window_->refreshPeriod());
                break;
            case Effect::Kind::giveBack:
                window_->destroy();
                break;
            case Effect::Kind::end:
                // A write that failed is zcurve gone, whatever the end was to be.
                status_ = gone_ ? 1 : effect.status;
                break;
            }
            perform(more);
        }
    }

    void takeEvents(Effects& effects) {
        happenings_.clear();
        window_->takeEvents(happenings_);
        for (const Window::Happening happening : happenings_) {
            switch (happening) {
            case Window::Happening::mapped:
                conversation_.shown(effects);
                break;
            case Window::Happening::enter:
                conversation_.key(protocol::Key::enter, effects);
                break;
            case Window::Happening::escape:
                conversation_.key(protocol::Key::escape, effects);
                break;
            case Window::Happening::closed:
                conversation_.closedByUser(effects);
                break;
            case Window::Happening::lost:
                conversation_.lost(kServerLost, effects);
                break;
            }
        }
    }

    // Waits for zcurve's next bytes, the server's next events or the time of
    // the owed answer, whichever comes first, and hands on the bytes.
    void wait() {
        pollfd fds[2] = {{channel_.in(), POLLIN, 0}, {mapped_ ? window_->fd() : -1, POLLIN, 0}};
        timespec timeout{};
        timespec* limit = nullptr;
        if (const std::optional<Clock::time_point> due = conversation_.deadline()) {
            // The first answer is due at the clock's very start: no time to wait.
            const Clock::time_point now = Clock::now();
            const Clock::duration left = *due > now ? *due - now : Clock::duration::zero();
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
            limit = &timeout;
        }
        Effects effects;
        if (::ppoll(fds, 2, limit, nullptr) < 0) {
            if (errno != EINTR) conversation_.abandon(effects);
        } else if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            if (channel_.receive() == Channel::Received::bytes) {
                conversation_.receive(channel_.data(), channel_.size(), effects);
            } else {
                conversation_.abandon(effects);
            }
        }
        perform(effects);
    }

    Channel channel_;
    std::unique_ptr<Window> window_;  // none: failure_ says why
    Failure failure_;
    protocol::Conversation conversation_;
    bool mapped_ = false;  // the window asked for by show
    bool gone_ = false;    // a write to zcurve failed
    std::vector<Window::Happening> happenings_;
    std::optional<int> status_;
};

}  // namespace

int runWindowProgram(int in, int out) {
    // The window is made before hello is read: zcurve may start the program
    // ahead of the switch to graphics, and the connection, the window and
    // its memory are then ready when hello comes. Nothing shows before the
    // window is mapped, after hello.
    Failure failure;
    std::unique_ptr<Window> window = Window::open(failure);
    return Program(in, out, std::move(window), std::move(failure)).run();
}

}  // namespace zcurve::x11
