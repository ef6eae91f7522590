// The real binary with real files, pipes, devices and a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "picture_model.h"
#include "png_reader.h"
#include "run_helpers.h"
#include "transcript.h"

namespace zcurve {
namespace {

TEST(EndToEnd, CompleteRunFromAFile) {
    TempDir dir;
    dir.write("in", kSixLines);
    const Outcome run = shell(dir, "\"$Z\" <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));
    EXPECT_EQ(run.err, "");
}

TEST(EndToEnd, FiveLinesEndInTheClosingWait) {
    TempDir dir;
    dir.write("in", "3\n14\n\n\n\n");
    const Outcome run = shell(dir, "\"$Z\" <in >out 2>err");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, errorReport("6501", "READ", "end of input"));
    const std::string full = testing::modelTranscript(false);
    const std::string stop = "\r\n" + testing::kStop + "\r\n\r\n";
    EXPECT_EQ(run.out, full.substr(0, full.size() - stop.size()) + "\r\n");
}

TEST(EndToEnd, InputErrors) {
    struct Case {
        const char* name;
        const char* redirect;
        const char* number;
        const char* message;
    };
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
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST(EndToEnd, OutputErrors) {
    TempDir dir;
    dir.write("in", kSixLines);
    const Outcome full = shell(dir, "\"$Z\" <in >/dev/full 2>err; echo $? >out");
    EXPECT_EQ(full.out, "1\n");
    EXPECT_EQ(full.err, errorReport("6422", "WRITE", "output device full"));

    const Outcome readOnly = shell(dir, "\"$Z\" <in 1</dev/null 2>err; echo $? >out");
    EXPECT_EQ(readOnly.out, "1\n");
    EXPECT_EQ(readOnly.err, errorReport("6421", "WRITE", "access to the output denied"));
}

TEST(EndToEnd, AClosedStandardOutputRefusesTheWrite) {
    TempDir dir;
    dir.write("in", kSixLines);
    const Outcome closed = shell(dir, "\"$Z\" <in >&- 2>err; echo $? >out");
    EXPECT_EQ(closed.out, "1\n");
    EXPECT_EQ(closed.err, errorReport("6421", "WRITE", "access to the output denied"));
}

TEST(EndToEnd, AClosedPipeDoesNotStopTheRun) {
    TempDir dir;
    dir.write("in", kSixLines);
    // head reads a few bytes and goes; the run carries on to its end.
    const Outcome run = shell(dir, "( \"$Z\" <in 2>err; echo $? >out ) | head -c 10 >/dev/null");
    EXPECT_EQ(run.out, "0\n");
    EXPECT_EQ(run.err, "");
}

TEST(EndToEnd, AColourLineInTwoPipeWrites) {
    TempDir dir;
    // "1", a pause, then "5": one line, frame colour 15, as the picture shows.
    const Outcome run = shell(
        dir, "(printf 1; sleep 0.3; printf '5\\n0\\n\\n\\n\\n\\n') | \"$Z\" --display none --save-picture pic.png >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));
    testing::Image image;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), image));
    EXPECT_TRUE(image.rgb == testing::toRgb(testing::modelPicture(15, 0)));
}

TEST(EndToEnd, PauseCommandsRun) {
    TempDir dir;
    dir.write("in", "1\n1\ntouch marker\n\n\n\n");
    const Outcome run = shell(dir, "env -u COMSPEC \"$Z\" <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(::access(dir.file("marker").c_str(), F_OK), 0);

    // COMSPEC names a script that records its arguments, one a line.
    dir.write("comspec", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >>\"$(dirname \"$0\")/args\"\n");
    ::chmod(dir.file("comspec").c_str(), 0755);
    dir.write("in2", "1\n1\n  echo  hi \t \n\n\n\n");
    const Outcome scripted = shell(dir, "COMSPEC=\"$PWD/comspec\" \"$Z\" <in2 >out 2>err");
    EXPECT_EQ(scripted.status, 0);
    EXPECT_EQ(readFile(dir.file("args")), "[/c]\n[  echo  hi]\n");
}

TEST(EndToEnd, ACommandsOutputLandsBetweenThePauseAndTheNextReport) {
    TempDir dir;
    dir.write("in", "1\n1\necho FROM-CHILD\n\n\n\n");
    const Outcome run = shell(dir, "env -u COMSPEC \"$Z\" <in >out 2>err");
    const std::string pause = testing::kPause + "\r\n";
    const std::size_t at = run.out.find(pause);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(run.out.substr(at + pause.size(), 13), "FROM-CHILD\n\r\n");
}

TEST(EndToEnd, SavedPicturesMatchTheModel) {
    const std::pair<int, int> pairs[] = {{1, 14}, {0, 15}, {4, 2}, {16, -9}, {7, 99}};
    for (const auto& [frame, point] : pairs) {
        TempDir dir;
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
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
            loops = true;
        }
    }
    EXPECT_TRUE(loops) << "no looping extension";

    // Composite the frames, each over the ones before, checking the delays.
    std::vector<std::uint8_t> screen(640 * 480, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, i == 29 ? 300 : 2) << i;
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                screen[static_cast<std::size_t>((d.Top + y) * 640 + d.Left + x)] =
                    image.RasterBits[static_cast<std::size_t>(y * d.Width + x)];
            }
        }
        if (i == 0) {
            // The first frame: frame 1's corner and point only.
            std::vector<std::uint8_t> frame1(640 * 480, 0);
            for (std::size_t k = 2; k <= 202; ++k) frame1[k * 640 + 202] = frame1[202 * 640 + k] = 1;
            frame1[160 * 640 + 2] = 14;
            EXPECT_TRUE(screen == frame1) << "the first frame";
        }
    }
    DGifCloseFile(gif, &error);
    EXPECT_TRUE(screen == testing::modelPicture(1, 14));
    testing::Image picture;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), picture));
    EXPECT_TRUE(testing::toRgb(screen) == picture.rgb) << "the last frame differs from the saved picture";
}

