// The real binary with real files, pipes, devices and a pseudo-terminal.
//
// In this file, in order:
//   complete runs on every console;
//   the input's errors and the output's: a closed pipe, output that goes
//     nowhere, a failed write told while the run goes on;
//   a colour line in two pipe writes, the pause commands and where their
//     output lands;
//   the saved picture and animation against the model and the README's
//     bytes, and files that cannot be saved, or are saved though the
//     closing wait fails;
//   a window that cannot be had, and the options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "support/child.h"
#include "picture_model.h"
#include "png_reader.h"
#include "run_helpers.h"
#include "support/terminal.h"
#include "transcript.h"

namespace zcurve {
namespace {

// A complete run with standard input and standard output each a file or
// a terminal. A seventh line follows the six: a terminal hands over a line
// per read, so the program must leave exactly that one unread there.
TEST(EndToEnd, CompleteRunsOnEveryConsole) {
    const std::string typed = kSixLines + "left\n";
    for (const testing::Console console : testing::kEveryConsole) {
        const std::string name = std::string(console.stdinDevice ? "terminal" : "file") + " to " +
                                 (console.stdoutDevice ? "terminal" : "file");
        TempDir dir;
        testing::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.ready());
        const int in = ::open(dir.write("in", typed).c_str(), O_RDONLY);
        const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        testing::Launch launch;
        // Both files are opened whichever console is tried, and the terminal's slave side replaces
        // one or both of them here. Standard error stays a file throughout, so error text cannot
        // mix with what the terminal receives.
        launch.in = console.stdinDevice ? terminal.slave() : in;
        launch.out = console.stdoutDevice ? terminal.slave() : out;
        launch.err = err;
        testing::Child child(launch);
        ::close(in);
        ::close(out);
        ::close(err);
        if (console.stdinDevice) {
            ASSERT_TRUE(terminal.type(typed));
        }
        // The terminal is drained while the child runs: a pseudo-terminal buffers only a limited
        // amount, and a writer facing a full one blocks, so waiting for the exit first could hang.
        EXPECT_TRUE(terminal.receiveUntil([&] { return child.ended(); })) << name;
        // The wait above has already seen the child end, so a zero timeout is enough to collect
        // its status.
        EXPECT_EQ(child.waitForEnd(std::chrono::milliseconds(0)).status, 0) << name;
        if (console.stdinDevice) {
            // The leftover line is looked for before closeSlave below, while this process still
            // holds the slave side open.
            EXPECT_EQ(terminal.unread(), "left\n") << name;
        }
        // The order matters: a read on the master side sees the end only once no descriptor for
        // the slave side is open. With this one still open, collecting the rest could wait for
        // output that will not come.
        terminal.closeSlave();
        terminal.receiveRest();
        const std::string written = console.stdoutDevice ? terminal.received : readFile(dir.file("out"));
        EXPECT_EQ(written, testing::modelTranscript(console)) << name;
        EXPECT_EQ(readFile(dir.file("err")), "") << name;
    }
}

TEST(EndToEnd, InputErrors) {
    struct Case {
        const char* name;
        const char* redirect;
        const char* number;
        const char* message;
    };
    // The first two open properly and give an end of input at once, hence 6501. A closed
    // descriptor and a directory both make the read itself fail, hence 6500; "</" opens the root
    // directory, which can be opened but not read as a file. The last delivers a line, but "A" is
    // no integer, hence 6101.
    const Case cases[] = {
        {"empty file", "<empty", "6501", "end of input"},
        {"/dev/null", "</dev/null", "6501", "end of input"},
        {"closed", "<&-", "6500", "read from the console failed"},
        {"a directory", "</", "6500", "read from the console failed"},
        {"not an integer", "<bad", "6101", "integer expected"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("empty", "");
        dir.write("bad", "A\n");
        const Outcome run = shell(dir, std::string("\"$Z\" ") + c.redirect + " >out 2>err");
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, errorReport(c.number, "READ", c.message)) << c.name;
        // Nothing may have reached standard output by the time the first line is refused.
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST(EndToEnd, OutputErrors) {
    struct Case {
        const char* redirect;
        const char* number;
        const char* message;
    };
    const Case cases[] = {
        {">/dev/full", "6422", "output device full"},
        {"1</dev/null", "6421", "access to the output denied"},  // open for reading only
        {">&-", "6421", "access to the output denied"},          // closed
    };
    for (const Case& c : cases) {
        if (std::string(c.redirect) == ">&-" && std::getenv("ZCURVE_TEST_WRAPPER") != nullptr) {
            // The other cases have run; this one cannot.
            GTEST_SKIP() << "valgrind takes a closed descriptor 1 for its own: the closed output is not tried";
        }
        TempDir dir;
        dir.write("in", kSixLines);
        const Outcome run = shell(dir, std::string("\"$Z\" <in ") + c.redirect + " 2>err");
        EXPECT_EQ(run.status, 1) << c.redirect;
        EXPECT_EQ(run.err, errorReport(c.number, "WRITE", c.message)) << c.redirect;
    }
}

TEST(EndToEnd, AClosedPipeDoesNotStopTheRun) {
    TempDir dir;
    dir.write("in", kSixLines);
    // head reads a few bytes and goes; the run carries on to its end.
    const Outcome run = shell(dir, "( \"$Z\" --display none <in 2>err; echo $? >out ) | head -c 10 >/dev/null");
    // Here out holds the status echoed inside the parentheses, not the transcript, which goes down
    // the pipe. The status of the whole pipeline would be that of head. A run killed by SIGPIPE
    // would have left 141, that is 128 + 13.
    EXPECT_EQ(run.out, "0\n");
    EXPECT_EQ(run.err, "");
}

// Standard output that takes nothing, with no full device and no refusal:
// a pipe whose read end is closed before zcurve starts, and a terminal
// whose other side is gone (writes there fail with EIO). The pipe's reader
// has left on purpose; the terminal's loss is told, every byte of the run.
TEST(EndToEnd, OutputThatGoesNowhere) {
    const std::string transcript = testing::modelTranscript(false);
    struct Case {
        const char* name;
        bool terminal;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a closed pipe", false, 0, ""},
        {"a hung-up terminal", true, 1,
         "zcurve: " + std::to_string(transcript.size()) + " bytes of standard output were not written: "
         "Input/output error\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        int out = -1;
        if (c.terminal) {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(master, 0) << c.name;
            ASSERT_EQ(::grantpt(master), 0) << c.name;
            ASSERT_EQ(::unlockpt(master), 0) << c.name;
            out = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
            ::close(master);
        } else {
            int pipe[2];
            ASSERT_EQ(::pipe(pipe), 0) << c.name;
            ::close(pipe[0]);
            out = pipe[1];
        }
        ASSERT_GE(out, 0) << c.name;
        const int in = ::open(dir.write("in", kSixLines).c_str(), O_RDONLY);
        const int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        testing::Launch launch;
        launch.in = in;
        launch.out = out;
        launch.err = err;
        testing::Child child(launch);
        ::close(in);
        ::close(out);
        ::close(err);
        const testing::Ending& ending = child.waitForEnd();
        EXPECT_EQ(ending.signal, 0) << c.name;
        EXPECT_EQ(ending.status, c.status) << c.name;
        EXPECT_EQ(readFile(dir.file("err")), c.err) << c.name;
    }
}

// One write to standard output of a scripted run failing with EIO, by
// strace: its bytes alone are missing and told, and the run goes on to its
// end. With standard output a file the run makes 12 writes there: the RE
// report (20 records of 68 bytes, 19 CR LF between them); a pause's two,
// CR LF and its line; the IM report (20 times CR LF and a record); a
// pause; the extremes (CR LF and 56 bytes); a pause; and the stop's three:
// CR LF, its line, the end's CR LF. strace counts every write of the
// process, a sanitizer's own among them: a run traced first tells which
// of them go to standard output.
TEST(EndToEnd, AWriteThatFailsIsToldAndTheRunGoesOn) {
    if (std::getenv("ZCURVE_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "the wrapper writes on standard error";
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
    const std::string transcript = testing::modelTranscript(false);
    TempDir traced;
    traced.write("in", kSixLines);
    ASSERT_EQ(shell(traced, "strace -qq -o trace -e trace=write \"$Z\" --display none <in >out 2>err").status, 0);
    std::vector<int> outputCalls;  // the numbers, from 1, of the process's writes that go to standard output
    std::istringstream trace(readFile(traced.file("trace")));
    int call = 0;
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("write(", 0) != 0) continue;
        ++call;
        if (line.rfind("write(1, ", 0) == 0) outputCalls.push_back(call);
    }
    ASSERT_EQ(outputCalls.size(), 12U);

    const std::size_t pause = 2 + testing::kPause.size() + 2;
    struct Case {
        std::size_t write;  // which write to standard output fails, from 1
        std::size_t at;
        std::size_t size;
    };
    const Case cases[] = {
        {1, 0, 20 * 68 + 19 * 2},
        {4, 20 * 68 + 19 * 2 + pause, 20 * (2 + 68)},
        {12, transcript.size() - 2, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        const Outcome run = shell(dir, "strace -qq -o /dev/null -e trace=write -e inject=write:error=EIO:when=" +
                                           std::to_string(outputCalls[c.write - 1]) +
                                           " \"$Z\" --display none <in >out 2>err");
        EXPECT_EQ(run.status, 1) << c.write;
        EXPECT_TRUE(run.out == transcript.substr(0, c.at) + transcript.substr(c.at + c.size)) << c.write;
        EXPECT_EQ(run.err, "zcurve: " + std::to_string(c.size) + " bytes of standard output were not written: "
                           "Input/output error\n")
            << c.write;
    }
}

TEST(EndToEnd, AColourLineInTwoPipeWrites) {
    // "1", then "5" once the program has taken the "1" and waits for more:
    // one line, frame colour 15, as the picture shows.
    TempDir dir;
    // The array hides the function of the same name, so the call below needs its leading "::".
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    testing::Launch launch;
    // The parent keeps its own copy of the read end until both writes are done. pending asks about
    // it below, and while it is open the second write cannot raise SIGPIPE even if the child has
    // died.
    launch.in = pipe[0];
    launch.out = out;
    launch.arguments = {"--display", "none", "--save-picture", dir.file("pic.png")};
    testing::Child child(launch);
    ::close(out);
    ASSERT_EQ(::write(pipe[1], "1", 1), 1);
    // Both conditions are needed. An empty pipe alone does not show that the program has come back
    // for more, and a blocked program alone may not have taken the "1" yet. Only after both does
    // the "5" arrive in a separate read.
    EXPECT_TRUE(testing::waitFor([&] { return testing::pending(pipe[0]) == 0 && testing::blockedWaiting(child.pid()); }));
    // The "5" completes the line "15", "0" is the point colour, and four empty lines follow, which
    // makes six lines in all.
    const std::string rest = "5\n0\n\n\n\n\n";
    ASSERT_EQ(::write(pipe[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(pipe[1]);
    ::close(pipe[0]);
    EXPECT_EQ(child.waitForEnd().status, 0);
    EXPECT_EQ(readFile(dir.file("out")), testing::modelTranscript(false));
    testing::Image image;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), image));
    EXPECT_TRUE(image.rgb == testing::toRgb(testing::modelPicture(15, 0)));
}

TEST(EndToEnd, PauseCommandsRun) {
    TempDir dir;
    // The third of the six lines answers the first pause, and being non-empty it is run as a
    // command; the three empty ones after it just continue.
    dir.write("in", "1\n1\ntouch marker\n\n\n\n");
    // COMSPEC is removed so that a value in the tester's own environment cannot change which shell
    // runs the command.
    const Outcome run = shell(dir, "env -u COMSPEC \"$Z\" --display none <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    // The marker was named without a directory, so finding it here also shows that the command ran
    // in the program's working directory.
    EXPECT_EQ(::access(dir.file("marker").c_str(), F_OK), 0);

    // COMSPEC names a script that records its arguments, one a line.
    dir.write("comspec", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >>\"$(dirname \"$0\")/args\"\n");
    ::chmod(dir.file("comspec").c_str(), 0755);
    dir.write("in2", "1\n1\n  echo  hi \t \n\n\n\n");
    const Outcome scripted = shell(dir, "COMSPEC=\"$PWD/comspec\" \"$Z\" --display none <in2 >out 2>err");
    EXPECT_EQ(scripted.status, 0);
    // The command arrives as a single argument after /c. Its leading spaces and the double space
    // inside are kept, while the trailing space, tab and space are cut. The script appends to
    // args, so exactly two lines also show that it ran once and that the empty answers started
    // nothing.
    EXPECT_EQ(readFile(dir.file("args")), "[/c]\n[  echo  hi]\n");
}

TEST(EndToEnd, ACommandsOutputLandsBetweenThePauseAndTheNextReport) {
    TempDir dir;
    dir.write("in", "1\n1\necho FROM-CHILD\n\n\n\n");
    const Outcome run = shell(dir, "env -u COMSPEC \"$Z\" --display none <in >out 2>err");
    const std::string pause = testing::kPause + "\r\n";
    const std::size_t at = run.out.find(pause);
    ASSERT_NE(at, std::string::npos);
    // Thirteen characters are "FROM-CHILD\n", which is 11, and the program's own "\r\n", which is
    // 2. Program and command write to the same file, so this holds only if the program has flushed
    // the pause text before starting the command; text still buffered would land after the
    // command's output.
    EXPECT_EQ(run.out.substr(at + pause.size(), 13), "FROM-CHILD\n\r\n");
}

TEST(EndToEnd, SavedPicturesMatchTheModel) {
    // 16, -9 and 99 lie outside the sixteen palette entries 0 to 15, so these pairs also hold the
    // program to the model's treatment of such numbers.
    const std::pair<int, int> pairs[] = {{1, 14}, {0, 15}, {4, 2}, {16, -9}, {7, 99}};
    for (const auto& [frame, point] : pairs) {
        TempDir dir;
        // Two colours and four empty lines: the last of the five newlines after the point is the
        // sixth line's end.
        dir.write("in", std::to_string(frame) + "\n" + std::to_string(point) + "\n\n\n\n\n");
        const Outcome run = shell(dir, "\"$Z\" --display none --save-picture pic.png <in >out 2>err");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, testing::modelTranscript(false));
        testing::Image image;
        ASSERT_TRUE(testing::readPng(dir.file("pic.png"), image));
        EXPECT_TRUE(image.paletted);
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 480);
        EXPECT_TRUE(image.rgb == testing::toRgb(testing::modelPicture(frame, point)))
            << "colours " << frame << ", " << point;
    }
}

TEST(EndToEnd, TheAnimationBuildsUpToTheSavedPicture) {
    TempDir dir;
    dir.write("in", "1\n14\n\n\n\n\n");
    const Outcome run = shell(dir, "\"$Z\" --display none --save-picture pic.png --save-animation anim.gif <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");

    int error = 0;
    GifFileType* gif = DGifOpenFileName(dir.file("anim.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 640);
    EXPECT_EQ(gif->SHeight, 480);
    // Asserted, not just expected: frame 0 is read below without a further check, and index 29 is
    // taken as the last frame.
    ASSERT_EQ(gif->ImageCount, 30);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 16);
    for (int i = 0; i < 16; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        const testing::Colour expected = testing::colour255(i);
        EXPECT_EQ(c.Red, expected.red) << i;
        EXPECT_EQ(c.Green, expected.green) << i;
        EXPECT_EQ(c.Blue, expected.blue) << i;
    }
    // The looping extension comes before the first frame, so it is kept with it.
    bool loops = false;
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        // The length is compared first because an extension block is counted bytes without a
        // terminating zero, and memcmp must not read past a shorter one.
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
            loops = true;
        }
    }
    EXPECT_TRUE(loops) << "no looping extension";

    // Composite the frames, each over the ones before, checking the delays.
    std::vector<std::uint8_t> screen(640 * 480, 0);
    // screen holds palette indices, not colours. Since no frame is disposed of, copying each
    // frame's rectangle over the previous result gives what a viewer would show.
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        // This fails for a frame without a graphics control block, so passing it also shows that
        // the frame carries its own delay.
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        // Delays are in hundredths of a second: 29 frames of 20 ms, then the finished picture for
        // 3 s, or 3.58 s for one round.
        EXPECT_EQ(control.DelayTime, i == 29 ? 300 : 2) << i;
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                // A frame may cover only part of the screen, so Top and Left shift it into place:
                // with both at 2, its first pixel goes to 2 * 640 + 2 = 1282.
                screen[static_cast<std::size_t>((d.Top + y) * 640 + d.Left + x)] =
                    image.RasterBits[static_cast<std::size_t>(y * d.Width + x)];
            }
        }
        // This must be checked inside the loop, since later frames draw over screen.
        if (i == 0) {
            // The first frame: frame 1's corner and point only.
            std::vector<std::uint8_t> frame1(640 * 480, 0);
            // One pass draws both strokes in colour 1: column 202 from row 2 to 202, and row 202
            // from column 2 to 202. They share the pixel at (202, 202).
            for (std::size_t k = 2; k <= 202; ++k) frame1[k * 640 + 202] = frame1[202 * 640 + k] = 1;
            // The point, in colour 14, is the single pixel in column 2 of row 160.
            frame1[160 * 640 + 2] = 14;
            EXPECT_TRUE(screen == frame1) << "the first frame";
        }
    }
    DGifCloseFile(gif, &error);
    // Indices are compared with the model here and colours with the saved PNG below, so a mismatch
    // shows which of the two files is off.
    EXPECT_TRUE(screen == testing::modelPicture(1, 14));
    testing::Image picture;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), picture));
    EXPECT_TRUE(testing::toRgb(screen) == picture.rgb) << "the last frame differs from the saved picture";
}

