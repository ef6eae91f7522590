// The picture in a real window: SDL's dummy driver read back in-process, and
// an X server (Xvfb) with screenshots and keys sent to the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "picture_model.h"
#include "platform/chosen_display.h"
#include "plot/surface.h"
#include "png_reader.h"
#include "transcript.h"

namespace zcurve {
namespace {

bool haveModule() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    std::string path(self);
    path = path.substr(0, path.rfind('/')) + "/zcurve-window.so";
    return ::access(path.c_str(), R_OK) == 0;
}

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Window, DummyDriverShowsTheFramebuffer) {
    if (!haveModule()) GTEST_SKIP() << "built without the window module";
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::ChosenDisplay display(platform::DisplayMode::window);
    ASSERT_TRUE(display.open());
    EXPECT_TRUE(display.showing());
    const std::vector<std::uint8_t> picture = testing::modelPicture(3, 12);
    display.present(picture.data(), palette8());
    std::vector<std::uint8_t> shown(640 * 480 * 3);
    ASSERT_TRUE(display.readBack(shown.data()));
    EXPECT_TRUE(shown == testing::toRgb(picture));
    EXPECT_FALSE(display.serviceEvents());
    display.close();
    EXPECT_FALSE(display.showing());
    ::unsetenv("SDL_VIDEODRIVER");
}

// An X server of its own for one test, on the display number it picks.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buffer[32] = {};
        pollfd entry{fds[0], POLLIN, 0};
        if (::poll(&entry, 1, 10000) > 0 && ::read(fds[0], buffer, sizeof buffer - 1) > 0) {
            const std::string number(buffer, std::strcspn(buffer, "\n"));
            display_.assign(1, ':').append(number);
        }
        ::close(fds[0]);
        // The server has said its number; on a busy machine it may take a
        // moment more before it takes connections.
        for (int attempt = 0; attempt < 50 && !display_.empty(); ++attempt) {
            if (run("xdotool getmouselocation >/dev/null 2>&1") == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

    // Runs a command line against this server; returns its exit status and output.
    int run(const std::string& command, std::string* output = nullptr) const {
        const std::string line = "export DISPLAY=" + display_ + "; " + command;
        FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        std::string text;
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        const int status = ::pclose(pipe);
        if (output != nullptr) *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry windowGeometry(const XServer& x) {
    std::string text;
    x.run("xdotool search --name '^zcurve$' getwindowgeometry --shell", &text);
    Geometry g;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

// The picture at a whole scale, centred in a window of the given size, on black.
std::vector<std::uint8_t> scaledRgb(const std::vector<std::uint8_t>& indices, const Geometry& g) {
    const int scale = std::max(1, std::min(g.width / 640, g.height / 480));
    const int left = (g.width - 640 * scale) / 2;
    const int top = (g.height - 480 * scale) / 2;
    const std::vector<std::uint8_t> rgb = testing::toRgb(indices);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(g.width * g.height * 3), 0);
    for (int y = 0; y < 480 * scale; ++y) {
        for (int x = 0; x < 640 * scale; ++x) {
            const std::size_t from = static_cast<std::size_t>(((y / scale) * 640 + x / scale) * 3);
            const std::size_t to = static_cast<std::size_t>(((top + y) * g.width + left + x) * 3);
            for (int c = 0; c < 3; ++c) out[to + static_cast<std::size_t>(c)] = rgb[from + static_cast<std::size_t>(c)];
        }
    }
    return out;
}

// The window's area of the screen, as RGB triples.
std::vector<std::uint8_t> screenshot(const XServer& x, const Geometry& g, const std::string& file) {
    x.run("import -window root -crop " + std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
          std::to_string(g.x) + "+" + std::to_string(g.y) + " -depth 8 rgb:" + file);
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool waitForExit(pid_t pid, int& status, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Window, XWindowShowsThePictureAndTakesTheClosingKey) {
    if (!haveModule()) GTEST_SKIP() << "built without the window module";
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import")) GTEST_SKIP() << "needs Xvfb, xdotool and import";

    for (const char* key : {"Return", "Escape"}) {
        XServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        char folder[] = "/tmp/zcurve-window-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        const std::string dir = folder;

        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(input[0], 0);
            ::close(input[0]);
            ::close(input[1]);
            const int out = ::open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::setenv("DISPLAY", x.display().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("SDL_VIDEODRIVER");
            ::execl(ZCURVE_BINARY, ZCURVE_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        // Five lines: the sixth, the closing wait's, comes from the window.
        const std::string lines = "1\n14\n\n\n\n";
        ASSERT_EQ(::write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));

        ASSERT_EQ(x.run("timeout 20 xdotool search --sync --name '^zcurve$' >/dev/null"), 0) << "no window";
        const Geometry g = windowGeometry(x);
        EXPECT_EQ(g.width, 1280);  // the largest whole scale that fits 1280 × 1024
        EXPECT_EQ(g.height, 960);
        const std::vector<std::uint8_t> expected = scaledRgb(testing::modelPicture(1, 14), g);
        std::vector<std::uint8_t> shot;
        for (int attempt = 0; attempt < 100 && shot != expected; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shot = screenshot(x, g, dir + "/shot.rgb");
        }
        EXPECT_TRUE(shot == expected) << "the window does not show the picture";

        if (std::string(key) == "Return") {
            // Resized, the window draws the picture again at the scale that fits.
            x.run("xdotool search --name '^zcurve$' windowsize --sync 1000 700");
            const Geometry resized = windowGeometry(x);
            EXPECT_EQ(resized.width, 1000);
            EXPECT_EQ(resized.height, 700);
            const std::vector<std::uint8_t> again = scaledRgb(testing::modelPicture(1, 14), resized);
            for (int attempt = 0; attempt < 100 && shot != again; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                shot = screenshot(x, resized, dir + "/shot.rgb");
            }
            EXPECT_TRUE(shot == again) << "the resized window does not show the picture";
        }

        // The key's release may reach a window that the program, already
        // ending, has taken away: xdotool then fails though the key did its
        // work. Whether the program ended is what counts; a key that was lost
        // is sent again.
        int status = 0;
        bool ended = false;
        for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
            x.run(std::string("xdotool search --name '^zcurve$' windowfocus --sync key ") + key + " >/dev/null 2>&1");
            ended = waitForExit(child, status, std::chrono::seconds(1));
        }
        if (!ended) ::kill(child, SIGKILL);
        ::close(input[1]);
        ASSERT_TRUE(ended) << key << " did not end the closing wait";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::ifstream out(dir + "/out", std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(out), {}};
        EXPECT_EQ(written, testing::modelTranscript(false));
        std::ifstream err(dir + "/err", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "");
        EXPECT_NE(x.run("xdotool search --name '^zcurve$' >/dev/null"), 0) << "the window is still there";
        std::system(("rm -rf '" + dir + "'").c_str());
    }
}

}  // namespace
}  // namespace zcurve