TEST(EndToEnd, UnwritableAnimationsAreToldAndTheRunGoesOn) {
    TempDir dir;
    dir.write("in", kSixLines);
    const Outcome run = shell(dir, "\"$Z\" --display none --save-animation nowhere/anim.gif <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));
    EXPECT_EQ(run.err, "zcurve: cannot write the animation to nowhere/anim.gif: No such file or directory\n");
    const Outcome full = shell(dir, "\"$Z\" --display none --save-animation /dev/full --save-picture /dev/full <in >out 2>err");
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 2) << full.err;
    EXPECT_EQ(full.err.rfind("zcurve: cannot write the picture to /dev/full: No space left on device\n", 0), 0U) << full.err;
}

TEST(EndToEnd, APictureIsSavedEvenWhenTheClosingWaitFails) {
    TempDir dir;
    dir.write("in", "1\n14\n\n\n\n");
    const Outcome run = shell(dir, "\"$Z\" --display none --save-picture pic.png <in >out 2>err");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, errorReport("6501", "READ", "end of input"));
    testing::Image image;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), image));
    EXPECT_TRUE(image.rgb == testing::toRgb(testing::modelPicture(1, 14)));
}

TEST(EndToEnd, AnUnwritablePictureIsToldAndTheRunGoesOn) {
    TempDir dir;
    dir.write("in", kSixLines);
    const Outcome run = shell(dir, "\"$Z\" --display none --save-picture nowhere/pic.png <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));
    EXPECT_EQ(run.err, "zcurve: cannot write the picture to nowhere/pic.png: No such file or directory\n");
}

TEST(EndToEnd, AWindowThatCannotOpenIsToldAndDrawsNothing) {
    TempDir dir;
    dir.write("in", kSixLines);
    const Outcome run = shell(dir,
                              "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=nosuchdriver \"$Z\" --display window "
                              "--save-picture pic.png <in >out 2>err");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::modelTranscript(false));
    EXPECT_EQ(run.err.rfind("zcurve: no window could be opened: ", 0), 0U) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    testing::Image image;
    ASSERT_TRUE(testing::readPng(dir.file("pic.png"), image));
    EXPECT_TRUE(image.rgb == testing::toRgb(std::vector<std::uint8_t>(640 * 480, 0)));
}

TEST(EndToEnd, Options) {
    struct Case {
        const char* arguments;
        int status;
        const char* outStart;  // the start of standard output
        const char* errStart;  // the start of standard error
    };
    const Case cases[] = {
        {"--version", 0, "zcurve 1.", ""},
        {"--help", 0, "usage: zcurve", ""},
        {"--bogus", 2, "", "zcurve: unknown option: --bogus\nusage: zcurve"},
        {"--display", 2, "", "zcurve: --display needs a value\n"},
        {"--display=sometimes", 2, "", "zcurve: --display takes auto, window or none, not: sometimes\n"},
        {"--save-picture", 2, "", "zcurve: --save-picture needs a file\n"},
        {"extra", 2, "", "zcurve: unknown option: extra\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in", kSixLines);
        // A bad option is refused before anything is read: the input stays whole.
        const Outcome run = shell(dir, std::string("(\"$Z\" ") + c.arguments + " >out 2>err; cat >left) <in");
        EXPECT_EQ(run.status, 0) << c.arguments;
        EXPECT_EQ(readFile(dir.file("left")), kSixLines) << c.arguments;
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0U) << c.arguments << ": " << run.out;
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0U) << c.arguments << ": " << run.err;
        const Outcome status = shell(dir, std::string("\"$Z\" ") + c.arguments + " <in >out 2>err");
        EXPECT_EQ(status.status, c.status) << c.arguments;
    }
}

// Standard input and output on one pseudo-terminal, with echo and output
// post-processing off so that the bytes arrive as written.
TEST(EndToEnd, CompleteRunOnATerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slaveName = ::ptsname(master);
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios mode{};
    ::tcgetattr(slave, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &mode);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(master);
        ::execl(ZCURVE_BINARY, ZCURVE_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    // Typed ahead: a terminal hands over one line per read.
    const std::string typed = kSixLines;
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

    std::string received;
    char buffer[4096];
    for (;;) {
        pollfd entry{master, POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has closed the terminal
        received.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(received, testing::modelTranscript(true));
}

}  // namespace
}  // namespace zcurve
