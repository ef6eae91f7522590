/*
 * Writes a screen of palette indices as a 16-colour PNG through libpng and stdio, turning a
 * failure into false with a reason in the caller's buffer. A libpng error comes back by a long
 * jump: onPngError fills that buffer through PngFailure, then control lands at the setjmp in
 * writePalettePng, which releases the libpng structures and the file.
 */
#include "platform/picture_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace zcurve::platform {

namespace {

struct PngFailure {
    char* why;
    std::size_t whySize;
};

// libpng requires that an error handler never returns, hence the jump; the text is copied out
// before the stack is left.
void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->why, failure->whySize, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePalettePng(const char* path, const std::uint8_t* pixels, const Palette& palette, char* why,
                     std::size_t whySize) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::snprintf(why, whySize, "%s", std::strerror(errno));
        return false;
    }
    PngFailure failure{why, whySize};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        std::snprintf(why, whySize, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // Four bits a pixel hold the 16 indices; libpng packs the rows of bytes.
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    // Rows arrive with one index a byte: indices 3 and 10 side by side become the single byte
    // 0x3A.
    png_set_packing(png);
    for (int y = 0; y < kScreenHeight; ++y) {
        png_write_row(png, pixels + y * kScreenWidth);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // A full disk shows at the flush and the close.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    // The close may change errno, so the flush's reason is kept first; the close then runs even
    // when the flush has failed.
    const int flushError = errno;
    if (std::fclose(file) != 0 || !flushed) {
        std::snprintf(why, whySize, "%s", std::strerror(flushed ? errno : flushError));
        return false;
    }
    return true;
}

}  // namespace zcurve::platform
