// The terminal painters' figures over zcurve's 30 frames: the cells the
// block painter leaves against the cells libchafa picks for the same
// picture, and the bytes and time a frame of each painter.
#include "painter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/cell_screen.h"
#include "terminal/test_rig.h"

namespace zcurve::terminal {
namespace {

using testing::CellScreen;
using testing::Detection;
using testing::lookOf;
using testing::palette;
using testing::pictureAfter;
using testing::Shown;

// Modes without a case of their own get libchafa's truecolour canvas. The 240-colour canvas stands
// for 256 colours because it keeps to the palette above the first 16 entries, whose colours differ
// between terminals.
ChafaCanvasMode canvasMode(Mode mode) {
    switch (mode) {
    case Mode::indexed256: return CHAFA_CANVAS_MODE_INDEXED_240;
    case Mode::indexed16: return CHAFA_CANVAS_MODE_INDEXED_16;
    case Mode::indexed8: return CHAFA_CANVAS_MODE_INDEXED_8;
    case Mode::monochrome: return CHAFA_CANVAS_MODE_FGBG;
    default: return CHAFA_CANVAS_MODE_TRUECOLOR;
    }
}

// The cells libchafa picks for RGBA pixels of width × height on a canvas of
// columns × rows, in mode, from spaces, solid and quadrant blocks.
std::vector<Shown> chafaCells(Mode mode, const std::vector<std::uint8_t>& rgba, int width, int height, int columns,
                              int rows) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, canvasMode(mode));
    // Dithering and preprocessing would change the picture's colours before cells are picked, and
    // the counts would then show that change instead of the choice of cells.
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_work_factor(config, 1.0F);
    chafa_canvas_config_set_geometry(config, columns, rows);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    // A new symbol map is empty, so libchafa can pick only characters that carry one of these
    // tags.
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                                       CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF));
    chafa_canvas_config_set_symbol_map(config, symbols);
    // The canvas takes the configuration as it stands here, so every setting has to come before
    // this call.
    ChafaCanvas* canvas = chafa_canvas_new(config);
    // The last argument is the length of a row in bytes, four to a pixel without padding, which is
    // how rgbaOf lays out its rows.
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height, width * 4);
    std::vector<Shown> cells;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // The foreground 1 and background 0 stay only in two shades; in the other modes the
            // call below overwrites both.
            Shown cell{chafa_canvas_get_char_at(canvas, x, y), 1, 0};
            // In two shades libchafa's colours are its foreground and background.
            if (mode != Mode::monochrome) chafa_canvas_get_raw_colors_at(canvas, x, y, &cell.foreground, &cell.background);
            // Cells go in row by row, so cell (x, y) is at y × columns + x; cellsAgainstLibchafa
            // indexes by this order.
            cells.push_back(cell);
        }
    }
    chafa_canvas_unref(canvas);
    chafa_symbol_map_unref(symbols);
    chafa_canvas_config_unref(config);
    return cells;
}

// RGBA pixels of indices (width × height) at `scale` pixels a side each.
std::vector<std::uint8_t> rgbaOf(const std::vector<std::uint8_t>& indices, int width, int height, int scale) {
    const protocol::Palette colours = palette();
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            // Integer division repeats each index over a square: at scale 4, x from 0 to 3 reads
            // column 0 and x from 4 to 7 column 1. Every index must lie within the palette.
            const protocol::Rgb& c =
                colours[indices[static_cast<std::size_t>(y / scale) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x / scale)]];
            rgba.insert(rgba.end(), {c.red, c.green, c.blue, 0xFF});
        }
    }
    return rgba;
}

// The two differences are counted apart because a cell can differ in the first alone: a left half
// block and a right half block with their two colours exchanged look the same.
struct Count {
    long cells = 0;
    long otherCells = 0;  // another character or other colours
    long otherLooks = 0;  // another colour in some quadrant
};

