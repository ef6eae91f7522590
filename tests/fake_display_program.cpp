// A display program for the tests: it speaks the display protocol like the
// real ones, keeps the screen it is sent, writes down what it saw, and
// misbehaves on request. Everything comes from the environment:
//   ZCURVE_FAKE_LOG   a file to append to: "pid N", "name ARGV0", one "fd N TARGET" per
//                     open descriptor, "sigblk HEX" and "sigign HEX" (from
//                     /proc/self/status), then one line per message received
//                     ("hello", "pixels L T W H", "present S", "close") and
//                     "eof"; the screen at close or end of file goes to the
//                     same name with ".screen" appended (640 × 480 indices).
//   ZCURVE_FAKE_MODE  normal (the default); fail (answer hello with failed,
//                     reason ZCURVE_FAKE_REASON); crash (abort on hello);
//                     garbage (answer hello with bytes that are no message);
//                     and, at the present whose serial is ZCURVE_FAKE_AT:
//                     wrong-serial, die (exit without an answer), garbage-at,
//                     enter-at (input Enter, then presented), closed-at (input
//                     windowClosed, then exit, as a window program does when
//                     its X server goes); key-on-signal (on SIGUSR1 send input
//                     ZCURVE_FAKE_KEY, 1 to 3; after 3 exit). A program that
//                     falls silent is DisplayClient's in-process tests', whose
//                     limits cost no time.
//   ZCURVE_FAKE_MARK  when set, "[shown]" is written to descriptor 3 at hello
//                     and "[given back]" before closed, as the terminal display
//                     enters and leaves its alternate screen.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/display_protocol.h"
#include "protocol/kit.h"

namespace {

namespace protocol = zcurve::protocol;

int logFd = -1;
std::string logPath;

void note(const std::string& line) {
    if (logFd < 0) return;
    const std::string text = line + "\n";
    if (::write(logFd, text.data(), text.size()) < 0) std::_Exit(3);
}

void send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::_Exit(4);
        done += static_cast<std::size_t>(n);
    }
}

void mark(const char* text) {
    if (std::getenv("ZCURVE_FAKE_MARK") != nullptr && ::write(3, text, std::strlen(text)) < 0) std::_Exit(5);
}

std::string statusLine(const char* key) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return "";
    char line[256];
    std::string value;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) == 0) value = line + std::strlen(key);
    }
    std::fclose(status);
    while (!value.empty() && (value.back() == '\n' || value.front() == '\t' || value.front() == ' ')) {
        if (value.back() == '\n') value.pop_back();
        else value.erase(0, 1);
    }
    return value;
}

// What the program was started with, before it opens anything itself.
void noteStart(const char* name) {
    note("pid " + std::to_string(::getpid()));
    note(std::string("name ") + name);
    DIR* fds = ::opendir("/proc/self/fd");
    std::vector<std::string> lines;
    const int own = fds != nullptr ? ::dirfd(fds) : -1;
    while (dirent* entry = fds != nullptr ? ::readdir(fds) : nullptr) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own || fd == logFd) continue;
        char target[512] = "";
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0) target[n] = '\0';
        lines.push_back("fd " + std::to_string(fd) + " " + target);
    }
    if (fds != nullptr) ::closedir(fds);
    for (const std::string& line : lines) note(line);
    note("sigblk " + statusLine("SigBlk:"));
    note("sigign " + statusLine("SigIgn:"));
}

protocol::PixelGrid screen;

void saveScreen() {
    if (logPath.empty()) return;
    const std::string path = logPath + ".screen";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (::write(fd, screen.data(), protocol::kScreenSize) != static_cast<ssize_t>(protocol::kScreenSize)) std::_Exit(6);
    ::close(fd);
}

}  // namespace

int main(int, char** argv) {
    if (const char* path = std::getenv("ZCURVE_FAKE_LOG")) {
        logPath = path;
        logFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    noteStart(argv[0]);
    const std::string mode = std::getenv("ZCURVE_FAKE_MODE") != nullptr ? std::getenv("ZCURVE_FAKE_MODE") : "normal";
    const std::uint32_t at = std::getenv("ZCURVE_FAKE_AT") != nullptr
                                 ? static_cast<std::uint32_t>(std::atoi(std::getenv("ZCURVE_FAKE_AT")))
                                 : 0;
    const char* reason = std::getenv("ZCURVE_FAKE_REASON");

    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    int signals = -1;
    if (mode == "key-on-signal") {
        sigprocmask(SIG_BLOCK, &usr1, nullptr);
        signals = ::signalfd(-1, &usr1, SFD_CLOEXEC);
    }
    signal(SIGPIPE, SIG_IGN);

    protocol::Reader reader(protocol::Side::display);
    for (;;) {
        pollfd entries[2] = {{0, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) continue;
        if (entries[1].revents != 0) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) < 0) return 7;
            const int key = std::getenv("ZCURVE_FAKE_KEY") != nullptr ? std::atoi(std::getenv("ZCURVE_FAKE_KEY")) : 1;
            std::vector<std::uint8_t> out;
            protocol::encodeInput(out, static_cast<protocol::Key>(key));
            send(out);
            note("sent input " + std::to_string(key));
            if (key == 3) return 0;
        }
        if (entries[0].revents == 0) continue;
        std::uint8_t buffer[65536];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            note("eof");
            saveScreen();
            return 0;
        }
        reader.feed(buffer, static_cast<std::size_t>(n));
        protocol::Message message;
        for (protocol::Reader::Status status; (status = reader.next(message)) != protocol::Reader::Status::needMore;) {
            if (status == protocol::Reader::Status::malformed) {
                note("malformed");
                return 1;
            }
            std::vector<std::uint8_t> out;
            switch (message.type) {
            case protocol::Type::hello:
                note("hello");
                if (mode == "crash") std::abort();
                if (mode == "fail") {
                    protocol::encodeFailed(out, reason != nullptr ? reason : "no screen here");
                    send(out);
                    return 1;
                } else if (mode == "garbage") {
                    send({0xFF, 0xFF, 0xFF, 0xFF, 0x81});
                } else {
                    mark("[shown]");
                    protocol::encodeReady(out);
                }
                break;
            case protocol::Type::pixels:
                note("pixels " + std::to_string(message.left) + " " + std::to_string(message.top) + " " +
                     std::to_string(message.width) + " " + std::to_string(message.height));
                screen.apply(message);
                break;
            case protocol::Type::present: {
                note("present " + std::to_string(message.serial));
                std::uint32_t serial = message.serial;
                if (message.serial == at) {
                    if (mode == "die") return 0;
                    if (mode == "wrong-serial") serial += 1;
                    if (mode == "garbage-at") send({0x01, 0x00, 0x00, 0x00, 0x7F});
                    if (mode == "enter-at") protocol::encodeInput(out, protocol::Key::enter);
                    if (mode == "closed-at") {
                        protocol::encodeInput(out, protocol::Key::windowClosed);
                        send(out);
                        saveScreen();
                        return 0;
                    }
                }
                protocol::encodePresented(out, serial);
                break;
            }
            case protocol::Type::close:
                note("close");
                saveScreen();
                mark("[given back]");
                protocol::encodeClosed(out);
                send(out);
                return 0;
            default:
                note("unexpected");
                return 1;
            }
            send(out);
        }
    }
}
