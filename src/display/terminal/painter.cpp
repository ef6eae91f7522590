#include "painter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kitty.h"
#include "protocol/terminal_modes.h"
#include "sixel.h"
#include "tiles.h"

namespace zcurve::terminal {

namespace {

using protocol::kHeight;
using protocol::kWidth;
using protocol::Palette;
using protocol::Rgb;

struct CanvasFree {
    void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
};
struct ConfigFree {
    void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
};
struct SymbolsFree {
    void operator()(ChafaSymbolMap* symbols) const { chafa_symbol_map_unref(symbols); }
};
using Canvas = std::unique_ptr<ChafaCanvas, CanvasFree>;
using Config = std::unique_ptr<ChafaCanvasConfig, ConfigFree>;
using Symbols = std::unique_ptr<ChafaSymbolMap, SymbolsFree>;

// The pixels libchafa works on in one cell of blocks.
constexpr int kCellPixels = 8;
// The sub-cells of one cell across: the quadrant blocks show any two
// colours in a 2 × 2 grid exactly.
constexpr int kSubColumns = 2;
constexpr gunichar kSpace = ' ';
constexpr gunichar kFullBlock = 0x2588;
// A colour that does not matter (the foreground of a space).
constexpr int kAnyColour = -2;
// The colour of the text the user types over the picture: light grey, the
// console's own.
constexpr std::size_t kTextColour = 7;

void append(std::string& out, const char* begin, const char* end) { out.append(begin, end); }

ChafaCanvasMode canvasMode(Mode mode) {
    switch (mode) {
    case Mode::indexed256: return CHAFA_CANVAS_MODE_INDEXED_240;
    case Mode::indexed16: return CHAFA_CANVAS_MODE_INDEXED_16;
    case Mode::indexed8: return CHAFA_CANVAS_MODE_INDEXED_8;
    default: return CHAFA_CANVAS_MODE_TRUECOLOR;
    }
}

// RGBA pixels, the form libchafa takes without converting.
class Image {
public:
    Image(int width, int height)
        : width_(width), height_(height), bytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {}
    void set(int x, int y, Rgb colour) {
        std::uint8_t* pixel = &bytes_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                       static_cast<std::size_t>(x)) *
                                      4];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
        pixel[3] = 0xFF;
    }
    void drawOn(ChafaCanvas* canvas) const {
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, bytes_.data(), width_, height_,
                                     width_ * 4);
    }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> bytes_;
};

Config newConfig(Mode mode) {
    Config config(chafa_canvas_config_new());
    chafa_canvas_config_set_canvas_mode(config.get(), canvasMode(mode));
    chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
    // The picture's colours as they are: no contrast stretched, no colour
    // blended in from the neighbours.
    chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
    chafa_canvas_config_set_work_factor(config.get(), 1.0F);
    return config;
}

Config newBlockConfig(Mode mode, int columns, int rows) {
    Config config = newConfig(mode);
    Symbols symbols(chafa_symbol_map_new());
    chafa_symbol_map_add_by_tags(symbols.get(), static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE |
                                                                              CHAFA_SYMBOL_TAG_SOLID |
                                                                              CHAFA_SYMBOL_TAG_QUAD |
                                                                              CHAFA_SYMBOL_TAG_HALF));
    chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
    chafa_canvas_config_set_geometry(config.get(), columns, rows);
    return config;
}

// The colour a cell of libchafa's shows: its background, or its foreground
// when the cell is a full block. Raw: 0xRRGGBB in truecolour, else the index.
int shownColour(ChafaCanvas* canvas, int x, int y) {
    int foreground = 0;
    int background = 0;
    chafa_canvas_get_raw_colors_at(canvas, x, y, &foreground, &background);
    return chafa_canvas_get_char_at(canvas, x, y) == kFullBlock ? foreground : background;
}

// The eight colours of a terminal (black, red, green, yellow, blue, magenta,
// cyan, white) and their bright forms, as the VGA's text mode shows them;
// xterm's and GNU screen's differ a little, in the same hues.
constexpr std::array<Rgb, 16> kEightAndBright = {{
    {0, 0, 0}, {170, 0, 0}, {0, 170, 0}, {170, 85, 0}, {0, 0, 170}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170},
    {85, 85, 85}, {255, 85, 85}, {85, 255, 85}, {255, 255, 85}, {85, 85, 255}, {255, 85, 255}, {85, 255, 255},
    {255, 255, 255},
}};

