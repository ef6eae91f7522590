/*
 * Checks the bytes the console writer puts out for its EXTREME reports, how it treats output
 * errors and how a run ends. A fake keeps the written text and the error text in separate strings
 * and can fail at a chosen byte. The report tests call the writer directly; the dialogue tests go
 * through a rig that catches the end of the program and keeps its status. An open line carries
 * over between calls, so what a call writes first depends on the one before.
 */
#include "console/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "fake_platform.h"
#include "console_rig.h"
#include "sampling/sampling.h"

namespace zcurve {
namespace {

class ReportTest : public ::testing::Test {
protected:
    // Declared before console, which is constructed with it: members are built in this order.
    testing::FakeIo io;
    ConsoleOutput console{io};
};

TEST_F(ReportTest, FirstRecordsOfTheThreeReports) {
    const double re[] = {-9.217839017057024, -2.863069439974099, -1.5322743040570002,
                         -0.34874278261168545, 0.7534047885677855};
    // Five values fill one record: a label of 8 bytes and five fields of 12, so 68. A value below
    // 1 in size has no zero before the point: -0.34874 comes out as a space and -.348742783.
    console.writeReport(re, 5);
    EXPECT_EQ(io.output, "EXTREME -9.217839017-2.863069440-1.532274304 -.348742783  .753404789");
    EXPECT_EQ(io.output.size(), 68U);
    EXPECT_TRUE(console.lineOpen());

    io.output.clear();
    const double im[] = {3.147383524941207, 4.150028142685379, 4.657930196763621, 4.8655743593571215,
                         4.8116043228051};
    // The first report left its line open, so this one has to begin with a line advance.
    console.writeReport(im, 5);
    EXPECT_EQ(io.output, "\r\nEXTREME  3.147383525 4.150028143 4.657930197 4.865574359 4.811604323");

    io.output.clear();
    const double extremes[] = {-9.217839017057024, -3.24933956225605, 4.443054217072774, 4.8655743593571215};
    console.writeReport(extremes, 4);
    EXPECT_EQ(io.output, "\r\nEXTREME -9.217839017-3.249339562 4.443054217 4.865574359");
    EXPECT_EQ(io.output.size(), 2U + 56U);
}

TEST_F(ReportTest, RecordCountsAndNoLoneLabel) {
    struct Case {
        int count;
        std::string expected;
    };
    const std::string zero = "   .000000000";
    const std::string z = zero.substr(1);
    // Counts around the record length: 6 opens a second record for one value, while 5 and 10 end
    // on a full record with no label alone after it.
    const Case cases[] = {
        {1, "EXTREME " + z},
        {5, "EXTREME " + z + z + z + z + z},
        {6, "EXTREME " + z + z + z + z + z + "\r\nEXTREME " + z},
        {10, "EXTREME " + z + z + z + z + z + "\r\nEXTREME " + z + z + z + z + z},
    };
    for (const Case& c : cases) {
        // A new writer for each count, since a line left open by the case before would put a line
        // advance in front.
        testing::FakeIo freshIo;
        ConsoleOutput fresh(freshIo);
        const double values[10] = {};
        fresh.writeReport(values, c.count);
        EXPECT_EQ(freshIo.output, c.expected) << c.count;
    }
}

TEST_F(ReportTest, ArrayReportsOfASampledCurve) {
    ProgramState state;
    sampleCurve(state);
    console.writeReport(state.RE.data(), state.RE.size());
    // 20 records of 68 bytes, 19 line advances between them, none after.
    EXPECT_EQ(io.output.size(), 20U * 68U + 19U * 2U);
    std::string expectedTail;
    // The values from the 51st on are expected as zeros, so records 11 to 20 are alike: 10 × 70
    // bytes with their line advances.
    for (int record = 11; record <= 20; ++record) {
        expectedTail += "\r\nEXTREME ";
        for (int f = 0; f < 5; ++f) expectedTail += "  .000000000";
    }
    // Ends the test on short output: the unsigned subtraction below would wrap and substr would
    // throw.
    ASSERT_GE(io.output.size(), expectedTail.size());
    EXPECT_EQ(io.output.substr(io.output.size() - expectedTail.size()), expectedTail);
    EXPECT_EQ(io.output.substr(0, 68), "EXTREME -9.217839017-2.863069440-1.532274304 -.348742783  .753404789");
}

TEST_F(ReportTest, OutputErrorsByKind) {
    struct Case {
        int error;
        // -1 stands for a report that returned without ending the program.
        int status;
        const char* report;  // empty: the failure is ignored and the report goes on
    };
    const Case cases[] = {
        {ENOSPC, 1, "\r\nrun-time error F6422: WRITE(CON)\r\n- output device full\r\n"},
        {EDQUOT, 1, "\r\nrun-time error F6422: WRITE(CON)\r\n- output device full\r\n"},
        {EFBIG, 1, "\r\nrun-time error F6422: WRITE(CON)\r\n- output device full\r\n"},
        {EACCES, 1, "\r\nrun-time error F6421: WRITE(CON)\r\n- access to the output denied\r\n"},
        {EPERM, 1, "\r\nrun-time error F6421: WRITE(CON)\r\n- access to the output denied\r\n"},
        {EBADF, 1, "\r\nrun-time error F6421: WRITE(CON)\r\n- access to the output denied\r\n"},
        {EPIPE, -1, ""},
        {EIO, -1, ""},
    };
    for (const Case& c : cases) {
        testing::FakeIo failing;
        // The first record and the line advance take 70 bytes, so the failure comes 30 bytes into
        // the second.
        failing.failAt = 100;  // within the second record
        failing.failErrno = c.error;
        ConsoleOutput out(failing);
        const double values[10] = {};
        int status = -1;
        try {
            out.writeReport(values, 10);
        } catch (const testing::ProcessEnded& end) {
            status = end.status;
        }
        EXPECT_EQ(status, c.status) << c.error;
        EXPECT_EQ(failing.error, c.report) << c.error;
        EXPECT_EQ(failing.output.size(), 100U) << c.error;
    }
}

TEST_F(ReportTest, InterruptedAndShortWritesAreContinued) {
    // Both disturbances at once: a byte lost or sent twice on resuming would show in the text
    // compared below.
    io.interruptEvery = 3;
    io.oneByteWrites = true;
    const double values[] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    console.writeReport(values, 6);
    EXPECT_EQ(io.output, "EXTREME  1.000000000 2.000000000 3.000000000 4.000000000 5.000000000"
                         "\r\nEXTREME  6.000000000");
}

using testing::Rig;
using testing::report;

TEST(Dialogue, StopAfterAFailedLineEndStillFails) {
    Rig rig({}, false);
    const double one = 1.0;
    rig.output.writeReport(&one, 1);
    // The report has put out 20 bytes and left its line open, so the line advance that the stop
    // writes first is what fails.
    rig.io.failAt = rig.io.output.size();
    rig.io.failErrno = ENOSPC;
    EXPECT_FALSE(rig.run([&] { rig.output.stopProgram(); }));
    EXPECT_EQ(rig.status, 1);
    EXPECT_EQ(rig.io.error, report(6422, "WRITE", "output device full"));
}

// A fatal end discards what was typed ahead for the reads that will not
// come; the stop leaves it, as the run has taken its six lines. A stop
// status chosen by the run changes the stop's status alone.
TEST(Dialogue, TheProgramsEndsAndTheirStatuses) {
    const double one = 1.0;
    const std::string record = "EXTREME  1.000000000";
    struct Case {
        const char* name;
        int stopStatus;  // -1: none set
        bool fatal;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"stop", -1, false, 0, record + "\r\nStop - Program terminated.\r\n\r\n"},
        {"stop after a file was not saved", 3, false, 3, record + "\r\nStop - Program terminated.\r\n\r\n"},
        {"fatal error", -1, true, 1, record + "\r\n"},
        {"fatal error after a file was not saved", 3, true, 1, record + "\r\n"},
    };
    for (const Case& c : cases) {
        Rig rig({}, false);
        rig.output.writeReport(&one, 1);
        if (c.stopStatus >= 0) rig.output.setStopStatus(c.stopStatus);
        EXPECT_FALSE(rig.run([&] {
            // In the fatal cases this call has to end the run itself: if it returned, the stop
            // below would add its text, which the expected output lacks.
            if (c.fatal) rig.output.ioErrorReport(6501, Statement::read);
            rig.output.stopProgram();
        }));
        EXPECT_EQ(rig.status, c.status) << c.name;
        EXPECT_EQ(rig.io.output, c.output) << c.name;
        EXPECT_EQ(rig.io.discardedAt.size(), c.fatal ? 1U : 0U) << c.name;
    }
}

}  // namespace
}  // namespace zcurve
