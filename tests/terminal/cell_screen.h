// What the painter's tests and figures share: the cells a block painter's
// bytes leave on a screen, read as xterm reads them, and the terminal found
// from an environment of their own.
#pragma once

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "detect.h"

namespace zcurve::terminal::testing {

// One cell as the terminal shows it: the raw colour (0xRRGGBB, or an index)
// of each quadrant, upper left, upper right, lower left, lower right.
using Look = std::array<int, 4>;

// The quadrants a block element fills (bit k: quadrant k as in Look), for the
// elements a cell of blocks is made of; nothing for any other character.
inline std::optional<unsigned> filled(gunichar symbol) {
    static constexpr std::array<gunichar, 16> kBlocks = {
        ' ',    0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
        0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588,
    };
    for (unsigned bits = 0; bits < kBlocks.size(); ++bits) {
        if (kBlocks[bits] == symbol) return bits;
    }
    return std::nullopt;
}

struct Shown {
    gunichar symbol = ' ';
    int foreground = -1;
    int background = -1;
};

// A cell's look; nothing when its character is no block element.
inline std::optional<Look> lookOf(const Shown& cell) {
    const std::optional<unsigned> bits = filled(cell.symbol);
    if (!bits) return std::nullopt;
    Look look{};
    for (unsigned k = 0; k < 4; ++k) look[k] = (*bits >> k & 1U) != 0 ? cell.foreground : cell.background;
    return look;
}

// The cells a painter's bytes leave, read as xterm reads them: cursor
// addresses and moves right, the cursor saved and restored, colours (direct, 256, 16 and 8, reverse video
// as the light shade's background), UTF-8 characters. Lines do not wrap.
class CellScreen {
public:
    CellScreen(int columns, int rows)
        : columns_(columns), cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {}

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
                control(bytes.substr(i + 2, end - i - 2), end < bytes.size() ? bytes[end] : '\0');
                i = end + 1;
                continue;
            }
            if (byte == 0x1B && i + 1 < bytes.size() && (bytes[i + 1] == '7' || bytes[i + 1] == '8')) {
                // The cursor saved and restored (the colours with it are said again).
                if (bytes[i + 1] == '7') saved_ = {column_, row_};
                else std::tie(column_, row_) = saved_;
                i += 2;
                continue;
            }
            gunichar symbol = byte;
            std::size_t length = 1;
            if (byte >= 0x80) {
                symbol = g_utf8_get_char(bytes.c_str() + i);
                length = static_cast<std::size_t>(g_utf8_next_char(bytes.c_str() + i) - (bytes.c_str() + i));
            }
            Shown& cell = cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) +
                                 static_cast<std::size_t>(column_)];
            cell = {symbol, inverse_ ? 0 : foreground_, inverse_ ? 1 : background_};
            if (column_ + 1 < columns_) ++column_;
            i += length;
        }
    }

    const Shown& at(int column, int row) const {
        return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(column)];
    }

private:
    void control(const std::string& fields, char final) {
        std::vector<int> numbers;
        for (std::size_t at = 0; at <= fields.size();) {
            const std::size_t end = std::min(fields.find(';', at), fields.size());
            numbers.push_back(std::atoi(fields.substr(at, end - at).c_str()));
            at = end + 1;
        }
        if (final == 'H') {
            row_ = std::max(1, numbers[0]) - 1;
            column_ = numbers.size() > 1 ? std::max(1, numbers[1]) - 1 : 0;
        } else if (final == 'C') {
            column_ = std::min(columns_ - 1, column_ + std::max(1, numbers[0]));
        } else if (final == 'r') {
            row_ = column_ = 0;
        } else if (final == 'm' && fields.find('?') == std::string::npos) {
            colours(numbers);
        }
    }

    void colours(const std::vector<int>& numbers) {
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const int n = numbers[k];
            int* target = n / 10 == 3 || n / 10 == 9 ? &foreground_ : &background_;
            if (n == 0) {
                // The terminal's own colours: in two shades the light one on the dark.
                foreground_ = 1;
                background_ = 0;
                inverse_ = false;
            } else if (n == 7) {
                inverse_ = true;
            } else if ((n == 38 || n == 48) && k + 1 < numbers.size() && numbers[k + 1] == 5) {
                *target = numbers[k + 2];
                k += 2;
            } else if ((n == 38 || n == 48) && k + 4 < numbers.size()) {
                *target = numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4];
                k += 4;
            } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
                *target = n % 10;
            } else if ((n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
                *target = n % 10 + 8;
            }
        }
    }

    int columns_;
    std::vector<Shown> cells_;
    int row_ = 0;
    int column_ = 0;
    std::pair<int, int> saved_{0, 0};
    int foreground_ = 1;
    int background_ = 0;
    bool inverse_ = false;
};

// The terminal detect finds in an environment of these NAME=value strings,
// its terminfo given up with it.
struct Detection {
    Detected detected;
    explicit Detection(std::vector<std::string> variables) {
        std::vector<char*> environment;
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        Failure failure;
        detected = *detect(environment.data(), failure);
    }
    ~Detection() { chafa_term_info_unref(detected.info); }
    Detection(const Detection&) = delete;
    Detection& operator=(const Detection&) = delete;
};

}  // namespace zcurve::terminal::testing