// The raw colour (0..15, 8 and more the bright forms) of each of `colours`
// on a terminal of eight: the nearest of the sixteen (the lower of equals),
// or of its hue where the terminal has no bright form. libchafa picks from
// the eight alone, where light blue and yellow are nearest to white.
std::vector<int> eightColours(const std::vector<Rgb>& colours, bool bright) {
    std::vector<int> raw;
    for (const Rgb& colour : colours) {
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < 16; ++i) {
            const Rgb& c = kEightAndBright[static_cast<std::size_t>(i)];
            const int distance = (c.red - colour.red) * (c.red - colour.red) +
                                 (c.green - colour.green) * (c.green - colour.green) +
                                 (c.blue - colour.blue) * (c.blue - colour.blue);
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        raw.push_back(bright ? best : best % 8);
    }
    return raw;
}

// The raw colours of `colours` in a block mode, as libchafa picks them for a
// cell of one colour.
// In monochrome the background is the dark shade (0), any other colour the
// light one (1), so that a line in a dark colour stays visible.
std::vector<int> rawColours(Mode mode, const std::vector<Rgb>& colours) {
    if (mode == Mode::monochrome) {
        std::vector<int> raw;
        for (const Rgb& colour : colours) raw.push_back(colour.red != 0 || colour.green != 0 || colour.blue != 0 ? 1 : 0);
        return raw;
    }
    const int count = static_cast<int>(colours.size());
    Config config = newBlockConfig(mode, count, 1);
    Canvas canvas(chafa_canvas_new(config.get()));
    Image image(count * kCellPixels, kCellPixels);
    for (int x = 0; x < count * kCellPixels; ++x) {
        for (int y = 0; y < kCellPixels; ++y) image.set(x, y, colours[static_cast<std::size_t>(x / kCellPixels)]);
    }
    image.drawOn(canvas.get());
    std::vector<int> raw;
    for (int x = 0; x < count; ++x) raw.push_back(shownColour(canvas.get(), x, 0));
    return raw;
}

// The terminal's colours as the bytes written so far left them, so that a
// colour is written only where it changes (each cell's colours would make a
// frame of blocks several times longer), and the cursor's moves.
class Pen {
public:
    // bright: the bytes that make a foreground of eight colours bright, for
    // the raw colours 8 to 15; a background shows their hue.
    Pen(ChafaTermInfo* info, Mode mode, std::string bright) : info_(info), mode_(mode), bright_(std::move(bright)) {}

    // Makes foreground and background current (kAnyColour: either will do).
    void colours(std::string& out, int foreground, int background) {
        if (mode_ == Mode::indexed8 && foreground != kAnyColour && foreground != foreground_) {
            if (bold_ && foreground < 8) {
                // Only a reset takes the bold attribute away, the colours with it.
                plain(out);
                if (background == kAnyColour) background = background_;
                foreground_ = background_ = -1;
            } else if (!bold_ && foreground >= 8) {
                out += bright_;
                bold_ = true;
            }
        }
        if (mode_ == Mode::monochrome) {
            // Reverse video where the light shade is the background; the
            // foreground is then the other shade.
            if (background == kAnyColour || background == background_) return;
            gchar sequence[CHAFA_TERM_SEQ_LENGTH_MAX] = {};
            append(out, sequence, chafa_term_info_emit_reset_attributes(info_, sequence));
            if (background == 1) append(out, sequence, chafa_term_info_emit_invert_colors(info_, sequence));
            background_ = background;
            foreground_ = 1 - background;
            return;
        }
        const bool newForeground = foreground != kAnyColour && foreground != foreground_;
        const bool newBackground = background != kAnyColour && background != background_;
        gchar sequence[CHAFA_TERM_SEQ_LENGTH_MAX * 2] = {};
        gchar* end = sequence;
        if (newForeground && newBackground) {
            end = both(sequence, foreground, background);
        } else if (newForeground) {
            end = one(sequence, foreground, true);
        } else if (newBackground) {
            end = one(sequence, background, false);
        }
        append(out, sequence, end);
        if (newForeground) foreground_ = foreground;
        if (newBackground) background_ = background;
    }

