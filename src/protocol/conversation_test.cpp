// The conversation against the table of cases it shares with the page's
// canvas program (tests/conversation_cases.txt: its head says how to read it).
#include "protocol/conversation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zcurve::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = Conversation::Clock;

// One case of the table. lines keeps the raw text in file order, markers included, because the
// test pairs each effect with the step above it.
struct Case {
    std::string name;
    int period = 16;
    std::vector<std::string> lines;  // its steps and effects
};

// A file that does not open gives no cases, since the first getline fails; the test's size check
// reports that. The table must name a case before its period or its first step, because both go to
// cases.back(), which needs an element.
std::vector<Case> readCases() {
    std::ifstream file(ZCURVE_TEST_DATA "/conversation_cases.txt");
    std::vector<Case> cases;
    for (std::string line; std::getline(file, line);) {
        // Dropping empty lines here lets step and the test read line[0] as a marker without
        // checking for one.
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("case ", 0) == 0) {
            cases.push_back({line.substr(5), 16, {}});
        } else if (line.rfind("period ", 0) == 0) {
            cases.back().period = std::stoi(line.substr(7));
        } else {
            cases.back().lines.push_back(line);
        }
    }
    return cases;
}

// Appends one message: length, type, body. The length counts the type byte, so present's four-byte
// body gives 5, 0, 0, 0, then 0x03 and the body.
void frame(Bytes& out, std::uint8_t type, const Bytes& body) {
    const auto length = static_cast<std::uint32_t>(1 + body.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.push_back(type);
    out.insert(out.end(), body.begin(), body.end());
}

// Low byte first: 640 is 0x0280 and goes out as 0x80, 0x02.
void u16(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The bytes of "<" step's messages, built from the framing by hand.
Bytes messages(const std::string& text) {
    // Each keyword takes its own operands from the stream, so the loop only ever sees the next
    // keyword or a "+" between messages.
    Bytes out;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (word == "+") continue;
        if (word == "hello") {
            int version = 0;
            words >> version;
            Bytes body = {'Z', 'C', 'D', 'P'};
            u16(body, version);
            // Only version 1 has a screen and palette; any other version stops after the six bytes
            // of magic and version.
            if (version == 1) {
                u16(body, kWidth);
                u16(body, kHeight);
                // Byte i of the palette is 5i, at most 235. Colour c has red 15c, green 15c + 5
                // and blue 15c + 10, so a swapped colour or channel changes a value.
                for (int i = 0; i < 48; ++i) body.push_back(static_cast<std::uint8_t>(i * 5));
            }
            frame(out, 0x01, body);
        } else if (word == "pixels") {
            int left, top, width, height, index;
            words >> left >> top >> width >> height >> index;
            Bytes body;
            for (int value : {left, top, width, height}) u16(body, value);
            body.insert(body.end(), static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(index));
            frame(out, 0x02, body);
        } else if (word == "present") {
            std::uint32_t serial = 0;
            words >> serial;
            Bytes body;
            for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<std::uint8_t>(serial >> shift));
            frame(out, 0x03, body);
        } else if (word == "close") {
            frame(out, 0x04, {});
        } else if (word == "bytes") {
            // Raw bytes without framing, so the table can write broken or partial messages. The
            // run ends at a "+", which is consumed here, or at the end of the step: "bytes 05 00 +
            // close" gives 5, 0, then a whole close.
            for (std::string hex; words >> hex && hex != "+";) {
                out.push_back(static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16)));
            }
        } else {
            ADD_FAILURE() << "no such message: " << word;
        }
    }
    return out;
}

// An effect as the table writes it.
std::string told(const Effect& effect) {
    switch (effect.kind) {
    case Effect::Kind::show:
        return "show";
    case Effect::Kind::paint: {
        const Area& a = effect.area;
        return "paint " + std::to_string(a.left) + " " + std::to_string(a.top) + " " + std::to_string(a.width) +
               " " + std::to_string(a.height);
    }
    case Effect::Kind::giveBack:
        return "give back";
    case Effect::Kind::end:
        return "end " + std::to_string(effect.status);
    case Effect::Kind::send:
        break;
    }
    // A fresh Reader on zcurve's side: a message of the wrong direction comes out as malformed, so
    // the text also checks who the message is for.
    Reader reader(Side::zcurve);
    reader.feed(effect.message.data(), effect.message.size());
    Message message;
    if (reader.next(message) != Reader::Status::message) return "a malformed message";
    Message after;
    if (reader.next(after) != Reader::Status::needMore) return "more than one message";
    switch (message.type) {
    case Type::ready:
        return "ready";
    case Type::failed:
        return "failed " + std::string(message.reason);
    case Type::presented:
        return "presented " + std::to_string(message.serial);
    case Type::input:
        return message.key == Key::enter ? "input enter" : message.key == Key::escape ? "input escape" : "input closed";
    case Type::closed:
        return "closed";
    default:
        return "a message for the display";
    }
}

