// Times the real zcurve and its window program under an X server (bench/run.sh
// starts a private Xvfb): from the third pause's reply until the first frame
// is on the screen, and from there until the thirtieth is; and the resident
// set of zcurve and its window program together while the picture is shown
// (VmHWM and VmRSS while zcurve blocks in the closing wait). The screen is
// watched from outside, as a user would see it: the window's pixels read
// back from the X server until each frame's colour shows.
// Usage: zcurve_window_timing [RUNS [ZCURVE...]]; ZCURVE defaults to the
// zcurve beside this program. With several, each runs once a round, round
// after round, so that a drift of the machine's speed falls on all alike, and
// each figure is also given against the first's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "window_timing: %s\n", why.c_str());
    std::exit(1);
}

// True while pid sleeps in a read of a line: read(2), or poll(2) with no
// timeout (a wait for the display's answer has one).
bool blockedInRead(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fds, count, timeout;
    if (!(in >> number >> fds >> count >> timeout)) return false;
    if (std::stol(number) == SYS_read) return true;
    return std::stol(number) == SYS_poll && static_cast<int>(std::stoull(timeout, nullptr, 16)) == -1;
}

void waitForTheLastRead(pid_t pid, int input) {
    for (int pending = 1;; std::this_thread::sleep_for(std::chrono::microseconds(50))) {
        if (ioctl(input, FIONREAD, &pending) == 0 && pending == 0 && blockedInRead(pid)) return;
    }
}

// VmHWM and VmRSS of pid and its children, in KiB.
std::pair<long, long> resident(pid_t pid) {
    std::vector<pid_t> pids = {pid};
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; children >> child;) pids.push_back(child);
    long hwm = 0, rss = 0;
    for (pid_t p : pids) {
        std::ifstream status("/proc/" + std::to_string(p) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0) hwm += std::atol(line.c_str() + 6);
            if (line.rfind("VmRSS:", 0) == 0) rss += std::atol(line.c_str() + 6);
        }
    }
    return {hwm, rss};
}

// The X server's root window as the bench watches it: the windows mapped
// on it, and the picture's pixels read back from the window shown.
class RootWatch {
public:
    // A server just started may not take connections yet: a few tries.
    RootWatch() {
        for (int attempt = 0;; ++attempt) {
            connection_ = xcb_connect(nullptr, nullptr);
            const int error = xcb_connection_has_error(connection_);
            if (error == 0) break;
            xcb_disconnect(connection_);
            if (attempt == 50) fail("no X server (DISPLAY), error " + std::to_string(error));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
    }
    ~RootWatch() { xcb_disconnect(connection_); }

    // The window mapped since the last call, or 0.
    xcb_window_t mapped() {
        xcb_window_t window = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            }
            std::free(event);
        }
        return window;
    }

    // Where picture pixel (x, y) shows in the window, at the scale that fits it.
    void place(xcb_window_t window) {
        window_ = window;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) fail("the window went");
        scale_ = std::max(1, std::min(geometry->width / 640, geometry->height / 480));
        left_ = (geometry->width - 640 * scale_) / 2;
        top_ = (geometry->height - 480 * scale_) / 2;
        std::free(geometry);
    }

    // True when picture pixel (x, y) is drawn, not black.
    bool drawn(int x, int y) {
        const auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_,
                                          static_cast<std::int16_t>(left_ + x * scale_),
                                          static_cast<std::int16_t>(top_ + y * scale_), 1, 1, ~0u);
        xcb_get_image_reply_t* image = xcb_get_image_reply(connection_, cookie, nullptr);
        if (image == nullptr) return false;
        const std::uint8_t* data = xcb_get_image_data(image);
        const bool lit = xcb_get_image_data_length(image) >= 3 && (data[0] | data[1] | data[2]) != 0;
        std::free(image);
        return lit;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    int scale_ = 1, left_ = 0, top_ = 0;
};

// A user's reply to the pause comes a moment after it: a quick one about
// this long, which a display program started as the pause begins may use.
constexpr std::chrono::milliseconds kThinkTime{150};

struct Figures {
    double toFirst = 0;   // third reply until the first frame shows, ms
    double toFirstThought = 0;  // the same when the reply comes kThinkTime after the pause, ms
    double frames = 0;    // first frame shown until the thirtieth shows, ms
    long hwm = 0, rss = 0;
};

