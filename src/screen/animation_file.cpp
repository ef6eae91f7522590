/*
 * Records a display's frames as changed rectangles while passing them on, then encodes the
 * recording as an animated GIF. Each presented screen is compared with the one before, so a frame
 * holds just the pixels needed to update its predecessor. The encoder relies on that: it replays
 * the rectangles in recorded order, each drawn over what is already there. Bytes reach the saved
 * file through a library callback, and the file is committed after the GIF has been closed
 * successfully.
 */
#include "screen/animation_file.h"

#include <gif_lib.h>

#include <algorithm>

#include "platform/saved_file.h"
#include "protocol/kit.h"

namespace zcurve::screen {

// Emptying previous_ makes the next present() record the whole screen, so a reopened recording
// never builds on an old picture.
bool FrameRecorder::open() {
    previous_.clear();
    frames_.clear();
    return inner_.open();
}

void FrameRecorder::present(const std::uint8_t* pixels) {
    inner_.present(pixels);
    constexpr int width = protocol::kWidth;
    Frame frame;
    if (previous_.empty()) {
        frame.area = {0, 0, width, protocol::kHeight};
    } else {
        frame.area = protocol::changedArea(previous_.data(), pixels);
        // A frame that changed nothing still takes its turn: one unchanged pixel.
        if (frame.area.empty()) frame.area = {0, 0, 1, 1};
    }
    const protocol::Area& area = frame.area;
    // The area's right and bottom edges are exclusive: left 10, top 5, width 3, height 2 copies
    // columns 10 to 12 of rows 5 and 6, six bytes with no gaps.
    for (int y = area.top; y < area.bottom(); ++y) {
        frame.pixels.insert(frame.pixels.end(), pixels + y * width + area.left, pixels + y * width + area.right());
    }
    previous_.assign(pixels, pixels + protocol::kScreenSize);
    frames_.push_back(std::move(frame));
}

namespace {

// The reason for a GIF library error: the system's, where a write failed.
void describe(const platform::SavedFile& file, int error, Failure& failure) {
    if (file.writeError() != 0) {
        failure = {file.writeError(), {}};
        return;
    }
    const char* text = GifErrorString(error);
    failure = {0, text != nullptr ? text : "GIF error"};
}

// Returning fewer bytes than length is how the library learns that a write failed; SavedFile keeps
// the system's reason for describe().
int writeToFile(GifFileType* gif, const GifByteType* data, int length) {
    auto* file = static_cast<platform::SavedFile*>(gif->UserData);
    return file->write(data, static_cast<std::size_t>(length)) ? length : 0;
}

// Writes the recorded frames into file; false with the library's error in error.
bool writeGif(platform::SavedFile& file, const FrameRecorder& recorder, int frameDelay, int lastDelay, int& error) {
    GifFileType* gif = EGifOpen(&file, writeToFile, &error);
    if (gif == nullptr) return false;
    // The error is copied first because closing frees gif, and the close reports into ignored so
    // it can't replace the original cause.
    auto fail = [&] {
        error = gif->Error;
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
        return false;
    };
    // Selects GIF89a, which the extension blocks below need; it must precede the screen
    // descriptor, which writes the header.
    EGifSetGifVersion(gif, true);

    GifColorType colours[16];
    for (std::size_t i = 0; i < 16; ++i) {
        colours[i] = {recorder.palette()[i].red, recorder.palette()[i].green, recorder.palette()[i].blue};
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    const bool described = map != nullptr && EGifPutScreenDesc(gif, protocol::kWidth, protocol::kHeight, 4, 0, map) == GIF_OK;
    // The library keeps its own copy of the map, so this one is freed on success and failure
    // alike.
    GifFreeMapObject(map);
    if (!described) return fail();

    // Loop for ever: a picture that builds up is worth seeing again.
    unsigned char loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK) {
        return fail();
    }

    const auto& frames = recorder.frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameRecorder::Frame& frame = frames[i];
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;  // each frame adds to the ones before
        // With 30 frames, indexes 0 to 28 get frameDelay and index 29 gets lastDelay.
        control.DelayTime = i + 1 == frames.size() ? lastDelay : frameDelay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK ||
            EGifPutImageDesc(gif, frame.area.left, frame.area.top, frame.area.width, frame.area.height, false, nullptr) != GIF_OK) {
            return fail();
        }
        for (int y = 0; y < frame.area.height; ++y) {
            auto* row = const_cast<GifPixelType*>(frame.pixels.data() + static_cast<std::size_t>(y * frame.area.width));
            if (EGifPutLine(gif, row, frame.area.width) != GIF_OK) return fail();
        }
    }
    // The library writes its last bytes here; with a stream of our own it
    // closes no file.
    return EGifCloseFile(gif, &error) == GIF_OK;
}

}  // namespace

bool writeAnimatedGif(const char* path, const FrameRecorder& recorder, int frameDelay, int lastDelay,
                      Failure& failure) {
    platform::SavedFile file(path);
    if (!file.open(failure)) return false;
    int error = 0;
    if (!writeGif(file, recorder, frameDelay, lastDelay, error)) {
        describe(file, error, failure);
        return false;
    }
    return file.commit(failure);
}

}  // namespace zcurve::screen
