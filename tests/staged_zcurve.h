// Runs of the real zcurve with a display program beside it: a folder holding
// a copy of zcurve and, under the display programs' names, the test's fake
// display program (or whatever a test puts there); the run started with its
// standard input a pipe that the test types into, its output and error in
// files; and what the fake display wrote down. In a namespace of its own,
// beside the other tests' helpers.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "run_helpers.h"
#include "support/child.h"
#include "support/wait.h"
#include "screen/display_kinds.h"

namespace zcurve::testing::rig {

using testing::waitFor;

inline bool copyFile(const std::string& from, const std::string& to, mode_t mode, std::size_t limit = SIZE_MAX) {
    std::string bytes = readFile(from);
    if (bytes.empty()) return false;
    if (bytes.size() > limit) bytes.resize(limit);
    std::ofstream(to, std::ios::binary) << bytes;
    return ::chmod(to.c_str(), mode) == 0;
}

// The number of images in a GIF file, or -1 when it cannot be read.
inline int gifFrames(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return -1;
    const int frames = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
    DGifCloseFile(gif, &error);
    return frames;
}

// True when the executable at path is linked statically: it names no
// program interpreter (the dynamic loader) among its program headers. It is
// an executable of this build, of the test binary's ELF class (32-bit on
// armhf).
inline bool linkedStatically(const std::string& path) {
    const std::string bytes = readFile(path);
    if (bytes.size() < sizeof(ElfW(Ehdr))) return false;
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) program;
        const std::size_t at = static_cast<std::size_t>(header.e_phoff) + static_cast<std::size_t>(i) * header.e_phentsize;
        if (at + sizeof program > bytes.size()) return false;
        std::memcpy(&program, bytes.data() + at, sizeof program);
        if (program.p_type == PT_INTERP) return false;
    }
    return true;
}

// A pseudo-terminal in raw mode, so that the bytes written to it arrive at
// the master side as written.
struct RawTerminal {
    RawTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        name = ::ptsname(master);
        slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        if (slave < 0 || ::tcgetattr(slave, &mode) != 0) return;
        ::cfmakeraw(&mode);
        ::tcsetattr(slave, TCSANOW, &mode);
    }
    ~RawTerminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    // Input a line at a time, as a terminal takes it by default, not echoed.
    void takeLines() const {
        termios mode{};
        if (::tcgetattr(slave, &mode) != 0) return;
        mode.c_lflag |= ICANON;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        mode.c_iflag |= ICRNL;
        ::tcsetattr(slave, TCSANOW, &mode);
    }

    // Everything written to the terminal so far.
    std::string drain() const {
        std::string text;
        char buffer[4096];
        pollfd entry{master, POLLIN, 0};
        while (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    int master = -1;
    int slave = -1;
    std::string name;
};

// A folder with a copy of zcurve (the display programs are looked for
// beside the executable itself) and beside it, under the name of every
// display kind's program, the program given (nullptr: none), by default
// the fake; the window kind's program is window's.
class Stage {
public:
    explicit Stage(const char* window = ZCURVE_FAKE_DISPLAY, const char* others = ZCURVE_FAKE_DISPLAY) {
        copyFile(ZCURVE_BINARY, zcurve(), 0755);
        for (const screen::DisplayKind& kind : screen::displayKinds()) {
            const char* given = std::string_view(kind.word) == "window" ? window : others;
            if (given != nullptr) copyFile(given, program(kind.program), 0755);
        }
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    std::string zcurve() const { return dir.file("zcurve"); }
    std::string program(const std::string& name) const { return dir.file(name); }
    std::string log() const { return dir.file("fake.log"); }

    // What the fake display wrote down, a line each.
    std::vector<std::string> logLines() const {
        std::istringstream text(readFile(log()));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    // The fake display's process, or -1 when none started.
    pid_t fakePid() const {
        for (const std::string& line : logLines()) {
            if (line.rfind("pid ", 0) == 0) return static_cast<pid_t>(std::stoi(line.substr(4)));
        }
        return -1;
    }
    std::vector<std::uint8_t> fakeScreen() const {
        const std::string bytes = readFile(log() + ".screen");
        return {bytes.begin(), bytes.end()};
    }

    TempDir dir;
};

// How a run is wired, beyond its arguments and environment.
struct Wiring {
    int input = -1;                   // standard input; -1: a pipe the test types into
    int output = -1;                  // standard output; -1: the stage's file out
    int error = -1;                   // standard error; -1: the stage's file err
    std::vector<std::string> prefix;  // a command that runs zcurve (prlimit, setpriv)
    bool stray = false;               // zcurve also inherits an open descriptor 7, not close-on-exec
};

// One run of the staged zcurve: arguments, environment changes (a value of
// nullptr unsets), standard error the stage's file err.
class Session {
public:
    using Environment = std::vector<std::pair<std::string, const char*>>;

    Session(const Stage& stage, const std::vector<std::string>& arguments, const Environment& environment,
            const Wiring& wiring = {}) {
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(wiring.input >= 0 ? wiring.input : input[0], 0);
            const int out = wiring.output >= 0
                                ? wiring.output
                                : ::open(stage.dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = wiring.error >= 0
                                ? wiring.error
                                : ::open(stage.dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (wiring.stray) {
                ::dup2(err, 7);
                ::close_range(3, 6, 0);
                ::closefrom(8);
            } else {
                ::closefrom(3);
            }
            if (::chdir(stage.dir.path().c_str()) != 0) ::_exit(126);
            ::setenv("ZCURVE_FAKE_LOG", stage.log().c_str(), 1);
            for (const auto& [name, value] : environment) {
                if (value == nullptr) {
                    ::unsetenv(name.c_str());
                } else {
                    ::setenv(name.c_str(), value, 1);
                }
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            std::vector<std::string> words = wiring.prefix;
            words.push_back(stage.zcurve());
            words.insert(words.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        input_ = input[1];
    }
    ~Session() {
        endInput();
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pid_t pid() const { return pid_; }
    void type(const std::string& bytes) const {
        if (::write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE();
    }
    void endInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // True once the run has ended within limit (its end an event, a pidfd);
    // a run that has not goes on.
    bool ended(std::chrono::milliseconds limit) {
        if (reaped_) return true;
        const int raw = waitForExit(pid_, limit);
        if (raw < 0) return false;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        reaped_ = true;
        return true;
    }
    // The exit status, 128 + the signal for a run a signal ended, or -1 when
    // it has not ended within limit (it is then killed).
    int status(std::chrono::milliseconds limit = kPatience) {
        if (!ended(limit)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            reaped_ = true;
            return -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace zcurve::testing::rig