// One run; the third reply typed at once, or kThinkTime after the pause
// begins (thought).
Figures once(RootWatch& screen, const std::string& zcurve, bool thought) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string display = "--display", window = "window", path = zcurve;
    char* argv[] = {path.data(), display.data(), window.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, zcurve.c_str(), &actions, nullptr, argv, environ) != 0) fail("cannot start " + zcurve);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    const auto type = [&](const char* text) {
        if (write(fds[1], text, std::strlen(text)) != static_cast<ssize_t>(std::strlen(text))) fail("zcurve ended");
    };

    // Frame colour 1, point colour 14, two replies: zcurve waits in the third pause.
    type("1\n14\n\n\n");
    waitForTheLastRead(pid, fds[1]);
    if (thought) std::this_thread::sleep_for(kThinkTime);
    const Clock::time_point reply = Clock::now();
    type("\n");
    xcb_window_t shown = 0;
    while ((shown = screen.mapped()) == 0) {
        if (Clock::now() - reply > std::chrono::seconds(10)) fail("no window was mapped");
    }
    screen.place(shown);
    // Frame 1's bottom edge runs along row 202; frame 30's right edge, red,
    // along column 260.
    while (!screen.drawn(100, 202)) {
    }
    const Clock::time_point first = Clock::now();
    while (!screen.drawn(260, 150)) {
    }
    const Clock::time_point last = Clock::now();

    waitForTheLastRead(pid, fds[1]);
    Figures figures;
    (thought ? figures.toFirstThought : figures.toFirst) = milliseconds(first - reply);
    figures.frames = milliseconds(last - first);
    std::tie(figures.hwm, figures.rss) = resident(pid);
    type("\n");
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("zcurve did not stop cleanly");
    return figures;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    std::vector<std::string> zcurves(argv + std::min(argc, 2), argv + argc);
    if (zcurves.empty()) {
        char self[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) fail("the program's own path is unknown");
        const std::string path(self, static_cast<std::size_t>(length));
        zcurves.push_back(path.substr(0, path.rfind('/')) + "/zcurve");
    }
    struct Series {
        std::vector<double> toFirst, toFirstThought, frames;
        std::vector<long> hwm, rss;
    };
    std::vector<Series> series(zcurves.size());
    // One connection for the whole series, as a desktop's clients stay
    // connected: a server whose last client leaves resets, compiles its
    // keymap again in a child process, and the fork leaves its framebuffer
    // copy-on-write, so that the next window's background would cost the
    // server some 2 ms of page faults that no desktop's server pays.
    RootWatch screen;
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < zcurves.size(); ++k) {
            const Figures f = once(screen, zcurves[k], false);
            series[k].toFirst.push_back(f.toFirst);
            series[k].toFirstThought.push_back(once(screen, zcurves[k], true).toFirstThought);
            series[k].frames.push_back(f.frames);
            series[k].hwm.push_back(f.hwm);
            series[k].rss.push_back(f.rss);
        }
    }
    for (std::size_t k = 0; k < zcurves.size(); ++k) {
        const Series& s = series[k];
        std::printf("window, medians of %d runs under Xvfb%s%s\n", runs, zcurves.size() > 1 ? ": " : "",
                    zcurves.size() > 1 ? zcurves[k].c_str() : "");
        std::printf("  third reply until the first frame is on the screen: %.2f ms (fastest %.2f, slowest %.2f)",
                    median(s.toFirst), *std::min_element(s.toFirst.begin(), s.toFirst.end()),
                    *std::max_element(s.toFirst.begin(), s.toFirst.end()));
        if (k > 0) std::printf(", %.2f of the first's", median(s.toFirst) / median(series[0].toFirst));
        std::printf("\n  the same, the reply %lld ms after the pause began:  %.2f ms (fastest %.2f, slowest %.2f)",
                    static_cast<long long>(kThinkTime.count()), median(s.toFirstThought),
                    *std::min_element(s.toFirstThought.begin(), s.toFirstThought.end()),
                    *std::max_element(s.toFirstThought.begin(), s.toFirstThought.end()));
        if (k > 0) std::printf(", %.2f of the first's", median(s.toFirstThought) / median(series[0].toFirstThought));
        std::printf("\n  first frame until the thirtieth is on the screen:   %.1f ms, %.2f ms a frame\n", median(s.frames),
                    median(s.frames) / 29);
        std::printf("  zcurve and zcurve-window while the picture is shown: VmHWM %ld KiB, VmRSS %ld KiB\n",
                    median(s.hwm), median(s.rss));
    }
    return 0;
}
