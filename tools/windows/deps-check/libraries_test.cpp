// The cross-built libraries at work in a Windows program: zlib's check
// value, and a PNG and an animated GIF written to files and read back. On
// Windows a file opened in text mode turns each LF into CR LF; the PNG
// signature (which holds CR LF, LF and ^Z) and the GIF's binary blocks show
// any such change.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool contains(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Four of the picture's colours, in 8 bits a channel: black, blue, brown, white.
constexpr std::array<std::uint8_t, 12> kColours = {0, 0, 0, 0, 0, 170, 170, 85, 0, 255, 255, 255};
// A 4 × 2 picture of those colours, row by row.
constexpr std::array<std::uint8_t, 8> kPicture = {0, 1, 2, 3, 3, 2, 1, 0};

TEST(Zlib, ChecksumAndRoundTrip) {
    const std::string check = "123456789";
    // The CRC-32 check value of the digits 1 to 9 (ISO 3309, ITU-T V.42).
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(check.data()), static_cast<uInt>(check.size())), 0xCBF43926u);

    std::vector<std::uint8_t> screen(640 * 480);
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>((i / 7) % 16);
    uLongf packedSize = compressBound(static_cast<uLong>(screen.size()));
    std::vector<std::uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, screen.data(), static_cast<uLong>(screen.size()), 9), Z_OK);
    EXPECT_LT(packedSize, screen.size() / 10);
    std::vector<std::uint8_t> unpacked(screen.size());
    uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
    ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
    EXPECT_EQ(unpackedSize, screen.size());
    EXPECT_TRUE(unpacked == screen);
}

TEST(Libpng, PalettedFileReadsBackAsItsColours) {
    const std::string path = ::testing::TempDir() + "zcurve-deps-check.png";
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = 4;
    out.height = 2;
    out.format = PNG_FORMAT_RGB_COLORMAP;
    out.colormap_entries = 4;
    ASSERT_TRUE(png_image_write_to_file(&out, path.c_str(), 0, kPicture.data(), 0, kColours.data()));

    const std::vector<std::uint8_t> bytes = readFile(path);
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(bytes.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin()));

    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str()));
    EXPECT_EQ(in.width, 4u);
    EXPECT_EQ(in.height, 2u);
    EXPECT_NE(in.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
    in.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(in));
    ASSERT_TRUE(png_image_finish_read(&in, nullptr, rgb.data(), 0, nullptr));
    std::vector<std::uint8_t> expected;
    for (std::uint8_t index : kPicture) {
        for (int c = 0; c < 3; ++c) expected.push_back(kColours[static_cast<std::size_t>(index * 3 + c)]);
    }
    EXPECT_TRUE(rgb == expected);
    std::remove(path.c_str());
}

TEST(Giflib, AnimationKeepsItsDelaysAndLoop) {
    const std::string path = ::testing::TempDir() + "zcurve-deps-check.gif";
    int error = 0;
    GifFileType* out = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(out, nullptr) << GifErrorString(error);
    EGifSetGifVersion(out, true);
    GifColorType colours[4];
    for (std::size_t i = 0; i < 4; ++i) colours[i] = {kColours[3 * i], kColours[3 * i + 1], kColours[3 * i + 2]};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    ASSERT_EQ(EGifPutScreenDesc(out, 4, 2, 2, 0, map), GIF_OK);
    GifFreeMapObject(map);
    const GifByteType loopForever[3] = {1, 0, 0};
    ASSERT_EQ(EGifPutExtensionLeader(out, APPLICATION_EXT_FUNC_CODE), GIF_OK);
    ASSERT_EQ(EGifPutExtensionBlock(out, 11, "NETSCAPE2.0"), GIF_OK);
    ASSERT_EQ(EGifPutExtensionBlock(out, 3, loopForever), GIF_OK);
    ASSERT_EQ(EGifPutExtensionTrailer(out), GIF_OK);
    for (int frame = 0; frame < 2; ++frame) {
        GraphicsControlBlock control{};
        control.DelayTime = 3 + frame;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        ASSERT_EQ(EGifPutExtension(out, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), GIF_OK);
        ASSERT_EQ(EGifPutImageDesc(out, 0, 0, 4, 2, false, nullptr), GIF_OK);
        std::array<GifPixelType, 8> pixels = kPicture;
        if (frame == 1) std::reverse(pixels.begin(), pixels.end());
        ASSERT_EQ(EGifPutLine(out, pixels.data(), 8), GIF_OK);
    }
    ASSERT_EQ(EGifCloseFile(out, &error), GIF_OK) << GifErrorString(error);

    const std::vector<std::uint8_t> bytes = readFile(path);
    const std::vector<std::uint8_t> header = {'G', 'I', 'F', '8', '9', 'a'};
    // The application extension: introducer 21, label FF, 11 bytes of name,
    // then a 3-byte block: 1 and a loop count of 0 (forever), then 0.
    const std::vector<std::uint8_t> loop = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                                            '2',  '.',  '0',  0x03, 0x01, 0x00, 0x00, 0x00};
    // A graphic control extension: 21 F9, 4 bytes (no disposal, no
    // transparency; delay 4 hundredths, low byte first; index), then 0.
    const std::vector<std::uint8_t> secondDelay = {0x21, 0xF9, 0x04, 0x00, 0x04, 0x00};
    ASSERT_GE(bytes.size(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    EXPECT_TRUE(contains(bytes, loop));
    EXPECT_TRUE(contains(bytes, secondDelay));

    GifFileType* in = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(in, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(in), GIF_OK);
    ASSERT_EQ(in->ImageCount, 2);
    for (int frame = 0; frame < 2; ++frame) {
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(in, frame, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 3 + frame);
    }
    const std::vector<std::uint8_t> last(in->SavedImages[1].RasterBits, in->SavedImages[1].RasterBits + 8);
    EXPECT_TRUE(last == std::vector<std::uint8_t>(kPicture.rbegin(), kPicture.rend()));
    DGifCloseFile(in, &error);
    std::remove(path.c_str());
}

}  // namespace
