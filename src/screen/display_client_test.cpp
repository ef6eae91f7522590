// The conversation with a display program, in-process: the client against
// a fake connection that plays the program's side by a script, with the
// limits injected, so that silence costs no time at all.
#include "screen/display_client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zcurve::screen {
namespace {

using protocol::Message;
using protocol::Type;

const DisplayKind& window() { return *findDisplayKind("window"); }

constexpr DisplayLimits kLimits{3000, 1000, 1500, 250};
constexpr int kEndStatus = 3;

// What the program does with each message it is sent, and the bytes it
// sends back; everything the program took and every limit it was given.
struct Script {
    using Answer = std::function<void(const Message&, std::vector<std::uint8_t>& reply)>;
    explicit Script(Answer a, bool end = false) : answer(std::move(a)), endAfterReply(end) {}

    Answer answer;
    bool endAfterReply;  // the end of file follows what is sent back
    int waitError = 0;   // not 0: once nothing is pending, the wait fails with this errno
    std::vector<std::string> received;
    std::vector<int> limits;
    int finishedWith = -2;  // finish's limit, -2 while not finished
};

// The program's side: what zcurve sends is read at once, the script's
// reply is there on the next exchange, and with nothing to send back the
// exchange times out at once, whatever the limit.
class FakeConnection final : public platform::DisplayConnection {
public:
    explicit FakeConnection(Script& script) : script_(script) {}

    Exchange exchange(const std::vector<std::uint8_t>& out, std::size_t& sent, protocol::Reader& reader, int limitMs,
                      Failure& failure) override {
        script_.limits.push_back(limitMs);
        if (sent < out.size()) {
            program_.feed(out.data() + sent, out.size() - sent);
            sent = out.size();
            Message message;
            while (program_.next(message) == protocol::Reader::Status::message) {
                script_.received.push_back(describe(message));
                script_.answer(message, pending_);
            }
            return Exchange::moved;
        }
        if (!pending_.empty()) {
            reader.feed(pending_.data(), pending_.size());
            pending_.clear();
            return Exchange::moved;
        }
        if (script_.waitError != 0) {
            failure = {script_.waitError, {}};
            return Exchange::failed;
        }
        return script_.endAfterReply ? Exchange::ended : Exchange::timedOut;
    }
    platform::ChannelHandle channel() const override { return 7; }
    int finish(int limitMs) override {
        script_.finishedWith = limitMs;
        return kEndStatus;
    }

private:
    static std::string describe(const Message& m) {
        switch (m.type) {
        case Type::hello: return "hello " + std::to_string(m.palette[9].blue);
        case Type::pixels:
            return "pixels " + std::to_string(m.left) + " " + std::to_string(m.top) + " " + std::to_string(m.width) +
                   " " + std::to_string(m.height);
        case Type::present: return "present " + std::to_string(m.serial);
        case Type::close: return "close";
        default: return "?";
        }
    }