    // Moves the cursor to the cell (0-based), always by its address: where
    // the cursor is after an image or a row's last cell is the terminal's to
    // decide, and a shorter move within a row saves too few bytes to keep
    // track of it.
    void moveTo(std::string& out, int column, int row) const {
        gchar sequence[CHAFA_TERM_SEQ_LENGTH_MAX] = {};
        append(out, sequence,
               chafa_term_info_emit_cursor_to_pos(info_, sequence, static_cast<guint>(column), static_cast<guint>(row)));
    }

    // Forgets the colours (after the attributes were reset).
    void coloursUnknown() {
        foreground_ = background_ = -1;
        bold_ = false;
    }

    // The terminal's own attributes where the bold one is on.
    void plain(std::string& out) {
        if (!bold_) return;
        gchar sequence[CHAFA_TERM_SEQ_LENGTH_MAX] = {};
        append(out, sequence, chafa_term_info_emit_reset_attributes(info_, sequence));
        coloursUnknown();
    }

private:
    gchar* one(gchar* out, int colour, bool foreground) const {
        const auto index = static_cast<guint8>(colour);
        switch (mode_) {
        case Mode::indexed256:
            return foreground ? chafa_term_info_emit_set_color_fg_256(info_, out, index)
                              : chafa_term_info_emit_set_color_bg_256(info_, out, index);
        case Mode::indexed16:
            return foreground ? chafa_term_info_emit_set_color_fg_16(info_, out, index)
                              : chafa_term_info_emit_set_color_bg_16(info_, out, index);
        case Mode::indexed8:
            return foreground ? chafa_term_info_emit_set_color_fg_8(info_, out, index % 8)
                              : chafa_term_info_emit_set_color_bg_8(info_, out, index % 8);
        default: {
            const auto red = static_cast<guint8>(colour >> 16);
            const auto green = static_cast<guint8>(colour >> 8);
            const auto blue = static_cast<guint8>(colour);
            return foreground ? chafa_term_info_emit_set_color_fg_direct(info_, out, red, green, blue)
                              : chafa_term_info_emit_set_color_bg_direct(info_, out, red, green, blue);
        }
        }
    }

    gchar* both(gchar* out, int foreground, int background) const {
        const auto fore = static_cast<guint8>(foreground);
        const auto back = static_cast<guint8>(background);
        switch (mode_) {
        case Mode::indexed256: return chafa_term_info_emit_set_color_fgbg_256(info_, out, fore, back);
        case Mode::indexed16: return chafa_term_info_emit_set_color_fgbg_16(info_, out, fore, back);
        case Mode::indexed8: return chafa_term_info_emit_set_color_fgbg_8(info_, out, fore % 8, back % 8);
        default:
            return chafa_term_info_emit_set_color_fgbg_direct(
                info_, out, static_cast<guint8>(foreground >> 16), static_cast<guint8>(foreground >> 8), fore,
                static_cast<guint8>(background >> 16), static_cast<guint8>(background >> 8), back);
        }
    }

    ChafaTermInfo* info_;
    Mode mode_;
    std::string bright_;
    int foreground_ = -1;
    int background_ = -1;
    bool bold_ = false;
};

// Writes one cell's character where the cursor is: a space, or a block
// element in UTF-8.
void appendCharacter(std::string& out, gunichar symbol) {
    gchar bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(symbol, bytes)));
}

// The terminal around the picture, which both painters share: the pen,
// the text colours, the clearing in the background, and the rows held still
// while the picture shows.
class Backdrop {
public:
    Backdrop(const Detected& detected, const Palette& palette)
        : info_(detected.info), pen_(detected.info, detected.textMode, detected.bright) {
        const std::vector<int> raw = detected.textMode == Mode::indexed8
                                         ? eightColours({palette[kTextColour], palette[0]}, false)
                                         : rawColours(detected.textMode, {palette[kTextColour], palette[0]});
        text_ = raw[0];
        background_ = raw[1];
    }

    // Every cell written as a space in the background: a terminal without
    // "background colour erase" (GNU screen's) clears in its own default
    // colours. Lines do not wrap, and only the rows above the last scroll:
    // the cursor waits on the last row, below them, where neither a line
    // feed (zcurve's after the last frame, the user's Enter) nor a line
    // longer than the screen moves the picture.
    void clear(const TerminalSize& size, std::string& out) {
        begin(size, out);
        for (int row = 0; row < rows_; ++row) blankRow(row, out);
        holdStill(out);
    }