void compare(const Shown& painted, const Shown& theirs, Count& count) {
    ++count.cells;
    // A space shows no foreground, so two spaces that differ only there count as the same cell.
    const bool spaces = painted.symbol == ' ' && theirs.symbol == ' ';
    if (painted.symbol != theirs.symbol || painted.background != theirs.background ||
        (!spaces && painted.foreground != theirs.foreground)) {
        ++count.otherCells;
    }
    // A cell of libchafa's without a look counts as different; without the first test, two missing
    // looks would compare equal.
    if (!lookOf(theirs) || lookOf(painted) != lookOf(theirs)) ++count.otherLooks;
}

struct Case {
    // Only the pointer is kept, so the text has to outlive the Case, as a literal does, or the
    // local string in main.
    const char* what;
    std::vector<std::string> environment;
    TerminalSize size;
};

const std::vector<std::string> kTruecolour = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
const std::vector<std::string> k256 = {"TERM=xterm-256color", "LANG=C.UTF-8"};
const std::vector<std::string> k16 = {"TERM=xterm-256color", "LANG=C.UTF-8", "ZCURVE_TERMINAL_GRAPHICS=16"};
const std::vector<std::string> k8 = {"TERM=xterm-256color", "LANG=C.UTF-8", "ZCURVE_TERMINAL_GRAPHICS=8"};
const std::vector<std::string> kTwoShades = {"TERM=vt100", "LANG=C.UTF-8"};

// Each cell the block painter leaves after each frame against libchafa's,
// given the picture reduced to the painter's sub-cells (4 × 4 pixels each,
// libchafa's 8 × 8 to a cell) and given the whole picture to scale itself.
void cellsAgainstLibchafa(const Case& c) {
    const Detection detection(c.environment);
    // Two sub-cells across and two down, one for each quadrant of a cell. This has to be the
    // placement the painter itself uses, or compare would be given cells from different places.
    const BlockPlacement placement = placeBlocks(c.size, protocol::kWidth, protocol::kHeight, 2, 2);
    const Area& area = placement.cells;
    // One painter and one screen serve all 30 frames, so each frame's bytes fall on what start and
    // the earlier frames left, as on a terminal.
    std::unique_ptr<Painter> painter = makePainter(detection.detected, palette(), c.size);
    CellScreen screen(c.size.columns, c.size.rows);
    std::string out;
    painter->start(c.size, out);
    screen.feed(out);
    Count fromGrid;
    Count fromWhole;
    for (int frame = 1; frame <= 30; ++frame) {
        const std::vector<std::uint8_t> picture = pictureAfter(frame);
        // The screen has already taken the earlier bytes; without this they would be fed to it
        // again.
        out.clear();
        painter->paint(picture.data(), out);
        screen.feed(out);
        const std::vector<std::uint8_t> grid =
            reduce(picture.data(), protocol::kWidth, protocol::kHeight, placement.gridWidth, placement.gridHeight);
        // Each cell is given four flat 4 × 4 squares here, so a difference lies in the choice of
        // character and colours. With the whole picture below, libchafa's own scaling counts as
        // well.
        const std::vector<Shown> gridCells =
            chafaCells(detection.detected.mode, rgbaOf(grid, placement.gridWidth, placement.gridHeight, 4),
                       placement.gridWidth * 4, placement.gridHeight * 4, area.width, area.height);
        const std::vector<Shown> wholeCells =
            chafaCells(detection.detected.mode, rgbaOf(picture, protocol::kWidth, protocol::kHeight, 1),
                       protocol::kWidth, protocol::kHeight, area.width, area.height);
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                // The screen is addressed from its own corner and libchafa's cells from the
                // area's, hence the offset on this side only.
                const Shown& painted = screen.at(area.left + x, area.top + y);
                const std::size_t at =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) + static_cast<std::size_t>(x);
                compare(painted, gridCells[at], fromGrid);
                compare(painted, wholeCells[at], fromWhole);
            }
        }
    }
    // One count of cells is enough, since both comparisons run once for each cell.
    std::printf("%-26s %7ld cells | sub-cells: %6ld other cells, %6ld other looks | whole picture: %6ld other "
                "cells, %6ld other looks\n",
                c.what, fromGrid.cells, fromGrid.otherCells, fromGrid.otherLooks, fromWhole.otherCells,
                fromWhole.otherLooks);
}