    Script& script_;
    protocol::Reader program_{protocol::Side::display};
    std::vector<std::uint8_t> pending_;
};

// A program that answers everything in turn.
void answerInTurn(const Message& message, std::vector<std::uint8_t>& reply) {
    switch (message.type) {
    case Type::hello: protocol::encodeReady(reply); break;
    case Type::present: protocol::encodePresented(reply, message.serial); break;
    case Type::close: protocol::encodeClosed(reply); break;
    default: break;
    }
}

protocol::Palette palette() {
    protocol::Palette p{};
    p[9] = {85, 85, 255};
    return p;
}

std::unique_ptr<DisplayClient> client(Script& script, const protocol::Palette& colours = palette()) {
    return std::make_unique<DisplayClient>(
        "/somewhere/zcurve-window", window(), colours, kLimits,
        [&script](const std::string&, platform::DisplayWiring, Failure&) {
            return std::make_unique<FakeConnection>(script);
        });
}

TEST(DisplayClient, TheWholeConversationInTurn) {
    Script script{answerInTurn};
    const auto display = client(script);
    ASSERT_TRUE(display->open()) << display->failure().what();
    EXPECT_TRUE(display->showing());
    EXPECT_EQ(display->channel(), 7);
    std::vector<std::uint8_t> screen(protocol::kScreenSize, 0);
    display->present(screen.data());
    screen[10 * protocol::kWidth + 20] = 14;
    screen[12 * protocol::kWidth + 5] = 4;
    display->present(screen.data());
    display->present(screen.data());  // nothing changed: a present alone
    EXPECT_TRUE(display->showing());
    EXPECT_FALSE(display->serviceEvents());
    display->close();
    EXPECT_FALSE(display->showing());
    EXPECT_EQ(display->channel(), platform::kNoChannel);
    // Ready stands for a black screen of index 0: the first frame, black,
    // carries no pixels.
    const std::vector<std::string> expected = {"hello 255", "present 1", "pixels 5 10 16 3",
                                               "present 2", "present 3", "close"};
    EXPECT_EQ(script.received, expected);
    EXPECT_EQ(script.finishedWith, kLimits.closedMs);
}

// Where index 0 is not black, the black screen of ready is not a screen of
// index 0: the first frame goes whole.
TEST(DisplayClient, WhereIndexZeroIsNotBlackTheFirstFrameGoesWhole) {
    Script script{answerInTurn};
    protocol::Palette colours = palette();
    colours[0] = {0, 0, 1};
    const auto display = client(script, colours);
    ASSERT_TRUE(display->open()) << display->failure().what();
    std::vector<std::uint8_t> screen(protocol::kScreenSize, 0);
    screen[10 * protocol::kWidth + 20] = 14;
    display->present(screen.data());
    display->present(screen.data());
    display->close();
    const std::vector<std::string> expected = {"hello 255", "pixels 0 0 640 480", "present 1", "present 2", "close"};
    EXPECT_EQ(script.received, expected);
}

// Every way the program can fail to show the picture: open is false, the
// failure says why in the program's name, and the program is ended.
TEST(DisplayClient, AProgramThatDoesNotShowThePictureIsEndedAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const Message&, std::vector<std::uint8_t>&)> answer;
        bool end;
        std::string failure;
        int finishedWith;
    };
    const auto reply = [](auto encode) {
        return [encode](const Message& m, std::vector<std::uint8_t>& out) {
            if (m.type == Type::hello) encode(out);
        };
    };
    const std::string ended = "zcurve-window ended before it answered" + platform::describeDisplayEnd(kEndStatus);
    const Case cases[] = {
        {"silent", reply([](auto&) {}), false, "zcurve-window did not answer within 3 s", kLimits.goneMs},
        {"ended", reply([](auto&) {}), true, ended, kLimits.goneMs},
        {"malformed", reply([](auto& out) { out = {0, 0, 0, 0}; }), false, "zcurve-window sent a malformed message",
         kLimits.goneMs},
        {"presented first", reply([](auto& out) { protocol::encodePresented(out, 1); }), false,
         "zcurve-window answered out of turn", kLimits.goneMs},
        {"closed first", reply([](auto& out) { protocol::encodeClosed(out); }), false,
         "zcurve-window answered out of turn", kLimits.goneMs},
        {"input first", reply([](auto& out) { protocol::encodeInput(out, protocol::Key::enter); }), false,
         "zcurve-window answered out of turn", kLimits.goneMs},
        // Blanks stay; what could move a terminal's cursor does not.
        {"failed", reply([](auto& out) { protocol::encodeFailed(out, "no X server\x1b[2J here,\ttoo\n"); }), true,
         "no X server?[2J here,?too?", kLimits.goneMs},
        {"failed without a reason", reply([](auto& out) { protocol::encodeFailed(out, ""); }), true,
         "zcurve-window failed without a reason", kLimits.goneMs},
        // The end of file that follows the failure adds nothing.
        {"failed then ended", reply([](auto& out) { protocol::encodeFailed(out, "gone"); }), true, "gone",
         kLimits.goneMs},
    };
    for (const Case& c : cases) {
        Script script{c.answer, c.end};
        const auto display = client(script);
        // The first wait gets the ready limit less what open took before
        // it, which a busy machine may make a millisecond or more.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(display->open()) << c.name;
        const auto took = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(display->failure().reason, c.failure) << c.name;
        EXPECT_FALSE(display->showing()) << c.name;
        EXPECT_EQ(script.finishedWith, c.finishedWith) << c.name;
        ASSERT_FALSE(script.limits.empty()) << c.name;
        EXPECT_GE(script.limits.front(), kLimits.readyMs - took.count()) << c.name;
        for (const int limit : script.limits) EXPECT_LE(limit, kLimits.readyMs) << c.name;
    }
}

// The host's wait gives an errno alone; the client names the program and
// tells the errno's text after it.
TEST(DisplayClient, AWaitThatFailsIsToldWithTheProgramAndItsErrno) {
    Script script{[](const Message&, std::vector<std::uint8_t>&) {}};
    script.waitError = EINVAL;
    const auto display = client(script);
    EXPECT_FALSE(display->open());
    EXPECT_EQ(display->failure().reason, "cannot wait for zcurve-window: Invalid argument");
    EXPECT_EQ(display->failure().error, EINVAL);
    EXPECT_EQ(script.finishedWith, kLimits.goneMs);
}

TEST(DisplayClient, AProgramThatCannotBeStartedSaysWhy) {
    DisplayClient display("/somewhere/zcurve-window", window(), palette(), kLimits,
                          [](const std::string&, platform::DisplayWiring,
                             Failure& failure) -> std::unique_ptr<platform::DisplayConnection> {
                              failure = {EACCES, "cannot start /somewhere/zcurve-window: Permission denied"};
                              return nullptr;
                          });
    EXPECT_FALSE(display.open());
    EXPECT_STREQ(display.failure().what(), "cannot start /somewhere/zcurve-window: Permission denied");
    EXPECT_FALSE(display.showing());
}

