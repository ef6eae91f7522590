// The display host on POSIX: the facts from the environment and the standard
// descriptors; the display program a child process (child_process.h) with
// two non-blocking pipes, spoken to through poll with a deadline. Every
// system call goes through the table of system_posix.h.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/child_process.h"
#include "platform/display_host.h"
#include "platform/system_posix.h"

namespace zcurve::platform {

namespace {

const SystemCalls& os = systemCalls;

class PosixConnection final : public DisplayConnection {
public:
    explicit PosixConnection(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}
    ~PosixConnection() override { finish(0); }

    Exchange exchange(const std::vector<std::uint8_t>& out, std::size_t& sent, protocol::Reader& reader, int limitMs,
                      Failure& failure) override {
        const bool sending = sent < out.size();
        const int toDisplay = static_cast<int>(child_->toChild);
        pollfd entries[2] = {{static_cast<int>(child_->fromChild), POLLIN, 0}, {sending ? toDisplay : -1, POLLOUT, 0}};
        const int ready = os.poll(entries, 2, limitMs);
        if (ready < 0 && errno != EINTR) {
            failure = {errno, {}};
            return Exchange::failed;
        }
        if (ready == 0) return Exchange::timedOut;
        if (entries[1].revents != 0) {
            const ssize_t count = os.write(toDisplay, out.data() + sent, out.size() - sent);
            if (count > 0) sent += static_cast<std::size_t>(count);
            // A program that stopped reading has ended or is ending: what it
            // said last still counts, so reading goes on to its end of file.
            if (count < 0 && errno != EINTR && errno != EAGAIN) sent = out.size();
        }
        if (entries[0].revents != 0 && !receive(reader)) return Exchange::ended;
        return Exchange::moved;
    }

    ChannelHandle channel() const override { return child_->fromChild; }

    int finish(int limitMs) override { return finishChild(*child_, limitMs); }

private:
    // Reads what the pipe holds; false at its end or on an error.
    bool receive(protocol::Reader& reader) {
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t count = os.read(static_cast<int>(child_->fromChild), buffer, sizeof buffer);
            if (count > 0) {
                reader.feed(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            return count < 0 && errno == EAGAIN;
        }
    }

    std::unique_ptr<ChildProcess> child_;
};

}  // namespace

std::string locateDisplayProgram(const char* name, Failure& failure) {
    // A path that fills the buffer may have been cut short, and one without
    // a folder is not the kernel's: both are as unknown as a failed call.
    char self[PATH_MAX];
    const ssize_t length = os.readlink("/proc/self/exe", self, sizeof self);
    const std::string_view path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::size_t slash = path.rfind('/');
    if (length <= 0 || length == static_cast<ssize_t>(sizeof self) || slash == std::string_view::npos) {
        failure = {0, "the program's own path is unknown"};
        return {};
    }
    const std::string folder(path.substr(0, slash));
    // Found from the executable's own place, never from PATH or the
    // environment: nothing outside the installation decides what runs.
    const std::string beside = folder + "/" + name;
    const std::string installed = folder + "/" ZCURVE_LIBEXEC_DIRECTORY "/" + name;
    // A place that cannot be looked into holds nothing that could be run.
    for (const std::string* candidate : {&beside, &installed}) {
        if (os.access(candidate->c_str(), F_OK) == 0) return *candidate;
    }
    failure = {0, std::string(name) + " was found neither in " + folder + " nor in " + folder +
                      "/" ZCURVE_LIBEXEC_DIRECTORY};
    return {};
}

std::unique_ptr<DisplayConnection> startDisplayConnection(const std::string& program, DisplayWiring wiring,
                                                          Failure& failure) {
    // The program's descriptors: 0 and 1 the pipes, 2 the null device (for
    // a program that draws on the terminal zcurve's standard error, where it
    // says what of the environment it did not take), 3 zcurve's standard
    // output for a program that draws on the terminal, and no other.
    auto child = std::make_unique<ChildProcess>();
    child->program = program;
    child->arguments.push_back(baseName(program));
    child->input = ChildProcess::Stream::pipe;
    child->output = ChildProcess::Stream::pipe;
    const bool drawsOnTerminal = wiring == DisplayWiring::terminal;
    child->error = drawsOnTerminal ? ChildProcess::Stream::inherit : ChildProcess::Stream::null;
    child->outputAsDescriptor3 = drawsOnTerminal;
    if (!startChild(*child, failure)) {
        failure.reason = "cannot start " + program + ": " + std::strerror(failure.error);
        return nullptr;
    }
    return std::make_unique<PosixConnection>(std::move(child));
}

std::string describeDisplayEnd(int status) {
    if (WIFSIGNALED(status)) {
        return ", killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    }
    if (WIFEXITED(status)) return ", with exit status " + std::to_string(WEXITSTATUS(status));
    return {};
}

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

HostFacts hostFacts() {
    HostFacts facts;
    facts.x11 = isSet("DISPLAY");
    facts.wayland = isSet("WAYLAND_DISPLAY");
    facts.inputTerminal = os.isatty(0) == 1;
    facts.outputTerminal = os.isatty(1) == 1;
    facts.term = std::getenv("TERM");
    return facts;
}

}  // namespace zcurve::platform
