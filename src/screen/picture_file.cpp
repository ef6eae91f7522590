#include "screen/picture_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "platform/saved_file.h"

namespace zcurve::screen {

namespace {

// The library's message, kept where its error callback can write it without
// allocating: the callback leaves through a longjmp, past libpng's frames.
struct PngFailure {
    char message[256] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// png_error does not return: it ends in onPngError, so a failed write abandons the encoding at
// once.
void writeToFile(png_structp png, png_bytep data, std::size_t length) {
    if (!static_cast<platform::SavedFile*>(png_get_io_ptr(png))->write(data, length)) png_error(png, "write failed");
}

// The file is written out and synced once, when it is committed.
void flushNothing(png_structp) {}

// Writes the picture into file; false, with the library's reason in
// failure, when it cannot.
bool writePng(platform::SavedFile& file, const std::uint8_t* pixels, const protocol::Palette& palette,
              Failure& failure) {
    PngFailure library;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &library, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        failure = {0, "out of memory"};
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        failure = {0, library.message};
        return false;
    }
    png_set_write_fn(png, &file, writeToFile, flushNothing);
    // Four bits a pixel hold the 16 indices; libpng packs the rows of bytes.
    png_set_IHDR(png, info, protocol::kWidth, protocol::kHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (std::size_t i = 0; i < 16; ++i) colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    png_set_packing(png);
    for (int y = 0; y < protocol::kHeight; ++y) {
        png_write_row(png, pixels + y * protocol::kWidth);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePalettePng(const char* path, const std::uint8_t* pixels, const protocol::Palette& palette,
                     Failure& failure) {
    platform::SavedFile file(path);
    if (!file.open(failure)) return false;
    if (!writePng(file, pixels, palette, failure)) {
        // A failed write is the system's to explain, not the library's.
        if (file.writeError() != 0) failure = {file.writeError(), {}};
        return false;
    }
    return file.commit(failure);
}

}  // namespace zcurve::screen