// The README's picture and animation were saved by the amd64 build with
// colours 9 and 14. Every architecture's build saves those bytes: the same
// pixels, which libpng, zlib and giflib write the same way on each, whatever
// its long double.
TEST(EndToEnd, SavedFilesAreTheBytesTheReadmeShows) {
    TempDir dir;
    dir.write("in", "9\n14\n\n\n\n\n");
    const Outcome run = shell(dir, "\"$Z\" --display none --save-picture pic.png --save-animation anim.gif <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(readFile(dir.file("pic.png")) == readFile(ZCURVE_SOURCE_DIR "/docs/picture.png"));
    EXPECT_TRUE(readFile(dir.file("anim.gif")) == readFile(ZCURVE_SOURCE_DIR "/docs/animation.gif"));
}

// A file that cannot be saved is named with the reason; the run goes on to
// its stop and then ends with status 3.
TEST(EndToEnd, UnwritableFilesAreToldAndTheRunGoesOn) {
    struct Case {
        const char* options;
        const char* err;
    };
    // The directory nowhere is not created, so a file cannot be made in it. /dev/full is turned
    // down for not being a regular file, before the lack of space could matter. The last case
    // shows that a failed picture does not keep the animation from being tried, and that the
    // picture is reported first.
    const Case cases[] = {
        {"--save-picture nowhere/pic.png",
         "zcurve: cannot write the picture to nowhere/pic.png: cannot create a file in nowhere/: No such file or directory\n"},
        {"--save-animation nowhere/anim.gif",
         "zcurve: cannot write the animation to nowhere/anim.gif: cannot create a file in nowhere/: No such file or directory\n"},
        {"--save-picture /dev/full --save-animation nowhere/anim.gif",
         "zcurve: cannot write the picture to /dev/full: not a regular file\n"
         "zcurve: cannot write the animation to nowhere/anim.gif: cannot create a file in nowhere/: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        const Outcome run = shell(dir, std::string("\"$Z\" --display none ") + c.options + " <in >out 2>err");
        EXPECT_EQ(run.status, 3) << c.options;
        EXPECT_EQ(run.out, testing::modelTranscript(false)) << c.options;
        EXPECT_EQ(run.err, c.err) << c.options;
    }
}

