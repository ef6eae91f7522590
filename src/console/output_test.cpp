#include "console/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "console_rig.h"
#include "sampling/sampling.h"

namespace zcurve {
namespace {

class ReportTest : public ::testing::Test {
protected:
    // Declared before the console, which keeps a reference to it: members are constructed in this
    // order and destroyed in the reverse one.
    testing::FakeIo io;
    ConsoleOutput console{io};
};

TEST_F(ReportTest, FirstRecordsOfTheThreeReports) {
    const double re[] = {-9.217839017057024, -2.863069439974099, -1.5322743040570002,
                         -0.34874278261168545, 0.7534047885677855};
    // Five values fill one record exactly: 8 label characters are left once the carriage control
    // is dropped, and 5 fields of 12 follow, 68 in all.
    console.writeReport(re, 5);
    EXPECT_EQ(io.output, "EXTREME -9.217839017-2.863069440-1.532274304 -.348742783  .753404789");
    EXPECT_EQ(io.output.size(), 68U);
    EXPECT_TRUE(console.lineOpen());

    // This empties only the captured bytes. The console still holds its line open, so the next
    // report has to begin with CR LF.
    io.output.clear();
    const double im[] = {3.147383524941207, 4.150028142685379, 4.657930196763621, 4.8655743593571215,
                         4.8116043228051};
    console.writeReport(im, 5);
    EXPECT_EQ(io.output, "\r\nEXTREME  3.147383525 4.150028143 4.657930197 4.865574359 4.811604323");

    io.output.clear();
    // Four values leave the record short, with no padding: 8 + 4 * 12 = 56 bytes after the line
    // advance.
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
    // Thirteen characters, cut to the field width of 12 on the next line.
    const std::string zero = "   .000000000";
    const std::string z = zero.substr(1);
    // Counts 5 and 10 are the edges: a full record is written only when a further value arrives,
    // so no record holding the label alone may follow. Count 6 puts its last value in a second
    // record.
    const Case cases[] = {
        {1, "EXTREME " + z},
        {5, "EXTREME " + z + z + z + z + z},
        {6, "EXTREME " + z + z + z + z + z + "\r\nEXTREME " + z},
        {10, "EXTREME " + z + z + z + z + z + "\r\nEXTREME " + z + z + z + z + z},
    };
    for (const Case& c : cases) {
        // Each count gets a new console, since a line left open by the case before would put CR LF
        // in front of the first record.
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
    // Records 11 to 20 hold the values from index 50 on, which are expected to print as zero.
    for (int record = 11; record <= 20; ++record) {
        expectedTail += "\r\nEXTREME ";
        for (int f = 0; f < 5; ++f) expectedTail += "  .000000000";
    }
    ASSERT_GE(io.output.size(), expectedTail.size());
    EXPECT_EQ(io.output.substr(io.output.size() - expectedTail.size()), expectedTail);
    EXPECT_EQ(io.output.substr(0, 68), "EXTREME -9.217839017-2.863069440-1.532274304 -.348742783  .753404789");
}

// Standard output whose write calls go as a case scripts them: each call
// takes the next step, and once the steps run out, the last one again.
struct Step {
    int error;                                  // the call fails with this errno, when nonzero
    // The default, -1 converted to an unsigned type, is the largest size there is, so the step
    // stores whatever it is given.
    std::size_t stores = static_cast<std::size_t>(-1);  // else it stores at most this many bytes
};

class ScriptedIo : public testing::FakeIo {
public:
    explicit ScriptedIo(std::vector<Step> steps) : steps_(std::move(steps)) {}

    platform::IoResult write(int fd, const void* data, std::size_t size) override {
        // Only standard output follows the script. Standard error stays with the fake, so a report
        // can be read back while output is failing.
        if (fd != 1) return FakeIo::write(fd, data, size);
        // The index stops at the last step: with two steps, calls 0, 1, 2 and 3 take steps 0, 1, 1
        // and 1. The list must not be empty, or size() - 1 would wrap around.
        const Step step = steps_[std::min(call_++, steps_.size() - 1)];
        if (step.error != 0) return {0, step.error};
        const std::size_t count = std::min(size, step.stores);
        output.append(static_cast<const char*>(data), count);
        // A step that stores 0 bytes returns neither a count nor an error, which the console
        // records as a write that stored nothing.
        return {static_cast<ssize_t>(count), 0};
    }

private:
    std::vector<Step> steps_;
    std::size_t call_ = 0;
};

// A report of two records, one write of 68 + 2 + 68 = 138 bytes, then the
// stop of a console that is not shared: CR LF, the message of 28 bytes and
// the end's CR LF, three writes of 32 bytes in all.
TEST(OutputErrors, WhatEachFailureCostsAndHowTheRunEnds) {
    std::string record = "EXTREME ";
    for (int field = 0; field < 5; ++field) record += "  .000000000";
    const std::string reportBytes = record + "\r\n" + record;
    // The message ends its own line, yet another CR LF follows: ending the open line leaves the
    // flag set, so the program's end writes the line end again.
    const std::string stopBytes = "\r\nStop - Program terminated.\r\n\r\n";
    const std::string all = reportBytes + stopBytes;
    const std::string full = testing::report(6422, "WRITE", "output device full");
    const std::string refused = testing::report(6421, "WRITE", "access to the output denied");
    // Covers the plural wording only; the case that loses one byte spells out its own line.
    auto lost = [](const char* count, const char* why) {
        return std::string("zcurve: ") + count + " bytes of standard output were not written: " + why +
               std::string(platform::kOwnLineEnd);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int status;
        std::string output;
        std::string error;
        int stopStatus = 0;       // set before the stop
        bool endOfInput = false;  // a fatal read error instead of the stop
    };
    // With 100 bytes stored and EIO from then on, the report loses 38 and the stop's writes 2 + 28
    // + 2, so 70 are told. In the case where EIO is followed by a full device, 138 are lost first,
    // then the stop's CR LF brings the fatal report and the end's CR LF fails too: 138 + 2 + 2 =
    // 142. ENOSPC alone tells no count, because only errors outside the fatal and closed-pipe
    // cases are remembered for the final line.
    const Case cases[] = {
        {"every write stored", {{0}}, 0, all, ""},
        {"interrupted and would-block writes are continued", {{EINTR}, {EAGAIN}, {EINTR}, {0}}, 0, all, ""},
        {"one-byte writes are continued", {{0, 1}}, 0, all, ""},
        {"EIO from byte 100 on", {{0, 100}, {EIO}}, 1, all.substr(0, 100), lost("70", std::strerror(EIO))},
        {"ENXIO from byte 100 on", {{0, 100}, {ENXIO}}, 1, all.substr(0, 100), lost("70", std::strerror(ENXIO))},
        {"EIO once: that write alone is lost", {{EIO}, {0}}, 1, stopBytes, lost("138", std::strerror(EIO))},
        {"EIO once after a short write: its rest alone is lost", {{0, 100}, {EIO}, {0}}, 1,
         reportBytes.substr(0, 100) + stopBytes, lost("38", std::strerror(EIO))},
        {"one byte lost", {{0, 137}, {EIO}, {0}}, 1, reportBytes.substr(0, 137) + stopBytes,
         std::string("zcurve: 1 byte of standard output was not written: ") + std::strerror(EIO) +
             std::string(platform::kOwnLineEnd)},
        {"a write that stores nothing", {{0, 0}}, 1, "", lost("170", "a write stored nothing")},
        {"a closed pipe", {{0, 100}, {EPIPE}}, 0, all.substr(0, 100), ""},
        {"EIO, then a closed pipe: every byte counts", {{EIO}, {EPIPE}}, 1, "", lost("170", std::strerror(EIO))},
        {"EIO after a file was not saved", {{EIO}, {0}}, 1, stopBytes, lost("138", std::strerror(EIO)), 3},
        {"a closed pipe after a file was not saved", {{EPIPE}}, 3, "", "", 3},
        {"EIO, then the input ends", {{EIO}, {0}}, 1, "\r\n",
         testing::report(6501, "READ", "end of input") + lost("138", std::strerror(EIO)), 0, true},
        // The stop's CR LF and the end's fail; the message is never written.
        {"EIO, then the device is full", {{EIO}, {ENOSPC}}, 1, "", full + lost("142", std::strerror(EIO))},
        {"ENOSPC", {{0, 100}, {ENOSPC}}, 1, all.substr(0, 100), full},
        {"EDQUOT", {{0, 100}, {EDQUOT}}, 1, all.substr(0, 100), full},
        {"EFBIG", {{0, 100}, {EFBIG}}, 1, all.substr(0, 100), full},
        {"EACCES", {{0, 100}, {EACCES}}, 1, all.substr(0, 100), refused},
        {"EPERM", {{0, 100}, {EPERM}}, 1, all.substr(0, 100), refused},
        {"EBADF", {{0, 100}, {EBADF}}, 1, all.substr(0, 100), refused},
    };
    for (const Case& c : cases) {
        ScriptedIo io(c.steps);
        ConsoleOutput out(io);
        const double values[10] = {};
        // No case expects -1, so a run that never reached its end would show up as a wrong status.
        int status = -1;
        try {
            // The fatal errors can end the run in this very call: in the ENOSPC case the exception
            // leaves from here and the stop is never begun.
            out.writeReport(values, 10);
            out.setStopStatus(c.stopStatus);
            // This call does not return, so the stop below is reached only by the other cases.
            if (c.endOfInput) out.ioErrorReport(errorEndOfInput, Statement::read);
            out.stopProgram();
        } catch (const testing::ProcessEnded& end) {
            status = end.status;
        }
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(io.output, c.output) << c.name;
        EXPECT_EQ(io.error, c.error) << c.name;
    }
}

using testing::Rig;
using testing::report;

TEST(Dialogue, StopAfterAFailedLineEndStillFails) {
    Rig rig({}, false);
    const double one = 1.0;
    rig.output.writeReport(&one, 1);
    // Set after the record is out, so that the first write to fail is the CR LF with which the
    // stop ends the open line. The end then finds the report already begun and finishes with
    // status 1 instead of reporting twice.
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
    // The fatal report goes to standard error, so standard output gains only the CR LF that ends
    // the open line. Its status is 1 even where 3 was set, as only the stop reads the chosen
    // status.
    const Case cases[] = {
        {"stop", -1, false, 0, record + "\r\nStop - Program terminated.\r\n\r\n"},
        {"stop after a file was not saved", 3, false, 3, record + "\r\nStop - Program terminated.\r\n\r\n"},
        {"fatal error", -1, true, 1, record + "\r\n"},
        {"fatal error after a file was not saved", 3, true, 1, record + "\r\n"},
    };
    for (const Case& c : cases) {
        Rig rig({}, false);
        rig.output.writeReport(&one, 1);
        // Skipped for -1, so that the first case checks the status a console starts with.
        if (c.stopStatus >= 0) rig.output.setStopStatus(c.stopStatus);
        EXPECT_FALSE(rig.run([&] {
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