    // As clear, on a screen a resize has just given this size, keeping the
    // closing line's echo that stood on the last row of rowsBefore rows: its
    // row becomes the last, the cursor stays after it and the rest of the
    // screen is cleared. The echo is the terminal's, never read back: where
    // it went is where the terminal takes the cursor's row, and tmux and
    // xterm keep a row in its place when the screen grows and move the rows
    // up with the cursor when it shrinks, so that the cursor stays on it.
    void clearKeepingEcho(const TerminalSize& size, int rowsBefore, std::string& out) {
        begin(size, out);
        const int down = rows_ - std::min(std::max(1, rowsBefore), rows_);
        // The cursor saved with the text colours; the whole screen scrolling
        // sends it home, where rows inserted push the echo's row to the last
        // (those that fall off were below it).
        out += kSaveCursor;
        out += protocol::kWholeScreenScrolls;
        if (down > 0) out += "\033[" + std::to_string(down) + "L";
        for (int row = 0; row + 1 < rows_; ++row) blankRow(row, out);
        out += kRestoreCursor;
        if (down > 0) out += "\033[" + std::to_string(down) + "B";
        out += kSaveCursor;
        // The last row blank after the echo: lines do not wrap, so the
        // spaces past its end all fall on its last cell.
        out += std::string(static_cast<std::size_t>(columns_), ' ');
        scrollAbove(out);
        backToEcho(out);
    }

    // The cursor kept where the user's typing echoes, while a frame moves it.
    void leaveEcho(std::string& out) const { out += kSaveCursor; }

    // The cursor back where leaveEcho kept it, in the text colours (which
    // the terminal restores with it, and which are said again for a terminal
    // that does not).
    void backToEcho(std::string& out) {
        pen_.plain(out);
        out += kRestoreCursor;
        pen_.coloursUnknown();
        pen_.colours(out, text_, background_);
    }

    // The scrolling rows as clear sets them, then the text colours and the
    // cursor at the start of the last row.
    void holdStill(std::string& out) {
        scrollAbove(out);
        pen_.colours(out, text_, background_);
        pen_.moveTo(out, 0, rows_ - 1);
    }

    // Only the rows above the last scroll, where there are two or more of
    // them; the cursor goes home.
    void scrollAbove(std::string& out) const {
        if (rows_ >= 3) {
            out += "\033[1;" + std::to_string(rows_ - 1) + "r";
        }
    }

    // The modes as start found them, and the screen cleared in the
    // terminal's own colours: the bytes that zcurve too gives back with.
    void finish(std::string& out) {
        out += protocol::kModesGivenBack;
        pen_.coloursUnknown();
    }

    Pen& pen() { return pen_; }
    int background() const { return background_; }
    ChafaTermInfo* info() const { return info_; }

private:
    // DECSC and DECRC: the cursor's place and the colours with it.
    static constexpr const char* kSaveCursor = "\0337";
    static constexpr const char* kRestoreCursor = "\0338";

    // The size taken, the terminal's own attributes, lines not wrapping and
    // the text colours.
    void begin(const TerminalSize& size, std::string& out) {
        columns_ = std::max(1, size.columns);
        rows_ = std::max(1, size.rows);
        gchar sequence[CHAFA_TERM_SEQ_LENGTH_MAX] = {};
        append(out, sequence, chafa_term_info_emit_reset_attributes(info_, sequence));
        out += protocol::kLinesDoNotWrap;
        pen_.coloursUnknown();
        pen_.colours(out, text_, background_);
    }

    void blankRow(int row, std::string& out) const {
        pen_.moveTo(out, 0, row);
        out += std::string(static_cast<std::size_t>(columns_), ' ');
    }

    ChafaTermInfo* info_;
    Pen pen_;
    int text_ = 0;
    int background_ = 0;
    int columns_ = 1;
    int rows_ = 1;
};

// One cell as it looks: a space in its background, or a block in two colours.
struct Cell {
    gunichar symbol = kSpace;
    int foreground = kAnyColour;
    int background = 0;
    bool operator==(const Cell&) const = default;
};

// The block element whose quadrants are drawn where the bits of the index
// say: 1 upper left, 2 upper right, 4 lower left, 8 lower right.
constexpr std::array<gunichar, 16> kQuadrants = {
    kSpace, 0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
    0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588,
};

// The bits of kQuadrants' index for a whole cell.
constexpr unsigned kAllQuadrants = 15;

