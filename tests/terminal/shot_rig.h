// What the tests of the program in terminals under a private X server
// share: a screenshot of the terminal's window, and the picture found in it
// and compared pixel for pixel with what it should show.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/x_server.h"
#include "test_rig.h"

namespace zcurve::terminal::testing {

using zcurve::testing::Geometry;

// An RGB screenshot of part of the screen.
struct Shot {
    Geometry area;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) + static_cast<std::size_t>(x)) * 3];
    }
    bool valid() const { return rgb.size() == static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 3; }
};

// A screenshot of the area of X server x, by way of the file dir/shot.rgb.
inline Shot takeShot(const zcurve::testing::XServer& x, const Geometry& area, const std::string& dir) {
    Shot s{area, {}};
    const std::string file = dir + "/shot.rgb";
    x.run("import -window root -crop " + std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
          std::to_string(area.x) + "+" + std::to_string(area.y) + " -depth 8 rgb:" + file + " 2>/dev/null");
    std::ifstream in(file, std::ios::binary);
    s.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return s;
}

// Keeps the last screenshot taken in dir as the PNG NAME where
// ZCURVE_TERMINAL_SCREENSHOTS names a folder.
inline void keepShot(const Geometry& area, const std::string& dir, const std::string& name) {
    const char* folder = std::getenv("ZCURVE_TERMINAL_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    std::system(("convert -size " + std::to_string(area.width) + "x" + std::to_string(area.height) + " -depth 8 rgb:" +
                 dir + "/shot.rgb '" + folder + "/" + name + "'")
                    .c_str());
}

// A sixel colour is said in percent: a channel may show up to 255 / 100
// away from its value, by the terminal's rounding.
inline bool near(const std::uint8_t* shown, protocol::Rgb colour) {
    return std::abs(shown[0] - colour.red) <= 2 && std::abs(shown[1] - colour.green) <= 2 &&
           std::abs(shown[2] - colour.blue) <= 2;
}

// Where the picture stands in the shot and at what scale: its top-left pixel
// is the first of the top edge's colour, row by row, and the scale the height
// of the top edge there. {-1, -1, 0} where none is found.
struct Found {
    int x = -1, y = -1, scale = 0;
};
inline Found findPicture(const Shot& shot) {
    const protocol::Rgb top = palette()[kTopEdge];
    for (int y = 0; y < shot.area.height; ++y) {
        for (int x = 0; x < shot.area.width; ++x) {
            if (!near(shot.at(x, y), top)) continue;
            int scale = 0;
            while (y + scale < shot.area.height && near(shot.at(x, y + scale), top)) ++scale;
            return {x, y, scale};
        }
    }
    return {};
}

// The picture's pixels that do not show as s × s blocks of their colour.
inline int wrongPixels(const Shot& shot, const Found& found, const std::vector<std::uint8_t>& picture, std::string& first) {
    const protocol::Palette colours = palette();
    int wrong = 0;
    for (int py = 0; py < 480; ++py) {
        for (int px = 0; px < 640; ++px) {
            const protocol::Rgb colour = colours[picture[static_cast<std::size_t>(py * 640 + px)]];
            bool right = true;
            for (int dy = 0; dy < found.scale && right; ++dy) {
                for (int dx = 0; dx < found.scale && right; ++dx) {
                    const int x = found.x + px * found.scale + dx;
                    const int y = found.y + py * found.scale + dy;
                    right = x < shot.area.width && y < shot.area.height && near(shot.at(x, y), colour);
                }
            }
            if (!right && wrong++ == 0) first = std::to_string(px) + "," + std::to_string(py);
        }
    }
    return wrong;
}

// The edged picture after frame `frame` of 30: zcurve's picture so far with
// the four edges drawn from the first frame on.
inline std::vector<std::uint8_t> edgedFrame(int frame) {
    const std::vector<std::uint8_t> picture = edgedPicture();
    if (frame == 30) return picture;
    std::vector<std::uint8_t> step = pictureAfter(frame);
    for (std::size_t i = 0; i < step.size(); ++i) {
        if (picture[i] == kTopEdge || picture[i] == kLeftEdge || picture[i] == kRightEdge ||
            picture[i] == kBottomEdge) {
            step[i] = picture[i];
        }
    }
    return step;
}

}  // namespace zcurve::terminal::testing
