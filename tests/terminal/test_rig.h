// What the terminal display program's tests share: the program started with
// the protocol on pipes or FIFOs, the conversation with it, and the picture
// they show.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "picture_model.h"
#include "protocol/display_protocol.h"
#include "support/wait.h"

namespace zcurve::terminal::testing {

using zcurve::testing::onPath;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The edges of the test picture, each a colour of its own.
inline constexpr std::uint8_t kTopEdge = 10;     // light green, row 0 whole
inline constexpr std::uint8_t kLeftEdge = 12;    // light red, column 0 below row 0
inline constexpr std::uint8_t kRightEdge = 11;   // light cyan, column 639 below row 0
inline constexpr std::uint8_t kBottomEdge = 13;  // light magenta, row 479 between the side edges

// The graphics mode's palette on the 0..255 scale, as the picture model types it.
inline protocol::Palette palette() {
    protocol::Palette out{};
    for (int i = 0; i < 16; ++i) {
        const zcurve::testing::Colour c = zcurve::testing::colour255(i);
        out[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                                             static_cast<std::uint8_t>(c.blue)};
    }
    return out;
}

// zcurve's finished picture (frame colour 9, point colour 14) with a
// one-pixel frame of four colours around the screen's edges.
inline std::vector<std::uint8_t> edgedPicture() {
    std::vector<std::uint8_t> picture = zcurve::testing::modelPicture(9, 14);
    for (int y = 1; y < 480; ++y) {
        picture[static_cast<std::size_t>(y * 640)] = kLeftEdge;
        picture[static_cast<std::size_t>(y * 640 + 639)] = kRightEdge;
    }
    for (int x = 0; x < 640; ++x) picture[static_cast<std::size_t>(x)] = kTopEdge;
    for (int x = 1; x < 639; ++x) picture[static_cast<std::size_t>(479 * 640 + x)] = kBottomEdge;
    return picture;
}

// The screen after frame `frames` of zcurve's picture (frame colour 9, point
// colour 14): the corner shapes and points of frames 1..frames, as the model
// draws them.
inline std::vector<std::uint8_t> pictureAfter(int frames) {
    std::vector<std::uint8_t> screen(640 * 480, 0);
    for (int i = 1; i <= frames; ++i) {
        const std::uint8_t colour = i % 10 == 0 ? 4 : 9;
        const int corner = 200 + 2 * i;
        for (int k = 2 * i; k <= corner; ++k) {
            screen[static_cast<std::size_t>(k * 640 + corner)] = colour;
            screen[static_cast<std::size_t>(corner * 640 + k)] = colour;
        }
        const zcurve::testing::Pixel p = zcurve::testing::kPointPixels[static_cast<std::size_t>(i - 1)];
        screen[static_cast<std::size_t>(p.y * 640 + p.x)] = 14;
    }
    return screen;
}

// One message from the program, copied out of the reader.
struct Reply {
    protocol::Type type = protocol::Type::ready;
    std::uint32_t serial = 0;
    std::string reason;
    Clock::time_point when;
};

// zcurve's end of the protocol: writes on toProgram, reads on fromProgram.
class Conversation {
public:
    Conversation(int toProgram, int fromProgram) : to_(toProgram), from_(fromProgram) {}
    ~Conversation() {
        closeInput();
        if (from_ >= 0) ::close(from_);
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    bool send(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::write(to_, bytes.data() + done, bytes.size() - done);
            if (count <= 0) return false;
            done += static_cast<std::size_t>(count);
        }
        return true;
    }
    bool hello() {
        std::vector<std::uint8_t> bytes;
        protocol::encodeHello(bytes, palette());
        return send(bytes);
    }
    bool show(const std::vector<std::uint8_t>& picture, std::uint32_t serial) {
        std::vector<std::uint8_t> bytes;
        protocol::encodePixels(bytes, picture.data(), 0, 0, 640, 480);
        protocol::encodePresent(bytes, serial);
        return send(bytes);
    }
    bool close() {
        std::vector<std::uint8_t> bytes;
        protocol::encodeClose(bytes);
        return send(bytes);
    }
    // End of file for the program.
    void closeInput() {
        if (to_ >= 0) ::close(to_);
        to_ = -1;
    }

    // The next message, or nothing by the limit or at the end of the
    // program's output. While waiting, idle() runs between polls, and at
    // once whenever watched (a terminal's master, say; -1: none) has bytes
    // to read, as a terminal reads them, so that a write to it never waits
    // for a poll's timeout.
    template <typename Idle>
    std::optional<Reply> next(std::chrono::milliseconds limit, Idle idle, int watched = -1) {
        const auto end = Clock::now() + limit;
        for (;;) {
            protocol::Message message;
            const protocol::Reader::Status status = reader_.next(message);
            if (status == protocol::Reader::Status::message) {
                Reply reply{message.type, message.serial, std::string(message.reason), Clock::now()};
                return reply;
            }
            if (status == protocol::Reader::Status::malformed || Clock::now() >= end) return std::nullopt;
            pollfd entries[2] = {{from_, POLLIN, 0}, {watched, POLLIN, 0}};
            if (::poll(entries, 2, 10) > 0 && entries[0].revents != 0) {
                std::uint8_t buffer[4096];
                const ssize_t count = ::read(from_, buffer, sizeof buffer);
                if (count <= 0) return std::nullopt;
                reader_.feed(buffer, static_cast<std::size_t>(count));
            }
            idle();
        }
    }
    std::optional<Reply> next(std::chrono::milliseconds limit = zcurve::testing::kPatience) {
        return next(limit, [] {});
    }

    // True once the program's end of the output closes (it ended) by the limit.
    bool ended(std::chrono::milliseconds limit = zcurve::testing::kPatience) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            pollfd entry{from_, POLLIN, 0};
            if (::poll(&entry, 1, 10) > 0) {
                std::uint8_t buffer[4096];
                if (::read(from_, buffer, sizeof buffer) <= 0) return true;
            }
        }
        return false;
    }

private:
    int to_;
    int from_;
    protocol::Reader reader_{protocol::Side::zcurve};
};

// The program as zcurve starts it: protocol pipes on 0 and 1, errors on 2
// (the null device when -1), terminal on 3, and exactly the environment given.
class Program {
public:
    Program(const std::vector<std::string>& environment, int terminal, int errors = -1) {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) return;
        std::vector<std::string> variables = environment;
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A job of its own, as a shell with job control starts it: a
            // stop is then a stop even when the test runner's own process
            // group is orphaned (a detached runner), where the kernel drops
            // Ctrl+Z's default action.
            ::setpgid(0, 0);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::dup2(errors >= 0 ? errors : null, 2);
            ::dup2(terminal, 3);
            for (int fd = 4; fd < 256; ++fd) ::close(fd);
            char* argv[] = {const_cast<char*>(ZCURVE_TERMINAL_BINARY), nullptr};
            ::execve(ZCURVE_TERMINAL_BINARY, argv, envp.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        conversation_.emplace(input[1], output[0]);
    }
    ~Program() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Conversation& talk() { return *conversation_; }
    pid_t pid() const { return pid_; }

    // The wait status once the program ended, by the limit.
    std::optional<int> wait(std::chrono::milliseconds limit = zcurve::testing::kPatience) {
        const int status = zcurve::testing::waitForExit(pid_, limit);
        if (status < 0) return std::nullopt;
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::optional<Conversation> conversation_;
};

}  // namespace zcurve::terminal::testing