// The same shapes in ASCII, for a locale without the block elements: a
// quadrant or two as the character that covers about them, three or four
// as the densest.
constexpr std::array<gunichar, 16> kAsciiQuadrants = {
    ' ', '`', '\'', '"', ',', '[', '/', '#', '.', '\\', ']', '#', '_', '#', '#', '#',
};

class BlockPainter final : public Painter {
public:
    BlockPainter(const Detected& detected, const Palette& palette)
        : symbols_(detected.blocks ? kQuadrants : kAsciiQuadrants),
          brightForegroundOnly_(detected.mode == Mode::indexed8 && !detected.bright.empty()),
          palette_(palette),
          backdrop_(detected, palette) {
        // The terminal's colour for each of the screen's 16, as libchafa
        // picks it for a cell of that colour alone: a cell shows no other.
        const std::vector<int> raw = detected.mode == Mode::indexed8
                                         ? eightColours(std::vector<Rgb>(palette.begin(), palette.end()),
                                                        !detected.bright.empty())
                                         : rawColours(detected.mode, std::vector<Rgb>(palette.begin(), palette.end()));
        std::copy(raw.begin(), raw.end(), raw_.begin());
    }

    void start(const TerminalSize& size, std::string& out) override {
        place(size);
        backdrop_.clear(size, out);
    }

    void restart(const TerminalSize& size, int rowsBefore, std::string& out) override {
        place(size);
        backdrop_.clearKeepingEcho(size, rowsBefore, out);
    }

    void paint(const std::uint8_t* picture, std::string& out) override {
        const Area& cells = placement_.cells;
        const std::vector<std::uint8_t> grid =
            reduce(picture, kWidth, kHeight, placement_.gridWidth, placement_.gridHeight);
        std::vector<Cell> now(shown_.size());
        std::vector<bool> changed(shown_.size());
        for (int y = 0; y < cells.height; ++y) {
            for (int x = 0; x < cells.width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(cells.width) +
                                       static_cast<std::size_t>(x);
                now[at] = cellOf(grid, x, y);
                changed[at] = now[at] != shown_[at];
            }
        }
        bool wrote = false;
        Pen& pen = backdrop_.pen();
        for (int y = 0; y < cells.height; ++y) {
            for (const Area& run : markedRuns(changed, cells.width, y)) {
                if (!wrote) backdrop_.leaveEcho(out);
                pen.moveTo(out, cells.left + run.left, cells.top + y);
                for (int x = run.left; x < run.left + run.width; ++x) {
                    const Cell& cell =
                        now[static_cast<std::size_t>(y) * static_cast<std::size_t>(cells.width) +
                            static_cast<std::size_t>(x)];
                    pen.colours(out, cell.foreground, cell.background);
                    appendCharacter(out, cell.symbol);
                }
                wrote = true;
            }
        }
        if (wrote) backdrop_.backToEcho(out);
        shown_ = std::move(now);
    }

    void handOver(std::string&) override {}
    void finish(std::string& out) override { backdrop_.finish(out); }

private:
    // The picture's cells on a screen of this size, all in the background.
    void place(const TerminalSize& size) {
        placement_ = placeBlocks(size, kWidth, kHeight, kSubColumns, kSubColumns);
        shown_.assign(static_cast<std::size_t>(placement_.cells.width) *
                          static_cast<std::size_t>(placement_.cells.height),
                      Cell{kSpace, kAnyColour, backdrop_.background()});
    }