// Table times count from the clock's epoch, so "time 40" is the same instant on every run and no
// real clock is involved.
Clock::time_point at(const std::string& ms) { return Clock::time_point(std::chrono::milliseconds(std::stol(ms))); }

// Does a step; its effects as the table writes them.
std::vector<std::string> step(Conversation& conversation, const std::string& line) {
    // Starts empty for each step, so what is returned is this step's effects alone, in the order
    // they were added.
    Effects effects;
    const std::string what = line.substr(2);
    if (line[0] == '<') {
        const Bytes bytes = messages(what);
        conversation.receive(bytes.data(), bytes.size(), effects);
    } else if (what == "shown") {
        conversation.shown(effects);
    } else if (what.rfind("cannot show ", 0) == 0) {
        conversation.cannotShow(what.substr(12), effects);
    } else if (what == "key enter" || what == "key escape") {
        conversation.key(what == "key enter" ? Key::enter : Key::escape, effects);
    } else if (what == "window closed") {
        conversation.closedByUser(effects);
    } else if (what.rfind("lost ", 0) == 0) {
        conversation.lost(what.substr(5), effects);
    } else if (what == "resized") {
        conversation.resized(effects);
    } else if (what == "abandon") {
        conversation.abandon(effects);
    } else if (what.rfind("time ", 0) == 0) {
        conversation.tick(at(what.substr(5)), effects);
    } else {
        ADD_FAILURE() << "no such event: " << what;
    }
    std::vector<std::string> out;
    for (const Effect& effect : effects) out.push_back(told(effect));
    return out;
}

std::string due(const Conversation& conversation) {
    const auto deadline = conversation.deadline();
    if (!deadline) return "none";
    // Tested before the conversion, because the earliest time point stands for a deadline already
    // past at any time, not for a number the table could sensibly write.
    if (*deadline == Clock::time_point::min()) return "first";
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(deadline->time_since_epoch()).count());
}

TEST(Conversation, FollowsTheTableOfCases) {
    const std::vector<Case> cases = readCases();
    // Without this an unread table would leave the loop below with nothing to do, and the test
    // would pass.
    ASSERT_GE(cases.size(), 20u) << "the table was not read";
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        Conversation conversation("zcurve-test", std::chrono::milliseconds(one.period));
        std::string last = "(the start)";
        std::vector<std::string> expected;
        std::vector<std::string> got;
        // Compares one step's effects with those listed under it, then empties both lists. A
        // second call in a row therefore compares nothing with nothing, which is what happens
        // before the first step and after a "?" line.
        const auto check = [&] {
            EXPECT_EQ(got, expected) << "after " << last;
            expected.clear();
            got.clear();
        };
        for (const std::string& line : one.lines) {
            if (line[0] == '>') {
                expected.push_back(line.substr(2));
                continue;
            }
            // A step's ">" lines follow it, so its expectations are complete only when a line of
            // another kind arrives. The check has to come before got is overwritten below.
            check();
            if (line[0] == '?') {
                EXPECT_EQ("due " + due(conversation), line.substr(2)) << "after " << last;
                continue;
            }
            last = line;
            got = step(conversation, line);
        }
        // The last step has no later line to set off its check.
        check();
    }
}

TEST(Conversation, PaintShowsTheScreenAsOfTheLastPresent) {
    Conversation conversation("zcurve-test", {});
    // One pixel of index 7 at column 3, row 1, which is kWidth + 3 in the row-by-row picture.
    const Bytes start = messages("hello 1 + pixels 3 1 1 1 7 + present 1");
    Effects effects;
    conversation.receive(start.data(), start.size(), effects);
    conversation.shown(effects);
    // Red of colour 2 is palette byte 6, and messages gives byte i the value 5i: 30.
    EXPECT_EQ(conversation.palette()[2].red, 30);
    EXPECT_EQ(conversation.picture()[kWidth + 3], 7);
    // Pixels after the present do not show until the next one.
    conversation.tick(Clock::now(), effects);
    const Bytes more = messages("pixels 3 1 1 1 9");
    // No present follows, so the picture must still hold the 7 and not the 9.
    conversation.receive(more.data(), more.size(), effects);
    EXPECT_EQ(conversation.picture()[kWidth + 3], 7);
}

}  // namespace
}  // namespace zcurve::protocol
