// An X server of its own for one test (Xvfb), on the display number it
// picks itself, so that tests may run side by side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace zcurve::testing {

class XServer {
public:
    // screen: Xvfb's WIDTHxHEIGHTxDEPTH; visualClass: Xvfb's -cc (4 TrueColor,
    // 5 DirectColor, 3 PseudoColor), or nullptr for Xvfb's default. display()
    // is empty when no server could be had.
    explicit XServer(const std::string& screen = "1280x1024x24", const char* visualClass = nullptr) {
        // A server that says its number and then does not take connections
        // (a busy machine) is ended and another started, three times at most.
        for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) start(screen, visualClass);
    }
    ~XServer() { kill(SIGTERM); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty.
    const std::string& display() const { return display_; }

    // Ends the server with signal (SIGKILL: as a crash would) and waits for it.
    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Runs a shell command line with DISPLAY naming this server; returns its
    // exit status (-1 when it did not exit) and, when asked, its output.
    int run(const std::string& command, std::string* output = nullptr) const {
        FILE* pipe = ::popen(("export DISPLAY=" + display_ + "; " + command).c_str(), "r");
        if (pipe == nullptr) return -1;
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        const int status = ::pclose(pipe);
        if (output != nullptr) *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void start(const std::string& screen, const char* visualClass) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(::dup(fds[1]));  // without close-on-exec
            // -noreset: the server does not start over each time its last
            // client goes (the probe below, a window killed, xdotool's each
            // run); a client that connects meanwhile is refused, and under
            // load that meanwhile is long.
            if (visualClass != nullptr) {
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-cc", visualClass,
                         "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            } else {
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                         "-noreset", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(fds[1]);
        // The number and its newline come in two writes, and Xvfb dies when
        // the pipe is closed between them, its number then free for another
        // test's server: read up to the newline.
        std::string number;
        for (char c = 0; c != '\n';) {
            pollfd entry{fds[0], POLLIN, 0};
            if (::poll(&entry, 1, 10000) <= 0 || ::read(fds[0], &c, 1) != 1) break;
            if (c >= '0' && c <= '9') number += c;
        }
        ::close(fds[0]);
        if (!number.empty() && takesConnections(number)) {
            display_ = ":" + number;
        } else {
            kill(SIGKILL);
        }
    }

    // Waits until the server's socket takes a connection.
    static bool takesConnections(const std::string& number) {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return waitFor([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return connected;
        });
    }

    pid_t pid_ = -1;
    std::string display_;
};

// Where a window lies on the screen, in pixels.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// A window titled "zcurve": its id (0 when there is none) and its geometry.
struct Found {
    unsigned long id = 0;
    Geometry geometry;
};

// The first window titled exactly "zcurve", as xdotool finds it.
inline Found findZcurveWindow(const XServer& x) {
    std::string text;
    Found found;
    if (x.run("xdotool search --name '^zcurve$' getwindowgeometry --shell 2>/dev/null", &text) != 0) return found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const long value = std::atol(line.c_str() + eq + 1);
        if (key == "WINDOW") found.id = static_cast<unsigned long>(value);
        if (key == "X") found.geometry.x = static_cast<int>(value);
        if (key == "Y") found.geometry.y = static_cast<int>(value);
        if (key == "WIDTH") found.geometry.width = static_cast<int>(value);
        if (key == "HEIGHT") found.geometry.height = static_cast<int>(value);
    }
    return found;
}

// The screen's pixels in area (the whole screen when area is empty), row by
// row as RGB triples, through ImageMagick's import.
inline std::vector<std::uint8_t> screenshot(const XServer& x, const Geometry& area = {}) {
    std::string crop;
    if (area.width > 0 && area.height > 0) {
        crop = " -crop " + std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
               std::to_string(area.x) + "+" + std::to_string(area.y);
    }
    std::string rgb;
    x.run("import -window root" + crop + " -depth 8 rgb:- 2>/dev/null", &rgb);
    return {rgb.begin(), rgb.end()};
}

}  // namespace zcurve::testing
