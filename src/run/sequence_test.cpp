#include "run/sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_rig.h"
#include "fake_display.h"
#include "picture_model.h"
#include "transcript.h"

namespace zcurve {
namespace {

using testing::Console;
using testing::Rig;
using testing::report;

const std::vector<std::string> kSixLines = {"1\n", "14\n", "\n", "\n", "\n", "\n"};

std::string label(Console console) {
    return std::string("standard input ") + (console.stdinDevice ? "a device" : "a file") + ", output " +
           (console.stdoutDevice ? "a device" : "a file");
}

// A whole run on each of the four consoles, against the transcript of the
// line-end rules. A seventh line follows the six: a device hands over a
// line per read, so exactly the six are taken from it; a file is read
// ahead and taken whole.
TEST(RunSequence, CompleteRunsOnEveryConsole) {
    for (const Console console : testing::kEveryConsole) {
        for (const bool interrupted : {false, true}) {
            Rig rig(kSixLines, console, "7\n");
            // Every second read and write says EINTR, and writes take one byte.
            rig.io.interruptEvery = interrupted ? 2 : 0;
            rig.io.oneByteWrites = interrupted;
            ProgramState state;
            testing::FakeDisplay display;
            GraphicsSurface surface(display);
            const std::string name = label(console) + (interrupted ? ", interrupted calls" : "");
            EXPECT_FALSE(rig.run([&] { runSequence(state, rig.output, rig.console, surface); })) << name;
            EXPECT_EQ(rig.status, 0) << name;
            EXPECT_EQ(display.closes, 1) << name;  // the start-up mode came back before the stop
            EXPECT_EQ(rig.io.output, testing::modelTranscript(console)) << name;
            EXPECT_EQ(rig.io.error, "") << name;
            // The colours read are the picture's: frames in 1, points in 14.
            ASSERT_EQ(display.frames.size(), 30U) << name;
            EXPECT_TRUE(display.frames.back() == testing::modelPicture(1, 14)) << name;
            EXPECT_EQ(rig.io.consumed, rig.io.input.size() - (console.stdinDevice ? 2 : 0)) << name;
        }
    }
}

// Input that ends at each of the six reads, on each console: the end of
// input is fatal there, and everything before it was consumed.
TEST(RunSequence, InputThatEndsAtEachRead) {
    for (const Console console : testing::kEveryConsole) {
        for (int k = 0; k < 6; ++k) {
            Rig rig({kSixLines.begin(), kSixLines.begin() + k}, console);
            ProgramState state;
            testing::FakeDisplay display;
            GraphicsSurface surface(display);
            const std::string name = label(console) + ", ends at read " + std::to_string(k);
            EXPECT_FALSE(rig.run([&] { runSequence(state, rig.output, rig.console, surface); })) << name;
            EXPECT_EQ(rig.status, 1) << name;
            EXPECT_EQ(rig.io.error, report(6501, "READ", "end of input")) << name;
            EXPECT_EQ(rig.io.output, testing::modelTranscriptUntilRead(k, console)) << name;
            EXPECT_EQ(rig.io.consumed, rig.io.input.size()) << name;
            // Past the third pause the picture is drawn, and it stays: the restore does not run.
            const bool drawn = k == 5 || (k >= 2 && console.stdinDevice);
            EXPECT_EQ(display.frames.size(), drawn ? 30U : 0U) << name;
            EXPECT_EQ(display.closes, 0) << name;
        }
    }
}

TEST(RunSequence, AWindowLineEndsTheClosingWait) {
    Rig rig({}, true);
    rig.events.windowLines = 1;
    EXPECT_TRUE(rig.run([&] { rig.console.closingWait(); }));
}

}  // namespace
}  // namespace zcurve
