// The console's reads (input.h) through the tests' console rig, in order:
//   the colour entry: the field's rules read from a file and from a
//     terminal (a table of lines), end of input and the line's length, a
//     failed read, and what a pipe or a terminal hands over in pieces, with
//     a trailing Ctrl+Z or NUL run and several lines at once;
//   the pause dialogue: replies and the commands they run, long replies, a
//     bare CR, end of input at a pause, and the search for the interpreter.
#include "console/input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console_rig.h"
#include "transcript.h"

namespace zcurve {
namespace {

using testing::Rig;
using testing::report;

struct ColourCase {
    const char* line;
    std::int32_t value;
    int error;
};

const ColourCase kColourCases[] = {
    {"5", 5, 0},     {" 5", 5, 0},    {"5 ", 5, 0},    {"05", 5, 0},    {"50", 50, 0},
    {"99", 99, 0},   {"-9", -9, 0},   {"+7", 7, 0},    {"-0", 0, 0},    {"0-", 0, 0},
    {"123", 12, 0},  {" 1 5", 1, 0},  {"1,5", 1, 0},   {",5", 0, 0},    {"\t7", 7, 0},
    {"", 0, 0},      {"    ", 0, 0},  {"-", 0, 0},     {"+", 0, 0},     {"#A", 10, 0},
    {"#f", 15, 0},   {"# ", 0, 0},    {"#", 0, 0},     {"9#", 0, 0},    {"00", 0, 0},
    {"1#", 0, 6303}, {"##", 0, 6302}, {"#G", 0, 6101}, {"A", 0, 6101},  {"1-", 0, 6101},
    {"1.", 0, 6101}, {"--", 0, 6101}, {"+-", 0, 6101}, {"\x80", 0, 6101},
};

TEST(ColourEntry, FieldRulesFromAFileAndFromATerminal) {
    for (bool device : {false, true}) {
        for (const ColourCase& c : kColourCases) {
            for (const char* ending : {"\n", "\r\n"}) {
                Rig rig({std::string(c.line) + ending, "3\n"}, device);
                ProgramState state;
                const bool returned = rig.run([&] { rig.console.readColourIndices(state); });
                const std::string label = std::string("line \"") + c.line + "\" device " + std::to_string(device);
                if (c.error == 0) {
                    ASSERT_TRUE(returned) << label << rig.io.error;
                    EXPECT_EQ(state.ICOLF, c.value) << label;
                    EXPECT_EQ(state.ICOLP, 3) << label;  // exactly one line each
                } else {
                    EXPECT_FALSE(returned) << label;
                    EXPECT_EQ(rig.status, 1);
                    EXPECT_EQ(rig.io.error, report(c.error, "READ", c.error == 6101   ? "integer expected"
                                                                   : c.error == 6302 ? "second radix marker in an integer"
                                                                                     : "radix outside 2 to 36"))
                        << label;
                    EXPECT_EQ(state.ICOLF, 0) << label;
                }
                EXPECT_EQ(rig.io.output, "") << label;
            }
        }
    }
}

TEST(ColourEntry, EndOfInputAndLineLength) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool device;
        int error;  // 0: both colours read
    };
    const std::string chars130(130, '7');
    const Case cases[] = {
        {"empty file", {}, false, 6501},
        {"terminal at end", {}, true, 6501},
        {"Ctrl+Z line from a DOS file", {"\x1a\r\n"}, false, 6501},
        {"Ctrl+Z line at a terminal", {"\x1a\n"}, true, 6501},
        {"Ctrl+Z CR LF at a terminal", {"\x1a\r\n"}, true, 6501},
        {"Ctrl+Z last before the line end", {"5\x1a\n"}, true, 6501},
        {"a trailing Ctrl+Z is the end of the file", {"5\n", "\x1a"}, false, 6501},
        {"trailing NULs are the end of the file", {"5\n", std::string(3, '\0')}, false, 6501},
        // A line typed at a terminal that ends it in LF alone is as long as
        // the same line at a console that ends it in CR LF.
        {"130 and LF at a terminal", {chars130 + "\n", "1\n"}, true, 0},
        {"131 and LF at a terminal", {chars130 + "7\n", "1\n"}, true, 6407},
        {"132 and LF at a terminal", {chars130 + "77\n", "1\n"}, true, 6407},
        {"130 and CR LF at a terminal", {chars130 + "\r\n", "1\n"}, true, 0},
        {"131 and CR LF at a terminal", {chars130 + "7\r\n", "1\n"}, true, 6407},
        {"a long line from a file", {std::string(1000, '7') + "\n", "1\n"}, false, 0},
        {"a last line without a line end", {"5\n", "6"}, false, 0},
    };
    for (const Case& c : cases) {
        Rig rig(c.lines, c.device);
        ProgramState state;
        const bool returned = rig.run([&] { rig.console.readColourIndices(state); });
        if (c.error == 0) {
            EXPECT_TRUE(returned) << c.name << rig.io.error;
        } else {
            EXPECT_FALSE(returned) << c.name;
            EXPECT_EQ(rig.status, 1) << c.name;
            EXPECT_EQ(rig.io.error, report(c.error, "READ", c.error == 6501 ? "end of input" : "input line too long"))
                << c.name;
        }
    }
}

