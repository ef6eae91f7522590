// The display host in a browser's page: its canvas, drawn by the page's own
// display program (the page's script), which speaks the display protocol
// as any display program does. The bytes each way pass through the page's
// zcurvePage.display object instead of pipes; a wait for its answer waits,
// through asyncify, on a promise the page keeps, so that the page paints
// meanwhile and answers a present at its next animation frame.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "platform/display_host.h"

namespace zcurve::platform {

namespace {

// True when the page has a canvas and its display program started.
EM_JS(int, canvasStart, (), { return Module.zcurvePage.display.start() ? 1 : 0; });

EM_JS(void, canvasSend, (const std::uint8_t* data, int size), {
    Module.zcurvePage.display.receive(HEAPU8.slice(data, data + size));
});

// Whether the canvas has bytes for zcurve (1), has ended (-1), or neither (0).
EM_JS(int, canvasNews, (), { return Module.zcurvePage.display.news(); });

// As canvasNews, once it is not 0 or limitMs have passed.
EM_ASYNC_JS(int, canvasWait, (int limitMs), { return await Module.zcurvePage.display.waitOutput(limitMs); });

// Moves at most size of the canvas's bytes for zcurve into buffer.
EM_JS(int, canvasTake, (std::uint8_t* buffer, int size), {
    const bytes = Module.zcurvePage.display.take(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, canvasStop, (), { Module.zcurvePage.display.stop(); });

// What the console's wait is told while the canvas is there: any handle
// but kNoChannel, as the page's own promise is what is waited on.
constexpr ChannelHandle kCanvasChannel = 0;

class CanvasConnection final : public DisplayConnection {
public:
    ~CanvasConnection() override { finish(0); }

    // The canvas takes every message whole, at once.
    Exchange exchange(const std::vector<std::uint8_t>& out, std::size_t& sent, protocol::Reader& reader, int limitMs,
                      Failure&) override {
        if (!running_) return Exchange::ended;
        if (sent < out.size()) {
            canvasSend(out.data() + sent, static_cast<int>(out.size() - sent));
            sent = out.size();
        }
        // Only a wait that may last yields to the page.
        int news = canvasNews();
        if (news == 0 && limitMs > 0) news = canvasWait(limitMs);
        if (news < 0) {
            take(reader);
            return Exchange::ended;
        }
        if (news == 0) return Exchange::timedOut;
        take(reader);
        return Exchange::moved;
    }

    ChannelHandle channel() const override { return running_ ? kCanvasChannel : kNoChannel; }

    int finish(int) override {
        if (running_) canvasStop();
        running_ = false;
        return 0;
    }

private:
    static void take(protocol::Reader& reader) {
        std::uint8_t buffer[4096];
        for (int count; (count = canvasTake(buffer, sizeof buffer)) > 0;) {
            reader.feed(buffer, static_cast<std::size_t>(count));
        }
    }

    bool running_ = true;
};

}  // namespace

// A page has no environment and no descriptors to look at: its canvas is
// what it offers.
HostFacts hostFacts() {
    HostFacts facts;
    facts.windowSystem = WindowSystem::page;
    return facts;
}

// The page's canvas is the only display program a page has, and it is the
// page's own: there is no file to find.
std::string locateDisplayProgram(const char* name, Failure&) { return name; }

std::unique_ptr<DisplayConnection> startDisplayConnection(const std::string&, DisplayWiring, Failure& failure) {
    if (canvasStart() == 0) {
        failure = {0, "the page has no canvas"};
        return nullptr;
    }
    return std::make_unique<CanvasConnection>();
}

std::string describeDisplayEnd(int) { return {}; }

}  // namespace zcurve::platform
