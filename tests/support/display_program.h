// What the display programs' tests share: zcurve's end of the display
// protocol on two descriptors (hello, pixels, present and close sent as
// zcurve sends them, the replies read with a deadline), a display program
// started with the protocol on pipes, and the palette zcurve greets it with.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "picture_model.h"
#include "protocol/display_protocol.h"
#include "support/wait.h"

extern char** environ;

namespace zcurve::testing {

using Bytes = std::vector<std::uint8_t>;

// The graphics mode's palette on the 0..255 scale, as the picture model types it.
inline protocol::Palette palette() {
    protocol::Palette out{};
    for (int i = 0; i < 16; ++i) {
        const Colour c = colour255(i);
        out[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                                             static_cast<std::uint8_t>(c.blue)};
    }
    return out;
}

// The messages zcurve sends, encoded.
inline Bytes hello() {
    Bytes bytes;
    protocol::encodeHello(bytes, palette());
    return bytes;
}
inline Bytes pixels(const Bytes& screen, int left, int top, int width, int height) {
    Bytes bytes;
    protocol::encodePixels(bytes, screen.data(), left, top, width, height);
    return bytes;
}
inline Bytes present(std::uint32_t serial) {
    Bytes bytes;
    protocol::encodePresent(bytes, serial);
    return bytes;
}
inline Bytes closeMessage() {
    Bytes bytes;
    protocol::encodeClose(bytes);
    return bytes;
}

// One message from the program, copied out of the reader, and when it was read.
struct Reply {
    protocol::Type type = protocol::Type::ready;
    std::uint16_t version = 0;
    std::uint32_t serial = 0;
    protocol::Key key = protocol::Key::enter;
    std::string reason;
    std::chrono::steady_clock::time_point when;
};

// zcurve's end of the protocol: writes on toProgram, reads on fromProgram;
// both are closed with it.
class ZcurveEnd {
public:
    ZcurveEnd(int toProgram, int fromProgram) : to_(toProgram), from_(fromProgram) {}
    ~ZcurveEnd() {
        closeInput();
        if (from_ >= 0) ::close(from_);
    }
    ZcurveEnd(const ZcurveEnd&) = delete;
    ZcurveEnd& operator=(const ZcurveEnd&) = delete;

    // True once every byte is written.
    bool send(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::write(to_, bytes.data() + done, bytes.size() - done);
            if (count <= 0) return false;
            done += static_cast<std::size_t>(count);
        }
        return true;
    }
    // The bytes encode appends to an empty buffer, sent.
    template <typename Encode>
    bool send(Encode encode) {
        Bytes bytes;
        encode(bytes);
        return send(bytes);
    }
    bool hello() { return send(testing::hello()); }
    // The whole picture, presented as serial.
    bool show(const Bytes& picture, std::uint32_t serial) {
        Bytes bytes = pixels(picture, 0, 0, 640, 480);
        protocol::encodePresent(bytes, serial);
        return send(bytes);
    }
    bool close() { return send(closeMessage()); }
    // End of file for the program.
    void closeInput() {
        if (to_ >= 0) ::close(to_);
        to_ = -1;
    }

    // The next message within limit; none at the end of the program's
    // output (sawEnd() then says so), by the limit or on a malformed
    // message. While waiting, idle() runs between polls of 10 ms, and at
    // once whenever watched (a terminal's master, say; -1: none) has bytes
    // to read, as a terminal reads them, so that a write to it never waits
    // for a poll's timeout.
    template <typename Idle>
    std::optional<Reply> next(std::chrono::milliseconds limit, Idle idle, int watched = -1) {
        return read(limit, idle, watched, true);
    }
    std::optional<Reply> next(std::chrono::milliseconds limit = kPatience) {
        return read(limit, [] {}, -1, false);
    }

    // True once a read found the end of the program's output.
    bool sawEnd() const { return ended_; }
    // True once the program's output ends (it ended) by the limit; what
    // comes before the end is read and dropped.
    bool ended(std::chrono::milliseconds limit = kPatience) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!ended_ && std::chrono::steady_clock::now() < end) {
            pollfd entry{from_, POLLIN, 0};
            if (::poll(&entry, 1, 10) > 0) {
                std::uint8_t buffer[4096];
                ended_ = ::read(from_, buffer, sizeof buffer) <= 0;
            }
        }
        return ended_;
    }

private:
    // The wait of next(): in polls of 10 ms when ticking, else in one poll
    // for the time left.
    template <typename Idle>
    std::optional<Reply> read(std::chrono::milliseconds limit, Idle idle, int watched, bool ticking) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + limit;
        for (;;) {
            protocol::Message message;
            const protocol::Reader::Status status = reader_.next(message);
            if (status == protocol::Reader::Status::message) {
                return Reply{message.type, message.version, message.serial, message.key, std::string(message.reason),
                             Clock::now()};
            }
            if (status == protocol::Reader::Status::malformed || ended_) return std::nullopt;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd entries[2] = {{from_, POLLIN, 0}, {watched, POLLIN, 0}};
            const int ready = ::poll(entries, 2, ticking ? 10 : static_cast<int>(left));
            if (ready > 0 && entries[0].revents != 0) {
                std::uint8_t buffer[4096];
                const ssize_t count = ::read(from_, buffer, sizeof buffer);
                if (count <= 0) {
                    ended_ = true;
                    return std::nullopt;
                }
                reader_.feed(buffer, static_cast<std::size_t>(count));
            } else if (!ticking && ready <= 0) {
                return std::nullopt;
            }
            idle();
        }
    }

    int to_;
    int from_;
    bool ended_ = false;
    protocol::Reader reader_{protocol::Side::zcurve};
};

// A display program as zcurve starts it: the protocol on pipes at 0 and 1,
// errors on 2 (the null device when -1). In the child, inChild runs last
// before the program is executed, with arguments (the first its name) and
// exactly the environment given, or the test's own when none is.
class DisplayProgram {
public:
    DisplayProgram(const std::string& path, const std::vector<std::string>& arguments,
                   const std::function<void()>& inChild = {}, int errors = -1,
                   const std::optional<std::vector<std::string>>& environment = std::nullopt) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        std::vector<std::string> words = arguments;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment.value_or(std::vector<std::string>{});
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::dup2(errors >= 0 ? errors : null, 2);
            if (inChild) inChild();
            ::execve(path.c_str(), argv.data(), environment ? envp.data() : environ);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        zcurveEnd_.emplace(input[1], output[0]);
    }
    ~DisplayProgram() {
        if (zcurveEnd_) zcurveEnd_->closeInput();
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    DisplayProgram(const DisplayProgram&) = delete;
    DisplayProgram& operator=(const DisplayProgram&) = delete;

    ZcurveEnd& talk() { return *zcurveEnd_; }
    pid_t pid() const { return pid_; }

    // The wait status once the program ended, by the limit.
    std::optional<int> wait(std::chrono::milliseconds limit = kPatience) {
        const int status = waitForExit(pid_, limit);
        if (status < 0) return std::nullopt;
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::optional<ZcurveEnd> zcurveEnd_;
};

}  // namespace zcurve::testing