    // The cell (x, y) of the picture's cells from the reduced grid, of four
    // sub-cells: the colour of most sub-cells (the lower index of equals) as
    // the background, the next as the foreground of the quadrants it fills
    // (or of the ASCII character of their shape); a sub-cell of a third or
    // fourth colour takes whichever of the two is nearer to it.
    // libchafa, given the same sub-cells, does not pick these cells: over the
    // 30 frames at 80 × 24 it shows 28 of the 46,080 cells otherwise in every
    // colour mode (cells of three colours, whose background it paints in a
    // drawn colour), and 181 in two shades, where it shows the dark colours
    // dark and the lines of frames 10, 20 and 30 vanish.
    Cell cellOf(const std::vector<std::uint8_t>& grid, int x, int y) const {
        const std::size_t width = static_cast<std::size_t>(placement_.gridWidth);
        std::array<std::uint8_t, 4> sub{};
        for (std::size_t k = 0; k < 4; ++k) {
            sub[k] = grid[(static_cast<std::size_t>(y) * 2 + k / 2) * width + static_cast<std::size_t>(x) * 2 + k % 2];
        }
        // Counted by the terminal's colour: two of the screen's colours may
        // show alike (in 8 colours, in monochrome).
        auto count = [&](int raw) {
            return std::count_if(sub.begin(), sub.end(), [&](std::uint8_t index) { return raw_[index] == raw; });
        };
        std::uint8_t first = *std::min_element(sub.begin(), sub.end(), [&](std::uint8_t a, std::uint8_t b) {
            const auto ca = count(raw_[a]);
            const auto cb = count(raw_[b]);
            return ca != cb ? ca > cb : a < b;
        });
        std::optional<std::uint8_t> second;
        for (std::uint8_t index : sub) {
            if (raw_[index] == raw_[first]) continue;
            if (!second || count(raw_[index]) > count(raw_[*second]) ||
                (count(raw_[index]) == count(raw_[*second]) && index < *second)) {
                second = index;
            }
        }
        // Of eight colours with the bright forms, only a foreground is
        // bright: a bright colour is drawn in the character, the other (or
        // the same colour's hue) behind it.
        const bool brightBehind = brightForegroundOnly_ && raw_[first] >= 8;
        if (!second) {
            if (brightBehind) return {symbols_[kAllQuadrants], raw_[first], raw_[first] % 8};
            return {kSpace, kAnyColour, raw_[first]};
        }
        unsigned quadrants = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int raw = raw_[sub[k]];
            const bool drawn = raw == raw_[*second] ||
                               (raw != raw_[first] && distance(sub[k], *second) < distance(sub[k], first));
            if (drawn) quadrants |= 1U << k;
        }
        if (brightBehind && raw_[*second] < 8) return {symbols_[kAllQuadrants & ~quadrants], raw_[first], raw_[*second]};
        return {symbols_[quadrants], raw_[*second], raw_[first]};
    }

    int distance(std::uint8_t a, std::uint8_t b) const {
        const Rgb& p = palette_[a];
        const Rgb& q = palette_[b];
        return (p.red - q.red) * (p.red - q.red) + (p.green - q.green) * (p.green - q.green) +
               (p.blue - q.blue) * (p.blue - q.blue);
    }

    const std::array<gunichar, 16>& symbols_;
    bool brightForegroundOnly_;
    Palette palette_;
    std::array<int, 16> raw_{};
    Backdrop backdrop_;
    BlockPlacement placement_;
    // The cells on the screen: a frame changes few of them, and writing them
    // all would make it many times longer.
    std::vector<Cell> shown_;
};

class PixelPainter final : public Painter {
public:
    PixelPainter(const Detected& detected, const Palette& palette)
        : mode_(detected.mode), palette_(palette), backdrop_(detected, palette) {}

    void start(const TerminalSize& size, std::string& out) override {
        place(size, out);
        backdrop_.clear(size_, out);
    }

    void restart(const TerminalSize& size, int rowsBefore, std::string& out) override {
        place(size, out);
        backdrop_.clearKeepingEcho(size_, rowsBefore, out);
    }

    void paint(const std::uint8_t* picture, std::string& out) override {
        std::vector<Area> tiles;
        if (placement_.cellWidth == 0) {
            // Without the cell size no cell can be found for a part: the
            // whole picture from the top-left corner, when anything changed.
            if (!std::equal(shown_.begin(), shown_.end(), picture)) tiles.push_back({0, 0, 1, 1});
        } else {
            tiles = coverMarked(changedCells(picture), size_.columns, size_.rows);
            if (mode_ == Mode::sixel) {
                // xterm draws no more of a sixel image than 1000 × 1000 pixels
                // unless told otherwise; an image may grow by a band below.
                tiles = cutLarger(tiles, kLargestSixel / placement_.cellWidth,
                                  (kLargestSixel - 6) / placement_.cellHeight);
            }
        }
        if (tiles.empty()) return;
        // An image moves the cursor as the terminal sees fit, and where that
        // passes the last scrolling row the rows would scroll: the whole
        // screen scrolls while the images are drawn.
        backdrop_.leaveEcho(out);
        out += protocol::kWholeScreenScrolls;
        for (const Area& tile : tiles) paintTile(picture, tile, out);
        backdrop_.scrollAbove(out);
        backdrop_.backToEcho(out);
        shown_.assign(picture, picture + shown_.size());
    }