TEST(EndToEnd, APictureIsSavedEvenWhenTheClosingWaitFails) {
    TempDir dir;
    // Five lines, one short of a full run: the two colours and three empty lines. The sixth read
    // meets the end of input, which gives 6501 and status 1.
    dir.write("in", "1\n14\n\n\n\n");
    const Outcome run = shell(dir, "\"$Z\" --display none --save-picture pic.png <in >out 2>err");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, errorReport("6501", "READ", "end of input"));
    testing::Image image;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), image));
    EXPECT_TRUE(image.rgb == testing::toRgb(testing::modelPicture(1, 14)));
}

TEST(EndToEnd, AWindowThatCannotBeHadIsToldAndThePictureIsDrawnInMemory) {
    TempDir dir;
    dir.write("in", kSixLines);
    // Without these two variables neither an X11 nor a Wayland display is named, even when the
    // tests run on a desktop.
    const Outcome run =
        shell(dir, "env -u DISPLAY -u WAYLAND_DISPLAY \"$Z\" --display window --save-picture pic.png <in >out 2>err");
    // A missing window is only told about and leaves the status at 0, unlike a file that cannot be
    // saved, which ends in 3.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. The
    // reason after the colon depends on the system and is left open.
    EXPECT_EQ(run.err.rfind("zcurve: no window could be opened: ", 0), 0U) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    testing::Image image;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), image));
    EXPECT_TRUE(image.rgb == testing::toRgb(testing::modelPicture(3, 14)));
}

