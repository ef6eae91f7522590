/*
 * Expands palette indices to RGB bytes, encodes them all as base64 in one string, then cuts that
 * string into escape sequences, of which the first alone carries the image's parameters.
 */
#include "kitty.h"

#include <algorithm>
#include <cstddef>

namespace zcurve::terminal {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The largest piece of the data that one escape sequence may carry.
constexpr std::size_t kPiece = 4096;

std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Three bytes become four characters, a partial group counting as whole: 4 bytes reserve (4 +
    // 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const unsigned triple = (static_cast<unsigned>(bytes[i]) << 16) |
                                (left > 1 ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0U) |
                                (left > 2 ? static_cast<unsigned>(bytes[i + 2]) : 0U);
        out += kBase64[(triple >> 18) & 63];
        out += kBase64[(triple >> 12) & 63];
        // Padding stands for the missing bytes: a lone 0xFF gives "/w==".
        out += left > 1 ? kBase64[(triple >> 6) & 63] : '=';
        out += left > 2 ? kBase64[triple & 63] : '=';
    }
    return out;
}

}  // namespace

std::string encodeKitty(const std::vector<std::uint8_t>& indices, int width, int height,
                        const protocol::Palette& palette) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(indices.size() * 3);
    for (std::uint8_t index : indices) {
        // The mask keeps the lookup within 16 colours: an index of 16 reads entry 0.
        const protocol::Rgb& colour = palette[index & 15];
        rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
    const std::string data = base64(rgb);
    std::string out;
    // The test for 0 lets empty data still produce one sequence, marked as the last.
    for (std::size_t at = 0; at < data.size() || at == 0; at += kPiece) {
        const bool last = at + kPiece >= data.size();
        out += "\033_G";
        if (at == 0) {
            out += "a=T,f=24,s=" + std::to_string(width) + ",v=" + std::to_string(height) + ",C=1,q=2,";
        }
        out += last ? "m=0;" : "m=1;";
        // 4096 is a multiple of four, so no cut splits a base64 group.
        out.append(data, at, std::min(kPiece, data.size() - at));
        out += "\033\\";
        if (last) break;
    }
    return out;
}

}  // namespace zcurve::terminal