    void handOver(std::string& out) override {
        if (mode_ == Mode::kitty) out += kKittyDeleteAll;
    }

    void finish(std::string& out) override {
        handOver(out);
        backdrop_.finish(out);
    }

private:
    // The picture placed on a screen of this size, all in the background,
    // and no image of kitty's left from before.
    void place(const TerminalSize& size, std::string& out) {
        size_ = size;
        size_.columns = std::max(1, size.columns);
        size_.rows = std::max(1, size.rows);
        placement_ = placePixels(size_, kWidth, kHeight);
        shown_.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
        if (mode_ == Mode::kitty) out += kKittyDeleteAll;
    }

    static constexpr int kLargestSixel = 1000;
    // Deletes kitty's images and frees their data: they would stay on the
    // alternate screen and in the terminal's memory.
    static constexpr const char* kKittyDeleteAll = "\033_Ga=d,d=A\033\\";

    // The cells (columns × rows, row by row) that show a pixel of picture
    // that differs from the record.
    std::vector<bool> changedCells(const std::uint8_t* picture) const {
        std::vector<bool> marked(static_cast<std::size_t>(size_.columns) * static_cast<std::size_t>(size_.rows));
        const int scale = placement_.scale;
        for (int y = 0; y < kHeight; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * kWidth;
            const int top = (placement_.picture.top + y * scale) / placement_.cellHeight;
            const int bottom = (placement_.picture.top + (y + 1) * scale - 1) / placement_.cellHeight;
            for (int x = 0; x < kWidth; ++x) {
                if (picture[row + static_cast<std::size_t>(x)] == shown_[row + static_cast<std::size_t>(x)]) continue;
                const int left = (placement_.picture.left + x * scale) / placement_.cellWidth;
                const int right = (placement_.picture.left + (x + 1) * scale - 1) / placement_.cellWidth;
                for (int cellY = top; cellY <= std::min(bottom, size_.rows - 1); ++cellY) {
                    for (int cellX = left; cellX <= std::min(right, size_.columns - 1); ++cellX) {
                        marked[static_cast<std::size_t>(cellY) * static_cast<std::size_t>(size_.columns) +
                               static_cast<std::size_t>(cellX)] = true;
                    }
                }
            }
        }
        return marked;
    }

