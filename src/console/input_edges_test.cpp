// The console input at two edges that its read calls meet: a pause reply
// whose line end comes alone, or split from its CR, and a folder of PATH
// whose name leaves just room, or no room, for the interpreter's.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console_rig.h"

namespace zcurve {
namespace {

using testing::Rig;

TEST(PauseReplyLineEnd, ALineEndAloneOrSplitFromItsCrIsNoCommand) {
    struct Case {
        const char* name;
        bool device;
        std::vector<std::size_t> reads;  // how the reply's bytes come
        std::string reply;
        const char* command;  // nullptr: nothing runs
    };
    const Case cases[] = {
        {"CR LF in one read at a terminal", true, {2}, "\r\n", nullptr},
        {"LF in one read at a terminal", true, {1}, "\n", nullptr},
        {"a character and LF at a terminal", true, {2}, "a\n", "a"},
        {"a character, CR and LF at a terminal", true, {3}, "a\r\n", "a"},
        {"CR LF in one read of a pipe", false, {2}, "\r\n", nullptr},
        {"CR, then LF, from a pipe", false, {1, 1}, "\r\n", nullptr},
        {"a command, its CR, then LF, from a pipe", false, {4, 1}, "dir\r\n", "dir"},
    };
    for (const Case& c : cases) {
        Rig rig({c.reply, "9\n"}, c.device);
        rig.io.chunks = c.reads;
        rig.io.chunks.push_back(2);
        rig.processes.variables["COMSPEC"] = "/x/shell";
        ASSERT_TRUE(rig.run([&] { rig.console.pauseDialogue(); })) << c.name << rig.io.error;
        if (c.command == nullptr) {
            EXPECT_EQ(rig.processes.runs.size(), 0U) << c.name;
        } else {
            ASSERT_EQ(rig.processes.runs.size(), 1U) << c.name;
            EXPECT_EQ(rig.processes.runs[0].argv[2], c.command) << c.name;
        }
        // The reply's line end was its own: the next read has the next line.
        ProgramState state;
        ASSERT_TRUE(rig.run([&] { rig.console.readColourIndex(state.ICOLF); })) << c.name << rig.io.error;
        EXPECT_EQ(state.ICOLF, 9) << c.name;
    }
}

// The longest path the system takes is 4095 bytes (PATH_MAX, 4096, with
// its terminating zero). A folder, '/' and "command.com" is its name's
// length and 12: a folder of 4083 bytes is tried, one of 4084 is passed over
// for the next.
TEST(PauseInterpreterSearch, AFolderOfPathIsTriedWhereTheInterpretersPathFits) {
    for (const std::size_t length : {std::size_t{4082}, std::size_t{4083}, std::size_t{4084}, std::size_t{4085}}) {
        std::string folder(length, 'd');
        folder[0] = '/';
        Rig rig({"do it\n"}, false);
        rig.processes.variables["PATH"] = folder + ":/p2";
        rig.processes.defaultError = ENOENT;
        ASSERT_TRUE(rig.run([&] { rig.console.pauseDialogue(); })) << length;
        std::vector<std::string> tried;
        for (const auto& run : rig.processes.runs) tried.push_back(run.program);
        std::vector<std::string> expected{"command.com"};
        if (length <= 4083) expected.push_back(folder + "/command.com");
        expected.insert(expected.end(), {"/p2/command.com", "/bin/sh"});
        EXPECT_EQ(tried, expected) << length;
    }
}

}  // namespace
}  // namespace zcurve