// A display that goes during the frames, however it goes: the picture is
// no longer shown, the program is ended at once, and nothing more is sent.
TEST(DisplayClient, ADisplayLostDuringTheFramesIsEndedAndSentNothingMore) {
    struct Case {
        const char* name;
        std::function<void(std::uint32_t serial, std::vector<std::uint8_t>&)> atPresent2;
        bool end;
    };
    const Case cases[] = {
        {"silent", [](std::uint32_t, auto&) {}, false},
        {"wrong serial", [](std::uint32_t s, auto& out) { protocol::encodePresented(out, s + 1); }, false},
        {"ready again", [](std::uint32_t, auto& out) { protocol::encodeReady(out); }, false},
        {"garbage", [](std::uint32_t, auto& out) { out = {1, 0, 0, 0, 0x7F}; }, false},
        {"ended", [](std::uint32_t, auto&) {}, true},
    };
    for (const Case& c : cases) {
        Script script{[&](const Message& m, std::vector<std::uint8_t>& out) {
            if (m.type == Type::present && m.serial == 2) {
                c.atPresent2(m.serial, out);
                return;
            }
            answerInTurn(m, out);
        }};
        const auto display = client(script);
        ASSERT_TRUE(display->open()) << c.name;
        std::vector<std::uint8_t> screen(protocol::kScreenSize, 0);
        display->present(screen.data());
        screen[0] = 1;
        script.endAfterReply = c.end;
        display->present(screen.data());
        EXPECT_FALSE(display->showing()) << c.name;
        EXPECT_EQ(script.finishedWith, kLimits.goneMs) << c.name;
        EXPECT_LE(script.limits.back(), kLimits.presentedMs) << c.name;
        const std::size_t sent = script.received.size();
        display->present(screen.data());
        display->close();
        EXPECT_EQ(script.received.size(), sent) << c.name << ": sent more to a display that is gone";
        EXPECT_EQ(script.received.back(), "present 2") << c.name;
    }
}

// A present waits for its answer no longer than the present limit.
TEST(DisplayClient, APresentWaitsNoLongerThanItsLimit) {
    Script script{[](const Message& m, std::vector<std::uint8_t>& out) {
        if (m.type != Type::present) answerInTurn(m, out);
    }};
    const auto display = client(script);
    ASSERT_TRUE(display->open());
    script.limits.clear();
    std::vector<std::uint8_t> screen(protocol::kScreenSize, 0);
    display->present(screen.data());
    ASSERT_FALSE(script.limits.empty());
    EXPECT_EQ(script.limits.front(), kLimits.presentedMs);
    EXPECT_FALSE(display->showing());
}

// Enter, Escape or a closed window, during the frames or after them: one
// line ended for each run of them, told by serviceEvents once.
TEST(DisplayClient, InputInThePictureIsOneLineEndedTakenOnce) {
    Script script{[](const Message& m, std::vector<std::uint8_t>& out) {
        if (m.type == Type::present) {
            protocol::encodeInput(out, protocol::Key::escape);
            protocol::encodeInput(out, protocol::Key::enter);
        }
        answerInTurn(m, out);
    }};
    const auto display = client(script);
    ASSERT_TRUE(display->open());
    std::vector<std::uint8_t> screen(protocol::kScreenSize, 0);
    display->present(screen.data());
    EXPECT_TRUE(display->showing());
    EXPECT_TRUE(display->serviceEvents());
    EXPECT_FALSE(display->serviceEvents());
    EXPECT_TRUE(display->showing());
}

// The screen given back: a program that never says closed is ended after
// the close limit; its end of file answers a close as well.
TEST(DisplayClient, ACloseWaitsForClosedOrTheEndNoLongerThanItsLimit) {
    for (const bool endsInstead : {false, true}) {
        Script script{[&](const Message& m, std::vector<std::uint8_t>& out) {
            if (m.type != Type::close) answerInTurn(m, out);
        }};
        const auto display = client(script);
        ASSERT_TRUE(display->open());
        script.endAfterReply = endsInstead;
        script.limits.clear();
        display->close();
        EXPECT_FALSE(display->showing()) << endsInstead;
        ASSERT_FALSE(script.limits.empty()) << endsInstead;
        EXPECT_EQ(script.limits.front(), kLimits.closedMs) << endsInstead;
        EXPECT_EQ(script.finishedWith, kLimits.closedMs) << endsInstead;
    }
}

TEST(DisplayClient, TheProductsLimits) {
    const DisplayLimits limits;
    EXPECT_EQ(limits.readyMs, 5000);
    EXPECT_EQ(limits.presentedMs, 2000);
    EXPECT_EQ(limits.closedMs, 2000);
    EXPECT_EQ(limits.goneMs, 500);
}

}  // namespace
}  // namespace zcurve::screen
