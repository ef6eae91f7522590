#include "sixel.h"

#include <array>
#include <cstddef>

namespace zcurve::terminal {

namespace {

// A channel of 0..255 in a sixel's percent, to the nearest.
int percent(std::uint8_t value) { return (value * 100 + 127) / 255; }

// Appends count sixels of one value, as a repeat where that is shorter.
void appendRun(std::string& out, char sixel, int count) {
    if (count >= 4) {
        out += '!';
        out += std::to_string(count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

}  // namespace

std::string encodeSixel(const std::vector<std::uint8_t>& indices, int width, int height,
                        const protocol::Palette& palette) {
    // Transparent background (P2 = 1), square pixels by the raster attributes.
    std::string out = "\033P0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
    std::array<bool, 16> used{};
    for (std::uint8_t index : indices) {
        if (index < 16) used[index] = true;
    }
    for (std::size_t index = 0; index < used.size(); ++index) {
        if (!used[index]) continue;
        const protocol::Rgb& colour = palette[index];
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of a
        // string literal added to a std::string temporary.
        out += '#';
        out += std::to_string(index);
        out += ";2;";
        out += std::to_string(percent(colour.red));
        out += ';';
        out += std::to_string(percent(colour.green));
        out += ';';
        out += std::to_string(percent(colour.blue));
    }
    std::vector<char> sixels(static_cast<std::size_t>(width));
    int current = -1;     // the colour selected: it stays from one band to the next
    int newLines = 0;     // band ends not written yet: none after the last band drawn
    for (int band = 0; band * 6 < height; ++band) {
        bool bandStarted = false;
        for (std::uint8_t colour = 0; colour < 16; ++colour) {
            if (!used[colour]) continue;
            int last = -1;  // the last column with a sixel of this colour
            for (int x = 0; x < width; ++x) {
                int bits = 0;
                for (int bit = 0; bit < 6 && band * 6 + bit < height; ++bit) {
                    const std::size_t at = static_cast<std::size_t>(band * 6 + bit) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x);
                    if (indices[at] == colour) bits |= 1 << bit;
                }
                sixels[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
                if (bits != 0) last = x;
            }
            if (last < 0) continue;
            if (bandStarted) {
                out += '$';  // back to the band's first column
            } else {
                out.append(static_cast<std::size_t>(newLines), '-');
                newLines = 0;
                bandStarted = true;
            }
            if (colour != current) out += '#' + std::to_string(colour);
            current = colour;
            for (int x = 0; x <= last;) {
                int run = 1;
                while (x + run <= last && sixels[static_cast<std::size_t>(x + run)] == sixels[static_cast<std::size_t>(x)]) ++run;
                appendRun(out, sixels[static_cast<std::size_t>(x)], run);
                x += run;
            }
        }
        ++newLines;
    }
    out += "\033\\";
    return out;
}

}  // namespace zcurve::terminal
