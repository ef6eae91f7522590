/*
 * Records screens on their way to an inner display, then writes them as a looping animated GIF.
 * Each recorded frame holds just the rectangle that differs from the screen before, and
 * writeAnimatedGif puts the rectangles out in recording order, so a viewer rebuilds the full
 * screens by laying one over another. Recording has to come first, since the writer takes the
 * frames and palette the recorder holds at that moment.
 */
#include "platform/animation_file.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zcurve::platform {

// With previous_ emptied, the next present stores a whole screen, the base that later rectangles
// build on.
bool FrameRecorder::open() {
    previous_.clear();
    frames_.clear();
    return inner_.open();
}

void FrameRecorder::present(const std::uint8_t* pixels, const Palette& palette) {
    inner_.present(pixels, palette);
    // The last palette presented wins, as the GIF gets one colour table for its frames.
    palette_ = palette;
    constexpr int width = kScreenWidth;
    constexpr int height = kScreenHeight;
    Frame frame;
    if (previous_.empty()) {
        frame = {0, 0, width, height, {}};
    } else {
        // The box starts inside out, so the first changed pixel sets all four edges, and right
        // still at -1 means no change. Changes at (3,5) and (10,7) give left 3, top 5, width 8,
        // height 3.
        int left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (pixels[y * width + x] == previous_[static_cast<std::size_t>(y * width + x)]) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // A frame that changed nothing still takes its turn: one unchanged pixel.
        if (right < 0) left = right = top = bottom = 0;
        frame = {left, top, right - left + 1, bottom - top + 1, {}};
    }
    for (int y = frame.top; y < frame.top + frame.height; ++y) {
        frame.pixels.insert(frame.pixels.end(), pixels + y * width + frame.left,
                            pixels + y * width + frame.left + frame.width);
    }
    previous_.assign(pixels, pixels + width * height);
    frames_.push_back(std::move(frame));
}

namespace {

// The reason for a GIF library error: the system's, where a write failed.
void describe(int error, char* why, std::size_t whySize) {
    const bool system = (error == E_GIF_ERR_WRITE_FAILED || error == E_GIF_ERR_CLOSE_FAILED) && errno != 0;
    const char* text = system ? std::strerror(errno) : GifErrorString(error);
    std::snprintf(why, whySize, "%s", text != nullptr ? text : "GIF error");
}

// Takes the reason before closing, because the close can change errno; EGifCloseFile also closes
// the descriptor.
bool gifFailure(GifFileType* gif, int error, char* why, std::size_t whySize) {
    describe(error, why, whySize);
    if (gif != nullptr) {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
    return false;
}

}  // namespace

bool writeAnimatedGif(const char* path, const FrameRecorder& recorder, int frameDelay, int lastDelay, char* why,
                      std::size_t whySize) {
    // Opened here rather than by the library, so that the file gets the
    // permissions the user's umask gives.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::snprintf(why, whySize, "%s", std::strerror(errno));
        return false;
    }
    int error = 0;
    // Cleared so that an older error is not reported as the reason for a failed write.
    errno = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    // No GIF handle has taken over fd here, so it must be closed directly.
    if (gif == nullptr) {
        ::close(fd);
        return gifFailure(nullptr, error, why, whySize);
    }
    // Set before the screen descriptor, which writes the version header; the extensions below need
    // GIF89a.
    EGifSetGifVersion(gif, true);

    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = {recorder.palette()[i].red, recorder.palette()[i].green, recorder.palette()[i].blue};
    }
    // The library copies the map into gif, so this one is freed whether or not the descriptor was
    // written.
    ColorMapObject* map = GifMakeMapObject(16, colours);
    const bool described = map != nullptr && EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 4, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) return gifFailure(gif, gif->Error, why, whySize);

    // Loop for ever: a picture that builds up is worth seeing again.
    unsigned char loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK) {
        return gifFailure(gif, gif->Error, why, whySize);
    }

    const auto& frames = recorder.frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameRecorder::Frame& frame = frames[i];
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;  // each frame adds to the ones before
        // With 30 frames, i = 29 gets lastDelay and the others frameDelay.
        control.DelayTime = i + 1 == frames.size() ? lastDelay : frameDelay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK ||
            EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr) != GIF_OK) {
            return gifFailure(gif, gif->Error, why, whySize);
        }
        for (int y = 0; y < frame.height; ++y) {
            // Rows are packed at the rectangle's width, not the screen's: with width 8, row 2
            // starts at pixel 16.
            auto* row = const_cast<GifPixelType*>(frame.pixels.data() + static_cast<std::size_t>(y * frame.width));
            if (EGifPutLine(gif, row, frame.width) != GIF_OK) return gifFailure(gif, gif->Error, why, whySize);
        }
    }
    errno = 0;
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        describe(error, why, whySize);  // a full disk shows here at the latest
        return false;
    }
    return true;
}

}  // namespace zcurve::platform
