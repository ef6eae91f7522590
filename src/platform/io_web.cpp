// The console in a browser's page: the page's console pane takes what is
// written, its line editor gives what is read. The page's side is the
// object the page hands to the module as zcurvePage (its console part is
// described in the page's script); a read waits, through asyncify, on a
// promise the page keeps.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdint>

#include "platform/host.h"

namespace zcurve::platform {

namespace {

// Resolves once a typed line or the end of the input is there to read (1),
// or the canvas has said something (0).
EM_ASYNC_JS(int, pageWaitInput, (), { return await Module.zcurvePage.console.waitInput(); });

// Copies at most size bytes of the next typed line into buffer: the line
// and its LF, what Ctrl+D handed over without one, or nothing at the end of
// the input.
EM_JS(int, pageRead, (std::uint8_t* buffer, int size), {
    const bytes = Module.zcurvePage.console.read(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, pageWrite, (int fd, const std::uint8_t* data, int size), {
    Module.zcurvePage.console.write(fd, HEAPU8.slice(data, data + size));
});

EM_JS(void, pageDiscardTypedAhead, (), { Module.zcurvePage.console.discardTypedAhead(); });

EM_JS(void, pageExit, (int status), { Module.zcurvePage.console.exited(status); });

// Never resolves: the run stops where it stands, with nothing thrown
// through the page's own handlers, and the module goes with the page's
// next run.
EM_ASYNC_JS(void, pageHalt, (), { await new Promise(() => {}); });

class PageIo final : public Io {
public:
    // The pane is a terminal: standard input and output share it, and
    // standard error is shown there too.
    bool isCharDevice(int fd) override { return fd >= 0 && fd <= 2; }

    // The page's one promise stands for both: a typed line, or the canvas
    // (the other handle, while it shows the picture) having spoken.
    InputWait waitReadable(int, ChannelHandle) override {
        return pageWaitInput() == 1 ? InputWait::ready : InputWait::other;
    }

    // The pane takes every write whole.
    void waitWritable(int) override {}

    IoResult read(int fd, void* buffer, std::size_t size) override {
        if (fd != 0) return {0, EBADF};
        const int limit = size > 4096 ? 4096 : static_cast<int>(size);
        return {pageRead(static_cast<std::uint8_t*>(buffer), limit), 0};
    }

    IoResult write(int fd, const void* data, std::size_t size) override {
        if (fd != 1 && fd != 2) return {0, EBADF};
        pageWrite(fd, static_cast<const std::uint8_t*>(data), static_cast<int>(size));
        return {static_cast<ssize_t>(size), 0};
    }

    bool seekBack(int, std::size_t) override { return false; }

    void discardTypedAhead(int fd) override {
        if (fd == 0) pageDiscardTypedAhead();
    }

protected:
    void endProcess(int status) override {
        pageExit(status);
        pageHalt();
    }
};

}  // namespace

// A page has no signals, and its standard descriptors are always there.
// Its file system starts with a umask of 0777, which would leave a saved
// file unreadable, even to the page's download: the usual 022 instead.
void prepareProcess() { ::umask(022); }

char** commandLineArguments(int&, char** argv) { return argv; }

const std::string_view kOwnLineEnd = "\n";

std::unique_ptr<Io> makeHostIo() { return std::make_unique<PageIo>(); }

}  // namespace zcurve::platform