TEST(ColourEntry, ReadFailureIs6500) {
    Rig rig({"5\n"}, false);
    rig.io.readError = EIO;
    ProgramState state;
    EXPECT_FALSE(rig.run([&] { rig.console.readColourIndices(state); }));
    EXPECT_EQ(rig.io.error, report(6500, "READ", "read from the console failed"));
}

// A terminal read that fails while a piece of a line is already held: the
// piece is the line, completed by its line end.
TEST(ColourEntry, AFailedTerminalReadGivesWhatIsHeldFirst) {
    Rig rig({"7\n8"}, true);
    rig.io.readError = EIO;
    rig.io.readErrorAfter = 1;
    ProgramState state;
    EXPECT_TRUE(rig.run([&] { rig.console.readColourIndices(state); })) << rig.io.error;
    EXPECT_EQ(state.ICOLF, 7);
    EXPECT_EQ(state.ICOLP, 8);
}

// What the two colour reads make of one input.
struct ColourOutcome {
    std::int32_t frame = 0;
    std::int32_t point = 0;
    int error = 0;  // the number the report gives, 0 when both were read
};

bool operator==(const ColourOutcome& a, const ColourOutcome& b) {
    return a.frame == b.frame && a.point == b.point && a.error == b.error;
}

ColourOutcome readColours(Rig& rig) {
    ProgramState state;
    ColourOutcome outcome;
    if (!rig.run([&] { rig.console.readColourIndices(state); })) {
        const std::size_t number = rig.io.error.find('F');
        outcome.error = number == std::string::npos ? -1 : std::stoi(rig.io.error.substr(number + 1, 4));
    }
    outcome.frame = state.ICOLF;
    outcome.point = state.ICOLP;
    return outcome;
}

// A pipe hands over what its writer wrote, in pieces of any size: cut
// anywhere, it gives the lines a file of the same bytes gives.
TEST(ColourEntry, APipeGivesTheLinesOfAFileHoweverItsWritesFall) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string input;
        ColourOutcome expected;
    };
    const Case cases[] = {
        {"two lines", "9\n14\n", {9, 14, 0}},
        {"CR LF lines", "9\r\n14\r\n", {9, 14, 0}},
        {"a last line without its line end", "9\n14", {9, 14, 0}},
        // Only a terminal ends its lines in LF alone: in a file a Ctrl+Z
        // before a bare LF is a character of the field, and ends nothing;
        // before CR LF at the end of the fill it ends the input.
        {"Ctrl+Z before a bare LF", "\x1a\n", {0, 0, 6101}},
        {"Ctrl+Z before CR LF", "\x1a\r\n", {0, 0, 6501}},
        // Dropped at the end of the input and read again there: the end.
        {"a trailing Ctrl+Z", "5\n\x1a", {5, 0, 6501}},
        {"trailing NULs", "5\n\0\0"s, {5, 0, 6501}},
        // A run at the end of a full buffer ends that line, as on a file,
        // and starts the next: "\x1a9" is not an integer.
        {"a full buffer ending in Ctrl+Z", "5" + std::string(130, ' ') + "\x1a" + "99\n7\n", {5, 0, 6101}},
    };
    for (const Case& c : cases) {
        Rig file({c.input}, false);
        EXPECT_TRUE(readColours(file) == c.expected) << c.name << ", from a file";

        std::vector<std::vector<std::size_t>> writes = {{}, std::vector<std::size_t>(c.input.size(), 1)};
        for (std::size_t cut = 1; cut < c.input.size(); ++cut) writes.push_back({cut});
        for (const std::vector<std::size_t>& pieces : writes) {
            Rig pipe({c.input}, false);
            pipe.io.stdinSeekable = false;
            pipe.io.chunks = pieces;
            const ColourOutcome got = readColours(pipe);
            EXPECT_TRUE(got == c.expected) << c.name << ", from a pipe in " << pieces.size() + 1
                                           << " pieces, the first " << (pieces.empty() ? 0 : pieces[0])
                                           << " bytes: " << got.frame << " " << got.point << " " << got.error;
        }
    }
}

