// The console's calls on POSIX file descriptors.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host.h"

namespace zcurve::platform {

namespace {

void pollFor(int fd, short events, int timeout) {
    pollfd entry{fd, events, 0};
    while (::poll(&entry, 1, timeout) < 0 && errno == EINTR) {
    }
}

class PosixIo final : public Io {
public:
    bool isCharDevice(int fd) override {
        struct stat status {};
        return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
    }

    // Both are waited on together, with no timeout: the first that speaks
    // ends the wait.
    InputWait waitReadable(int fd, ChannelHandle other) override {
        pollfd entries[2] = {{fd, POLLIN, 0}, {static_cast<int>(other), POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0 && errno != EINTR) return InputWait::ready;  // the read will say why
        return entries[0].revents != 0 ? InputWait::ready : InputWait::other;
    }

    void waitWritable(int fd) override { pollFor(fd, POLLOUT, -1); }

    IoResult read(int fd, void* buffer, std::size_t size) override {
        const ssize_t count = ::read(fd, buffer, size);
        if (count < 0) return {0, errno};
        return {count, 0};
    }

    IoResult write(int fd, const void* data, std::size_t size) override {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0) return {0, errno};
        return {count, 0};
    }

    bool seekBack(int fd, std::size_t count) override {
        return ::lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
    }

    void discardTypedAhead(int fd) override {
        if (::isatty(fd) == 0) return;
        // From the background the typing is another job's, and the flush
        // would stop the program with SIGTTOU. A terminal that is not the
        // controlling one has no foreground and says so with -1.
        const pid_t foreground = ::tcgetpgrp(fd);
        if (foreground >= 0 && foreground != ::getpgrp()) return;
        ::tcflush(fd, TCIFLUSH);
    }

protected:
    void endProcess(int status) override { ::_exit(status); }
};

}  // namespace

void prepareProcess() {
    // A closed pipe and a file size limit both become failed writes, which
    // the console and the saved files report; a child gets the defaults back.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // With descriptor 2 closed, the next file or connection opened would
    // take it and the error report would land there. Descriptors 0 and 1
    // stay as they are: their failures are the console's to report.
    if (::fcntl(2, F_GETFD) < 0 && errno == EBADF) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0 && null != 2) {
            ::dup2(null, 2);
            ::close(null);
        }
    }
}

char** commandLineArguments(int&, char** argv) { return argv; }

std::unique_ptr<Io> makeHostIo() { return std::make_unique<PosixIo>(); }

}  // namespace zcurve::platform
