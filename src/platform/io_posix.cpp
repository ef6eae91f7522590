// The console's calls on POSIX file descriptors, each through the table of
// system calls (system_posix.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/system_posix.h"

namespace zcurve::platform {

namespace {

const SystemCalls& os = systemCalls;

class PosixIo final : public Io {
public:
    // A descriptor that cannot be examined (closed, say) is no device.
    bool isCharDevice(int fd) override {
        struct stat status {};
        return os.fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
    }

    // Both are waited on together, with no timeout: the first that speaks
    // ends the wait.
    InputWait waitReadable(int fd, ChannelHandle other) override {
        pollfd entries[2] = {{fd, POLLIN, 0}, {static_cast<int>(other), POLLIN, 0}};
        const int ready = os.poll(entries, 2, -1);
        if (ready < 0 && errno != EINTR) return InputWait::ready;  // the read will say why
        return entries[0].revents != 0 ? InputWait::ready : InputWait::other;
    }

    // A wait that fails otherwise than by a signal ends: the write after it
    // says why.
    void waitWritable(int fd) override {
        pollfd entry{fd, POLLOUT, 0};
        while (os.poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }

    IoResult read(int fd, void* buffer, std::size_t size) override {
        const ssize_t count = os.read(fd, buffer, size);
        if (count < 0) return {0, errno};
        return {count, 0};
    }

    IoResult write(int fd, const void* data, std::size_t size) override {
        const ssize_t count = os.write(fd, data, size);
        if (count < 0) return {0, errno};
        return {count, 0};
    }

    bool seekBack(int fd, std::size_t count) override {
        return os.lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
    }

    void discardTypedAhead(int fd) override {
        if (os.isatty(fd) == 0) return;
        // From the background the typing is another job's, and the flush
        // would stop the program with SIGTTOU. A terminal that is not the
        // controlling one has no foreground and says so with -1.
        const pid_t foreground = os.tcgetpgrp(fd);
        if (foreground >= 0 && foreground != os.getpgrp()) return;
        // A flush that fails (the terminal hung up) leaves the typing where
        // it is; the next reader takes it, as it would without the flush.
        os.tcflush(fd, TCIFLUSH);
    }

protected:
    void endProcess(int status) override { os.exit(status); }
};

}  // namespace

void prepareProcess() {
    // A closed pipe and a file size limit both become failed writes, which
    // the console and the saved files report; a child gets the defaults back.
    // Ignoring a signal that exists cannot fail.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    os.sigaction(SIGPIPE, &ignore, nullptr);
    os.sigaction(SIGXFSZ, &ignore, nullptr);
    // With descriptor 2 closed, the next file or connection opened would
    // take it and the error report would land there. Descriptors 0 and 1
    // stay as they are: their failures are the console's to report.
    if (os.fcntl(2, F_GETFD, 0) < 0 && errno == EBADF) {
        const int null = os.open("/dev/null", O_WRONLY, 0);
        // Where descriptor 2 can be had neither way, a saved file could
        // take it and receive the error reports: the run does not begin.
        // There is no standard error to say so on.
        if (null < 0) os.exit(1);
        if (null != 2) {
            if (os.dup2(null, 2) < 0) os.exit(1);
            os.close(null);  // released whatever close says; nothing was written on it
        }
    }
}

char** commandLineArguments(int&, char** argv) { return argv; }

const std::string_view kOwnLineEnd = "\n";

std::unique_ptr<Io> makeHostIo() { return std::make_unique<PosixIo>(); }

}  // namespace zcurve::platform