// A read at a terminal that ends in a run of Ctrl+Z or NUL (typed as Ctrl+V
// Ctrl+Z or Ctrl+@, then Ctrl+D instead of Enter): the run is dropped, and
// the next typed line is read as typed.
TEST(ColourEntry, ATerminalDropsATrailingCtrlZOrNulRun) {
    using namespace std::string_literals;
    struct Case {
        std::string typed;  // the first read, without a line end
        ColourOutcome expected;
    };
    const Case cases[] = {
        {"5\x1a", {5, 14, 0}},
        {"5\0"s, {5, 14, 0}},
        {"5\x1a\0\x1a"s, {5, 14, 0}},
        {"\x1a", {0, 0, 6501}},  // nothing is left of the read: the end of input
    };
    for (const Case& c : cases) {
        Rig rig({c.typed, "14\n"}, true);
        const ColourOutcome got = readColours(rig);
        EXPECT_TRUE(got == c.expected) << got.frame << " " << got.point << " " << got.error;
    }
}

// A terminal that does not edit lines (stty -icanon) hands over whatever
// was typed, several lines in one read or a line cut anywhere after the end
// of another: each read statement and each pause still takes its own line.
TEST(ColourEntry, ATerminalHandingOverSeveralLinesAtOnce) {
    const std::string reply150(150, 'x');
    const std::string lines = "9\n14\necho hi\n\n\n\n";
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::size_t> reads;
        std::string command;  // what the first pause runs
    };
    const Case cases[] = {
        {"all six lines in one read", lines, {lines.size()}, "echo hi"},
        {"a line cut after the first", lines, {3, lines.size() - 3}, "echo hi"},
        {"a line cut inside the third", lines, {8, lines.size() - 8}, "echo hi"},
        // The first read takes 132 bytes, the reply is cut at the buffer's
        // end: its first 126 bytes are the command, the rest is drained.
        {"a long reply", "9\n14\n" + reply150 + "\n\n\n\n", {159}, reply150.substr(0, 126)},
    };
    for (const Case& c : cases) {
        Rig rig({c.input}, true);
        rig.io.chunks = c.reads;
        rig.processes.variables["COMSPEC"] = "/x/shell";
        ProgramState state;
        const bool returned = rig.run([&] {
            rig.console.readColourIndices(state);
            for (int pause = 0; pause < 3; ++pause) rig.console.pauseDialogue();
            rig.console.closingWait();
        });
        ASSERT_TRUE(returned) << c.name << rig.io.error;
        EXPECT_EQ(state.ICOLF, 9) << c.name;
        EXPECT_EQ(state.ICOLP, 14) << c.name;
        ASSERT_EQ(rig.processes.runs.size(), 1U) << c.name;
        EXPECT_EQ(rig.processes.runs[0].argv[2], c.command) << c.name;
        EXPECT_EQ(rig.io.consumed, rig.io.input.size()) << c.name;
    }
}

