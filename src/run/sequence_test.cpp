#include "run/sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "console_rig.h"
#include "fake_display.h"
#include "transcript.h"

namespace zcurve {
namespace {

using testing::Rig;
using testing::report;

// A whole run on the fake console, against the transcript of the rules.
TEST(Dialogue, CompleteRunsSharedAndNotShared) {
    for (bool device : {false, true}) {
        Rig rig({"1\n", "14\n", "\n", "\n", "\n", "\n"}, device);
        ProgramState state;
        testing::FakeDisplay display;
        GraphicsSurface surface(display);
        EXPECT_FALSE(rig.run([&] { runSequence(state, rig.output, rig.console, surface); }));
        EXPECT_EQ(rig.status, 0);
        EXPECT_EQ(display.closes, 1);  // the start-up mode came back before the stop
        EXPECT_EQ(rig.io.output, testing::modelTranscript(device)) << "device " << device;
        EXPECT_EQ(rig.io.error, "");
        EXPECT_EQ(state.ICOLF, 1);
        EXPECT_EQ(state.ICOLP, 14);
    }
}

TEST(Dialogue, InterruptedCallsAndOneByteWritesChangeNothing) {
    for (bool device : {false, true}) {
        Rig rig({"1\n", "14\n", "\n", "\n", "\n", "\n"}, device);
        rig.io.interruptEvery = 2;  // every second read and write says EINTR
        rig.io.oneByteWrites = true;
        ProgramState state;
        testing::FakeDisplay display;
        GraphicsSurface surface(display);
        EXPECT_FALSE(rig.run([&] { runSequence(state, rig.output, rig.console, surface); }));
        EXPECT_EQ(rig.status, 0);
        EXPECT_EQ(rig.io.output, testing::modelTranscript(device)) << "device " << device;
    }
}

TEST(Dialogue, FiveLinesEndInTheClosingWait) {
    Rig rig({"1\n", "14\n", "\n", "\n", "\n"}, false);
    ProgramState state;
    testing::FakeDisplay display;
    GraphicsSurface surface(display);
    EXPECT_FALSE(rig.run([&] { runSequence(state, rig.output, rig.console, surface); }));
    EXPECT_EQ(rig.status, 1);
    EXPECT_EQ(display.frames.size(), 30U);
    EXPECT_EQ(display.closes, 0);  // the picture stays: the restore does not run
    EXPECT_EQ(rig.io.error, report(6501, "READ", "end of input"));
    // Everything up to the third pause, then the line end of the program's end.
    const std::string full = testing::modelTranscript(false);
    const std::string stop = "\r\n" + testing::kStop + "\r\n\r\n";
    EXPECT_EQ(rig.io.output, full.substr(0, full.size() - stop.size()) + "\r\n");
}

TEST(Dialogue, AWindowLineEndsTheClosingWait) {
    Rig rig({}, true);
    rig.io.windowLines = 1;
    EXPECT_TRUE(rig.run([&] { rig.console.closingWait(); }));
}

}  // namespace
}  // namespace zcurve
