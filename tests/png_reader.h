// Reads a PNG file back as RGB triples, for comparing saved pictures.
#pragma once

#include <png.h>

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

}  // namespace zcurve::testing