    // The screen's pixels in area (screen pixels), as libchafa takes them.
    Image pixels(const std::uint8_t* picture, const Area& area) const {
        Image image(area.width, area.height);
        const std::vector<std::uint8_t> colours = indices(picture, area);
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                image.set(x, y, palette_[colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) +
                                                 static_cast<std::size_t>(x)]]);
            }
        }
        return image;
    }

    void paintTile(const std::uint8_t* picture, const Area& tile, std::string& out) {
        if (mode_ == Mode::sixel) {
            // Without the cell size, the whole picture from the top-left corner.
            const std::vector<Area> areas =
                placement_.cellWidth == 0 ? std::vector<Area>{{0, 0, kWidth, kHeight}} : sixelAreas(tile);
            for (const Area& area : areas) {
                backdrop_.pen().moveTo(out, area.left / std::max(1, placement_.cellWidth),
                                     area.top / std::max(1, placement_.cellHeight));
                out += encodeSixel(indices(picture, area), area.width, area.height, palette_);
            }
            return;
        }
        // kitty and iTerm2 fit an image to whole cells: it has their size.
        const Area area{tile.left * placement_.cellWidth, tile.top * placement_.cellHeight,
                        tile.width * placement_.cellWidth, tile.height * placement_.cellHeight};
        backdrop_.pen().moveTo(out, tile.left, tile.top);
        if (mode_ == Mode::kitty) {
            out += encodeKitty(indices(picture, area), area.width, area.height, palette_);
            return;
        }
        Config config = newConfig(Mode::truecolour);
        chafa_canvas_config_set_geometry(config.get(), tile.width, tile.height);
        chafa_canvas_config_set_cell_geometry(config.get(), placement_.cellWidth, placement_.cellHeight);
        chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_ITERM2);
        Canvas canvas(chafa_canvas_new(config.get()));
        pixels(picture, area).drawOn(canvas.get());
        GString* printed = chafa_canvas_print(canvas.get(), backdrop_.info());
        out.append(printed->str, printed->len);
        g_string_free(printed, TRUE);
    }

    // The colour indices of the screen's pixels in area (screen pixels): the
    // picture at its scale, the background (0) around it. An image carries
    // all it covers: a terminal may paint its rectangle whole (mlterm does,
    // transparent pixels and all).
    std::vector<std::uint8_t> indices(const std::uint8_t* picture, const Area& area) const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height), 0);
        const Area& shown = placement_.picture;
        for (int y = 0; y < area.height; ++y) {
            const int screenY = area.top + y;
            if (screenY < shown.top || screenY >= shown.top + shown.height) continue;
            const std::size_t row = static_cast<std::size_t>((screenY - shown.top) / placement_.scale) * kWidth;
            for (int x = 0; x < area.width; ++x) {
                const int screenX = area.left + x;
                if (screenX < shown.left || screenX >= shown.left + shown.width) continue;
                out[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) + static_cast<std::size_t>(x)] =
                    picture[row + static_cast<std::size_t>((screenX - shown.left) / placement_.scale)];
            }
        }
        return out;
    }

    // The screen pixels of a tile of cells for a sixel image: whole bands of
    // six pixels from a cell's top, covering the tile down to its or the
    // picture's bottom, whichever is higher (below the picture nothing need
    // be drawn). Where the last band ends inside a cell, it reaches the
    // picture's bottom: mlterm paints the rest of that cell in its
    // background. Near the bottom the image starts a few cells higher
    // instead. What it covers beyond the tile is drawn again as it is.
    std::vector<Area> sixelAreas(const Area& tile) const {
        const int cellHeight = placement_.cellHeight;
        const int areaHeight = size_.rows * cellHeight;
        const int pictureBottom = placement_.picture.top + placement_.picture.height;
        const int bottom = std::min((tile.top + tile.height) * cellHeight, std::max(pictureBottom, tile.top * cellHeight + 1));
        // xterm moves the cursor to the row nearest the image's end and
        // scrolls where that is below the last: an image ends in the top half
        // of the last row at most, and a tile above the last row keeps its
        // image above it.
        const int limit = tile.top + tile.height < size_.rows ? areaHeight - cellHeight : areaHeight - (cellHeight + 1) / 2;
        for (int top = tile.top * cellHeight; top >= 0; top -= cellHeight) {
            for (int end = top + (bottom - top + 5) / 6 * 6; end <= limit; end += 6) {
                if (end % cellHeight == 0 || end >= pictureBottom) {
                    return {{tile.left * placement_.cellWidth, top, tile.width * placement_.cellWidth, end - top}};
                }
            }
        }
        // No image fits: the tile's upper rows and its last row apart. A
        // single row has one from six rows higher at most, on a text area of
        // more rows than that.
        if (tile.height == 1) return {};
        std::vector<Area> areas = sixelAreas({tile.left, tile.top, tile.width, tile.height - 1});
        const std::vector<Area> last = sixelAreas({tile.left, tile.top + tile.height - 1, tile.width, 1});
        areas.insert(areas.end(), last.begin(), last.end());
        return areas;
    }

    Mode mode_;
    Palette palette_;
    Backdrop backdrop_;
    TerminalSize size_;
    PixelPlacement placement_;
    // The pixels on the screen: images of the cells that changed are a
    // fraction of an image of the whole picture, in bytes and in time.
    std::vector<std::uint8_t> shown_;
};

}  // namespace

std::unique_ptr<Painter> makePainter(const Detected& detected, const Palette& palette, const TerminalSize& size) {
    // Each canvas is drawn in this thread: the canvases are small, and
    // libchafa's own pool, a thread for each processor, took longer to
    // start than all the drawing it would share out.
    chafa_set_n_threads(1);
    if (isPixelMode(detected.mode)) {
        const PixelPlacement placement = placePixels(size, kWidth, kHeight);
        const bool known = placement.cellWidth > 0;
        const bool fits = known && placement.cellWidth * size.columns >= kWidth &&
                          placement.cellHeight * size.rows >= kHeight;
        if (fits || (!known && detected.mode == Mode::sixel)) return std::make_unique<PixelPainter>(detected, palette);
        Detected blocks = detected;
        blocks.mode = detected.textMode;
        return std::make_unique<BlockPainter>(blocks, palette);
    }
    return std::make_unique<BlockPainter>(detected, palette);
}

}  // namespace zcurve::terminal