TEST(EndToEnd, Options) {
    struct Case {
        const char* arguments;
        int status;
        const char* outStart;  // the start of standard output
        const char* problem;   // the first line on standard error; nullptr: nothing there
    };
    const Case cases[] = {
        {"--version", 0, "zcurve 1.", nullptr},
        {"-V", 0, "zcurve 1.", nullptr},
        {"--help", 0, "usage: zcurve", nullptr},
        {"-h", 0, "usage: zcurve", nullptr},
        {"--bogus", 2, "", "zcurve: unknown option: --bogus\n"},
        {"--display", 2, "", "zcurve: --display needs a value\n"},
        {"--display=sometimes", 2, "", "zcurve: --display takes auto, window, terminal, canvas or none, not: sometimes\n"},
        {"--save-picture", 2, "", "zcurve: --save-picture needs a file\n"},
        {"--save-picture=", 2, "", "zcurve: --save-picture needs a file\n"},
        {"--save-picture same --save-animation same", 2, "",
         "zcurve: --save-picture and --save-animation name the same file: same\n"},
        {"extra", 2, "", "zcurve: unexpected operand: extra\n"},
    };
    const std::string pointer = "Try 'zcurve --help'.\n";
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        // Nothing is read before the options are taken: the input stays whole.
        const Outcome run =
            shell(dir, std::string("(\"$Z\" ") + c.arguments + " >out 2>err; status=$?; cat >left; exit $status) <in");
        EXPECT_EQ(run.status, c.status) << c.arguments;
        // The parentheses share one open file and so one read position, and cat copies whatever
        // the program has not consumed. Had it read even one line, left would be shorter. The
        // status is saved first because cat would replace it.
        EXPECT_EQ(readFile(dir.file("left")), kSixLines) << c.arguments;
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0U) << c.arguments << ": " << run.out;
        if (c.problem == nullptr) {
            EXPECT_EQ(run.err, "") << c.arguments;
        } else {
            // The problem, the usage line, and where to find more.
            EXPECT_EQ(run.err.rfind(std::string(c.problem) + "usage: zcurve ", 0), 0U) << c.arguments << ": " << run.err;
            // The size is checked first because the subtraction is unsigned: with a shorter text
            // it would wrap round, and substr would throw.
            EXPECT_TRUE(run.err.size() > pointer.size() && run.err.substr(run.err.size() - pointer.size()) == pointer)
                << c.arguments << ": " << run.err;
            // Three newlines, together with the matching start and end, rule out further lines in
            // between.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << c.arguments << ": " << run.err;
        }
    }
}

}  // namespace
}  // namespace zcurve