TEST(PauseDialogue, RepliesAndTheirCommands) {
    struct Case {
        std::string line;
        const char* command;  // nullptr: nothing runs
    };
    const Case cases[] = {
        {"\n", nullptr},
        {" \t \n", nullptr},
        {"x\n", "x"},
        {" dir\n", " dir"},
        {"  echo hi \t \n", "  echo hi"},
        {"dir\r\n", "dir"},
        {std::string("ab\0cd\n", 6), "ab"},
        {"\x1a\n", "\x1a"},  // at a terminal a Ctrl+Z reply is an ordinary reply
    };
    for (bool device : {false, true}) {
        for (const Case& c : cases) {
            if (!device && c.line == "\x1a\n") continue;
            Rig rig({c.line, "9\n"}, device);
            rig.processes.variables["COMSPEC"] = "/x/shell";
            ASSERT_TRUE(rig.run([&] { rig.console.pauseDialogue(); })) << rig.io.error;
            EXPECT_EQ(rig.io.output, testing::kPause + "\r\n");
            if (c.command == nullptr) {
                EXPECT_TRUE(rig.processes.runs.empty()) << c.line;
            } else {
                ASSERT_EQ(rig.processes.runs.size(), 1U) << c.line;
                EXPECT_EQ(rig.processes.runs[0].program, "/x/shell");
                EXPECT_EQ(rig.processes.runs[0].argv, (std::vector<std::string>{"/x/shell", "/c", c.command}));
            }
            // The reply took exactly one line: the next read sees the next one.
            ProgramState state;
            ASSERT_TRUE(rig.run([&] { rig.console.readColourIndex(state.ICOLF); })) << c.line;
            EXPECT_EQ(state.ICOLF, 9) << c.line << " device " << device;
        }
    }
}

TEST(PauseDialogue, LongRepliesKeepTheirStartAndLoseTheRestOfTheLine) {
    const std::string longLine = std::string(200, 'a') + "\n";
    for (bool device : {false, true}) {
        Rig rig({longLine, "4\n"}, device);
        rig.run([&] { rig.console.pauseDialogue(); });
        ASSERT_EQ(rig.processes.runs.size(), 1U);
        EXPECT_EQ(rig.processes.runs[0].argv[2], std::string(device ? 126 : 127, 'a'));
        ProgramState state;
        ASSERT_TRUE(rig.run([&] { rig.console.readColourIndex(state.ICOLF); }));
        EXPECT_EQ(state.ICOLF, 4);
    }
}

// A reply longer than a read at a terminal, ended by Ctrl+D rather than
// Enter: the rest of the line is drained while reads come back full and
// without a line end, and the next typed line is the next read's.
TEST(PauseDialogue, ALongTerminalReplyEndedByCtrlDLeavesTheNextLine) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> reads;  // as the terminal hands the reply over
    };
    const Case cases[] = {
        {129, {129}},
        {200, {200}},
        // A line of two whole reads: the terminal answers the read after it
        // with nothing, which ends the line.
        {256, {256, 0}},
    };
    for (const Case& c : cases) {
        const std::string reply = "x" + std::string(c.length - 1, 'y');
        Rig rig({reply + "4\n"}, true);
        rig.io.chunks = c.reads;
        rig.io.chunks.push_back(2);
        rig.processes.variables["COMSPEC"] = "/x/shell";
        ASSERT_TRUE(rig.run([&] { rig.console.pauseDialogue(); })) << c.length;
        ASSERT_EQ(rig.processes.runs.size(), 1U) << c.length;
        EXPECT_EQ(rig.processes.runs[0].argv[2], reply.substr(0, 126)) << c.length;
        ProgramState state;
        ASSERT_TRUE(rig.run([&] { rig.console.readColourIndex(state.ICOLF); })) << c.length << rig.io.error;
        EXPECT_EQ(state.ICOLF, 4) << c.length;
    }
}

TEST(PauseDialogue, ABareCrTakesTheByteAfterIt) {
    Rig rig({"abc\rdef\n"}, false);
    rig.run([&] { rig.console.pauseDialogue(); });
    ASSERT_EQ(rig.processes.runs.size(), 1U);
    EXPECT_EQ(rig.processes.runs[0].argv[2], "abc");
    EXPECT_EQ(rig.io.consumed, rig.io.input.size());  // read ahead in one chunk
    // "ef" is what is left of the line, and the closing wait takes it.
    ASSERT_TRUE(rig.run([&] { rig.console.closingWait(); }));
    EXPECT_FALSE(rig.run([&] { rig.console.closingWait(); }));
    EXPECT_EQ(rig.io.error, report(6501, "READ", "end of input"));
}

