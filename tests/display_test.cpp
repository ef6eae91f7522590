// zcurve and a display program of its own, end to end: the real zcurve
// with the fake display program (tests/fake_display_program.cpp) beside it,
// which keeps what it is sent and misbehaves on request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display_rig.h"
#include "picture_model.h"
#include "png_reader.h"
#include "run_helpers.h"
#include "transcript.h"

namespace zcurve::testing {
namespace {

const std::string kFiveLines = "3\n14\n\n\n\n";  // the closing wait's line is left to the display
const Session::Environment kX11 = {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", nullptr}};

// The screen after the first n frames with frame colour 3 and point colour
// 14, drawn by the rules the picture model follows: frame i adds the right
// and bottom edges of its corner at 200 + 2i (red every tenth frame) and its
// point.
std::vector<std::uint8_t> screenAfter(int n) {
    std::vector<std::uint8_t> screen(640 * 480, 0);
    for (int i = 1; i <= n; ++i) {
        const std::uint8_t colour = i % 10 == 0 ? 4 : 3;
        const int corner = 200 + 2 * i;
        for (int k = 2 * i; k <= corner; ++k) {
            screen[static_cast<std::size_t>(k * 640 + corner)] = colour;
            screen[static_cast<std::size_t>(corner * 640 + k)] = colour;
        }
        const Pixel p = kPointPixels[static_cast<std::size_t>(i - 1)];
        screen[static_cast<std::size_t>(p.y * 640 + p.x)] = 14;
    }
    return screen;
}

// The log line of the pixels message of frame n: the whole screen for the
// first, else the smallest rectangle of the pixels that frame changed.
std::string pixelsLine(int n) {
    if (n == 1) return "pixels 0 0 640 480";
    const std::vector<std::uint8_t> before = screenAfter(n - 1);
    const std::vector<std::uint8_t> after = screenAfter(n);
    int left = 640, top = 480, right = -1, bottom = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (before[static_cast<std::size_t>(y * 640 + x)] == after[static_cast<std::size_t>(y * 640 + x)]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return "pixels " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right - left + 1) +
           " " + std::to_string(bottom - top + 1);
}

// The messages the fake display received, in order, without what it noted
// about its start.
std::vector<std::string> messages(const Stage& stage) {
    std::vector<std::string> lines;
    for (const std::string& line : stage.logLines()) {
        if (line.rfind("pid ", 0) == 0 || line.rfind("fd ", 0) == 0 || line.rfind("sig", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

// What a run leaves when its picture was drawn whole in memory: the
// transcript, the saved picture equal to the model.
void expectDrawnRun(const Stage& stage, int status, const std::string& label) {
    EXPECT_EQ(status, 0) << label;
    EXPECT_EQ(readFile(stage.dir.file("out")), modelTranscript(false)) << label;
    Image image;
    ASSERT_TRUE(readPng(stage.dir.file("pic.png"), image)) << label;
    EXPECT_TRUE(image.rgb == toRgb(modelPicture(3, 14))) << label << ": the saved picture is not the drawn one";
}

TEST(DisplayProgram, ShowsEveryFrameAndGivesTheScreenBack) {
    Stage stage;
    Session run(stage, {"--display", "window", "--save-picture", "pic.png"}, kX11);
    run.type(kSixLines);
    expectDrawnRun(stage, run.status(), "window");
    EXPECT_EQ(readFile(stage.dir.file("err")), "");

    std::vector<std::string> expected = {"hello"};
    for (int n = 1; n <= 30; ++n) {
        expected.push_back(pixelsLine(n));
        expected.push_back("present " + std::to_string(n));
    }
    expected.push_back("close");
    EXPECT_EQ(messages(stage), expected);
    EXPECT_TRUE(stage.fakeScreen() == modelPicture(3, 14)) << "the display was not sent the picture";
    const pid_t fake = stage.fakePid();
    ASSERT_GT(fake, 0);
    EXPECT_TRUE(processEnded(fake)) << "the display program outlived zcurve";
}

}  // namespace
}  // namespace zcurve::testing
