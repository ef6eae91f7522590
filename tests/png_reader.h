// Reads a PNG file back as RGB triples, for comparing saved pictures.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_model.h"

namespace zcurve::testing {

struct Image {
    int width = 0;
    int height = 0;
    bool paletted = false;
    std::vector<std::uint8_t> rgb;
};

inline bool readPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    image.paletted = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

// The RGB triples of colour indices, through the model's 8-bit palette.
inline std::vector<std::uint8_t> toRgb(const std::vector<std::uint8_t>& indices) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(indices.size() * 3);
    for (std::uint8_t i : indices) {
        const Colour c = colour255(i);
        rgb.push_back(static_cast<std::uint8_t>(c.red));
        rgb.push_back(static_cast<std::uint8_t>(c.green));
        rgb.push_back(static_cast<std::uint8_t>(c.blue));
    }
    return rgb;
}

// What a window of width × height shows of a 640 × 480 picture: the picture
// at the largest whole scale that fits (1 at least), centred, black around
// it; RGB triples, row by row.
inline std::vector<std::uint8_t> windowRgb(const std::vector<std::uint8_t>& indices, int width, int height) {
    const int scale = std::max(1, std::min(width / 640, height / 480));
    const int left = (width - 640 * scale) / 2;
    const int top = (height - 480 * scale) / 2;
    const std::vector<std::uint8_t> rgb = toRgb(indices);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height * 3), 0);
    for (int y = 0; y < 480 * scale; ++y) {
        for (int x = 0; x < 640 * scale; ++x) {
            const auto from = static_cast<std::size_t>(((y / scale) * 640 + x / scale) * 3);
            const auto to = static_cast<std::size_t>(((top + y) * width + left + x) * 3);
            std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(from), 3, out.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return out;
}

}  // namespace zcurve::testing