// The bytes of the 30 frames as the painter writes them, and the time it
// takes for them (the median of 21 series).
void framesOf(const Case& c) {
    const Detection detection(c.environment);
    std::vector<std::vector<std::uint8_t>> pictures;
    // The pictures are made before the clock starts, so that making them is not timed.
    for (int frame = 1; frame <= 30; ++frame) pictures.push_back(pictureAfter(frame));
    std::size_t total = 0;
    std::size_t largest = 0;
    std::vector<double> series;
    for (int run = 0; run < 21; ++run) {
        // A new painter for each series makes every series begin from the same state. What start
        // writes is neither timed nor counted, as out is cleared before the first frame.
        std::unique_ptr<Painter> painter = makePainter(detection.detected, palette(), c.size);
        std::string out;
        painter->start(c.size, out);
        // The sums begin again with each series, so those printed are the last one's, not 21
        // series added up.
        total = largest = 0;
        const auto begin = std::chrono::steady_clock::now();
        for (const std::vector<std::uint8_t>& picture : pictures) {
            out.clear();
            painter->paint(picture.data(), out);
            total += out.size();
            largest = std::max(largest, out.size());
        }
        series.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    // Index 10 is the middle of 21 values, with ten on either side; it has to change with the
    // number of series.
    std::nth_element(series.begin(), series.begin() + 10, series.end());
    std::printf("%-34s 30 frames %7zu bytes, largest %6zu, mean %6zu; %7.3f ms a frame\n", c.what, total, largest,
                total / 30, series[10] / 30);
}

}  // namespace
}  // namespace zcurve::terminal

// With an argument, "cells" or "frames": only those figures.
int main(int argc, char** argv) {
    using namespace zcurve::terminal;
    // Any argument other than the two names gives both sets of figures, as no argument does.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only != "frames") {
        std::printf("The block painter's cells against libchafa's, over the 30 frames:\n");
        const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
            {"truecolour", kTruecolour}, {"256 colours", k256}, {"16 colours", k16},
            {"8 colours", k8},           {"two shades", kTwoShades},
        };
        for (const auto& [name, environment] : modes) {
            // The first element names its type so that the list's type can be deduced; the others
            // then need only braces.
            for (const TerminalSize size : {TerminalSize{80, 24, 0, 0}, {200, 60, 0, 0}, {100, 40, 0, 0}}) {
                const std::string what =
                    name + " " + std::to_string(size.columns) + " x " + std::to_string(size.rows);
                cellsAgainstLibchafa({what.c_str(), environment, size});
            }
        }
    }
    if (only == "cells") return 0;
    std::printf("The painters' bytes and time:\n");
    // The sixel and kitty cases also give the terminal's size in pixels, from which a cell's size
    // follows: 804 / 100 and 684 / 40 give cells of 8 × 17, as do 1364 / 170 and 1024 / 60.
    for (const Case& c : std::vector<Case>{
             {"blocks truecolour 80 x 24", kTruecolour, {80, 24, 0, 0}},
             {"blocks truecolour 200 x 60", kTruecolour, {200, 60, 0, 0}},
             {"blocks 256 colours 80 x 24", k256, {80, 24, 0, 0}},
             {"blocks 16 colours 100 x 40", k16, {100, 40, 0, 0}},
             {"blocks two shades 80 x 24", kTwoShades, {80, 24, 0, 0}},
             {"sixel 100 x 40, scale 1", {"TERM=mlterm"}, {100, 40, 804, 684}},
             {"sixel 170 x 60, scale 2", {"TERM=mlterm"}, {170, 60, 1364, 1024}},
             {"kitty 100 x 40, scale 1", {"TERM=xterm-kitty"}, {100, 40, 804, 684}},
         }) {
        framesOf(c);
    }
    return 0;
}
