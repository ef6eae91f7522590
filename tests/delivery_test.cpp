// Input as pipes and terminals really hand it over: the real binary on a
// pipe written in pieces, and on a pseudo-terminal that edits lines or not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/child.h"
#include "file_checks.h"
#include "run_helpers.h"
#include "support/terminal.h"
#include "transcript.h"

namespace zcurve {
namespace {

using testing::filesIn;
using testing::showsPicture;

// The same six lines written into a pipe in one piece, in two pieces cut at
// every byte in turn, and a byte at a time, each piece only once the program
// has taken the one before and waits in its read: each way gives the
// standard output, the one command and the picture of the lines as typed.
TEST(Delivery, LinesSplitAcrossPipeWritesStayWhole) {
    const std::string lines = "9\n14\necho x >>ran\n\n\n\n";
    struct Writing {
        std::string name;
        std::vector<std::string> pieces;
    };
    std::vector<Writing> writings = {{"one write", {lines}}};
    for (std::size_t cut = 1; cut < lines.size(); ++cut) {
        writings.push_back({"cut after byte " + std::to_string(cut), {lines.substr(0, cut), lines.substr(cut)}});
    }
    writings.push_back({"a byte a write", {}});
    for (const char byte : lines) writings.back().pieces.emplace_back(1, byte);

    for (const auto& [name, pieces] : writings) {
        TempDir dir;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        testing::Launch launch;
        launch.in = pipe[0];
        launch.out = out;
        launch.err = err;
        launch.arguments = {"--display", "none", "--save-picture", "pic.png"};
        launch.directory = dir.path();
        launch.unset = {"COMSPEC"};
        testing::Child child(launch);
        ::close(pipe[0]);
        ::close(out);
        ::close(err);
        for (const std::string& piece : pieces) {
            ASSERT_TRUE(testing::waitFor(
                [&] { return testing::pending(pipe[1]) == 0 && testing::blockedWaiting(child.pid()); }))
                << name;
            ASSERT_EQ(::write(pipe[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size())) << name;
        }
        ::close(pipe[1]);
        EXPECT_EQ(child.waitForEnd().status, 0) << name;
        EXPECT_TRUE(readFile(dir.file("out")) == testing::modelTranscript(false)) << name;
        EXPECT_EQ(readFile(dir.file("err")), "") << name;
        EXPECT_EQ(readFile(dir.file("ran")), "x\n") << name;
        EXPECT_TRUE(showsPicture(dir.file("pic.png"), 9, 14)) << name;
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"err", "out", "pic.png", "ran"})) << name;
    }
}

// Switches the terminal's line editing off (stty -icanon): a read then
// hands over whatever was typed, a line or several.
void stopEditingLines(int terminal) {
    termios mode{};
    ::tcgetattr(terminal, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(terminal, TCSANOW, &mode);
}

// zcurve on its controlling terminal, with everything typed ahead: lines
// ended by Ctrl+D (^D) rather than Enter, and a terminal that does not edit
// lines. Each run takes its lines as typed and reaches the stop; nothing
// typed is left.
TEST(Delivery, WhatATerminalHandsOver) {
    const std::string touch = "touch " + std::string(194, 'a');  // 200 bytes
    struct Case {
        const char* name;
        bool editsLines;
        std::string typed;
        int frame, point;
        std::string created;  // a file the pause command makes
    };
    const Case cases[] = {
        // Ctrl+V Ctrl+Z, then Ctrl+D: the Ctrl+Z is the read's last byte.
        {"5, Ctrl+Z, Ctrl+D", true, "5\x16\x1a\x04" "14\n\n\n\n\n", 5, 14, ""},
        {"5, NUL, Ctrl+D", true, std::string("5\0\x04", 3) + "14\n\n\n\n\n", 5, 14, ""},
        {"5, Ctrl+Z, NUL, Ctrl+D", true, std::string("5\x16\x1a\0\x04", 5) + "14\n\n\n\n\n", 5, 14, ""},
        // The reply's first 126 bytes run; the rest of its line goes.
        {"a 200-byte reply, Ctrl+D", true, "9\n14\n" + touch + "\x04\n\n\n", 9, 14, std::string(120, 'a')},
        {"no line editing", false, "9\n14\ntouch made\n\n\n\n", 9, 14, "made"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testing::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.ready());
        if (!c.editsLines) stopEditingLines(terminal.slave());
        ASSERT_TRUE(terminal.type(c.typed));
        const int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        testing::Launch launch;
        launch.err = err;
        launch.arguments = {"--display", "none", "--save-picture", "pic.png"};
        launch.directory = dir.path();
        launch.controllingTerminal = terminal.name();
        launch.unset = {"COMSPEC"};
        testing::Child child(launch);
        ::close(err);
        EXPECT_TRUE(terminal.receiveUntil([&] { return child.ended(); })) << c.name;
        EXPECT_EQ(child.waitForEnd(std::chrono::milliseconds(0)).status, 0) << c.name;
        EXPECT_EQ(terminal.unread(), "") << c.name;
        terminal.closeSlave();
        terminal.receiveRest();
        EXPECT_TRUE(terminal.received == testing::modelTranscript(true)) << c.name;
        EXPECT_EQ(readFile(dir.file("err")), "") << c.name;
        EXPECT_TRUE(showsPicture(dir.file("pic.png"), c.frame, c.point)) << c.name;
        if (!c.created.empty()) {
            EXPECT_EQ(::access(dir.file(c.created).c_str(), F_OK), 0) << c.name;
        }
    }
}

// A colour line of 140 bytes at the terminal is too long (F6407); the rest
// of it, and the line typed after it, were meant for zcurve and must not
// reach the shell that reads the terminal next.
TEST(Delivery, AFatalEndLeavesNothingTypedForTheShell) {
    for (const bool editsLines : {true, false}) {
        TempDir dir;
        testing::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.ready());
        if (!editsLines) stopEditingLines(terminal.slave());
        ASSERT_TRUE(terminal.type(std::string(140, '7') + "\necho LEAK\n"));
        const int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        testing::Launch launch;
        launch.err = err;
        launch.controllingTerminal = terminal.name();
        testing::Child child(launch);
        ::close(err);
        EXPECT_TRUE(terminal.receiveUntil([&] { return child.ended(); })) << editsLines;
        EXPECT_EQ(child.waitForEnd(std::chrono::milliseconds(0)).status, 1) << editsLines;
        EXPECT_EQ(terminal.unread(), "") << editsLines;
        EXPECT_EQ(readFile(dir.file("err")), errorReport("6407", "READ", "input line too long")) << editsLines;
        terminal.closeSlave();
        terminal.receiveRest();
        EXPECT_EQ(terminal.received, "") << editsLines;
    }
}

}  // namespace
}  // namespace zcurve