TEST(PauseDialogue, EndOfRedirectedInputIsFatalButATerminalsIsNot) {
    Rig file({}, false);
    EXPECT_FALSE(file.run([&] { file.console.pauseDialogue(); }));
    EXPECT_EQ(file.io.error, report(6501, "READ", "end of input"));

    Rig terminal({}, true);
    EXPECT_TRUE(terminal.run([&] { terminal.console.pauseDialogue(); }));
    EXPECT_TRUE(terminal.processes.runs.empty());
}

TEST(PauseDialogue, InterpreterSearch) {
    struct Case {
        const char* name;
        const char* comspec;  // nullptr: not set
        std::map<std::string, int> startErrors;
        std::vector<std::string> tried;
        int notRunFor = 0;  // the errno told on standard error; 0: nothing told
        int hostError = 0;  // the host's own interpreter's
    };
    const std::string notRun = "zcurve: the command was not run: ";
    const Case cases[] = {
        {"COMSPEC", "/c/shell", {}, {"/c/shell"}},
        {"COMSPEC missing", "/c/shell", {{"/c/shell", ENOENT}}, {"/c/shell", "command.com"}},
        {"COMSPEC denied", "/c/shell", {{"/c/shell", EACCES}}, {"/c/shell", "command.com"}},
        {"COMSPEC fails otherwise", "/c/shell", {{"/c/shell", ENOEXEC}}, {"/c/shell"}, ENOEXEC},
        {"COMSPEC cannot be started now", "/c/shell", {{"/c/shell", EAGAIN}}, {"/c/shell"}, EAGAIN},
        {"no COMSPEC", nullptr, {}, {"command.com"}},
        {"along PATH",
         nullptr,
         {{"command.com", ENOENT}, {"/p1/command.com", ENOENT}},
         {"command.com", "/p1/command.com", "./command.com"}},
        {"the host's interpreter last",
         nullptr,
         {{"command.com", ENOENT}, {"/p1/command.com", ENOENT}, {"./command.com", EACCES},
          {"/p3/command.com", ENOENT}},
         {"command.com", "/p1/command.com", "./command.com", "/p3/command.com", "/bin/sh"}},
        {"no interpreter at all",
         nullptr,
         {{"command.com", ENOENT}, {"/p1/command.com", ENOENT}, {"./command.com", ENOENT},
          {"/p3/command.com", ENOENT}},
         {"command.com", "/p1/command.com", "./command.com", "/p3/command.com", "/bin/sh"},
         ENOENT,
         ENOENT},
        // A host of ';' between PATH's folders and '\\' before a name.
        {"along a Windows PATH",
         nullptr,
         {{"command.com", ENOENT}, {"C:\\p1\\command.com", ENOENT}, {".\\command.com", ENOENT}},
         {"command.com", "C:\\p1\\command.com", ".\\command.com", "D:\\p3\\command.com"}},
    };
    for (const Case& c : cases) {
        Rig rig({"do it \n"}, false);
        if (c.comspec != nullptr) rig.processes.variables["COMSPEC"] = c.comspec;
        const bool windows = std::string(c.name).find("Windows") != std::string::npos;
        rig.processes.variables["PATH"] = windows ? "C:\\p1;;D:\\p3" : "/p1::/p3";
        rig.processes.listSeparator = windows ? ';' : ':';
        rig.processes.folder = windows ? '\\' : '/';
        rig.processes.startErrors = c.startErrors;
        rig.processes.hostInterpreterError = c.hostError;
        ASSERT_TRUE(rig.run([&] { rig.console.pauseDialogue(); })) << c.name;
        const std::string told = notRun + std::strerror(c.notRunFor) + std::string(platform::kOwnLineEnd);
        EXPECT_EQ(rig.io.error, c.notRunFor == 0 ? "" : told) << c.name;
        std::vector<std::string> tried;
        for (const auto& run : rig.processes.runs) {
            tried.push_back(run.program);
            const bool shell = run.program == "/bin/sh";
            EXPECT_EQ(run.argv, (std::vector<std::string>{shell ? "/bin/sh" : run.program, shell ? "-c" : "/c", "do it"}))
                << c.name;
        }
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

}  // namespace
}  // namespace zcurve
