// The program in a real terminal emulator: tmux, driven with send-keys and
// read back with capture-pane. A pane of a known size runs a small script
// that writes a marker line, starts the program with the protocol on two
// FIFOs and descriptor 3 on the pane, then reads lines as a shell would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fit.h"
#include "support/child.h"
#include "terminal/test_rig.h"

namespace zcurve::terminal {
namespace {

using namespace testing;
using protocol::Type;

// A colour as tmux reports it: the default, an index, or red-green-blue.
struct Colour {
    enum Kind { standard, indexed, rgb } kind = standard;
    int value = 0;  // the index, or 0xRRGGBB
    bool operator<(const Colour& other) const {
        return kind != other.kind ? kind < other.kind : value < other.value;
    }
    bool operator==(const Colour& other) const { return kind == other.kind && value == other.value; }
};

struct Cell {
    std::string symbol;
    Colour foreground, background;
    // The colours one sees: the background where the symbol leaves it, the
    // foreground where the symbol draws.
    std::set<Colour> visible() const {
        std::set<Colour> colours;
        if (symbol != "\u2588") colours.insert(background);
        if (symbol != " ") colours.insert(foreground);
        return colours;
    }
};

// The screen of `capture-pane -e`: one row of cells a line, the attributes
// carried on from cell to cell and line to line. A foreground of the first
// eight in bold is its bright form, as xterm shows it.
std::vector<std::vector<Cell>> parseCapture(const std::string& text) {
    std::vector<std::vector<Cell>> rows(1);
    Colour foreground, background;
    bool bold = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            const std::size_t end = text.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') {
                std::vector<int> numbers;
                std::stringstream fields(text.substr(i + 2, end - i - 2));
                for (std::string field; std::getline(fields, field, ';');) numbers.push_back(field.empty() ? 0 : std::stoi(field));
                if (numbers.empty()) numbers.push_back(0);
                for (std::size_t k = 0; k < numbers.size(); ++k) {
                    const int n = numbers[k];
                    if (n == 0) {
                        foreground = background = Colour{};
                        bold = false;
                    } else if (n == 1) bold = true;
                    else if (n == 22) bold = false;
                    else if (n == 39) foreground = Colour{};
                    else if (n == 49) background = Colour{};
                    else if (n >= 30 && n <= 37) foreground = {Colour::indexed, n - 30};
                    else if (n >= 90 && n <= 97) foreground = {Colour::indexed, n - 90 + 8};
                    else if (n >= 40 && n <= 47) background = {Colour::indexed, n - 40};
                    else if (n >= 100 && n <= 107) background = {Colour::indexed, n - 100 + 8};
                    else if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
                        // Through a named reference: GCC 12 with the sanitizers
                        // assigns a braced list to a conditional's lvalue wrongly.
                        Colour& target = n == 38 ? foreground : background;
                        target = Colour{Colour::indexed, numbers[k + 2]};
                        k += 2;
                    } else if ((n == 38 || n == 48) && k + 4 < numbers.size() && numbers[k + 1] == 2) {
                        Colour& target = n == 38 ? foreground : background;
                        target = Colour{Colour::rgb, (numbers[k + 2] << 16) | (numbers[k + 3] << 8) | numbers[k + 4]};
                        k += 4;
                    }
                }
            }
            i = end + 1;
        } else {
            std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            Colour shown = foreground;
            if (bold && shown.kind == Colour::indexed && shown.value < 8) shown.value += 8;
            rows.back().push_back({text.substr(i, length), shown, background});
            i += length;
        }
    }
    return rows;
}

// What tmux, asked on the server of socket, writes to its standard output.
std::string runTmux(const std::string& socket, const std::string& arguments) {
    const std::string line = "tmux -u -f /dev/null -L " + socket + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// How the pane's shell starts the program: on the pane, or in GNU screen on
// the pane (with screen's own settings: no alternate screen, no background
// colour erase).
enum class Launch { direct, inScreen };

// A tmux server of its own, one session, and a temporary folder with the
// protocol's FIFOs and the pane's script. The script runs in bash with job
// control, as an interactive shell runs a command: the program stopped by
// Ctrl+Z leaves the status 148, and a line "fg" typed then brings it back.
class Pane {
public:
    Pane(int columns, int rows, const std::string& environment, Launch launch = Launch::direct) {
        char pattern[] = "/tmp/zcurve-terminal-tmux-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        socket_ = "zcurve-terminal-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_);
        ::mkfifo((dir_ + "/in").c_str(), 0600);
        ::mkfifo((dir_ + "/out").c_str(), 0600);
        const std::string program = "env -i " + environment + " '" ZCURVE_TERMINAL_BINARY "' <'" + dir_ +
                                    "/in' 3>&1 >'" + dir_ + "/out' 2>/dev/null";
        const std::string status = "echo \"status $?\" >'" + dir_ + "/status'";
        std::string run = program + "\n" + status + "\n";
        if (launch == Launch::inScreen) {
            std::ofstream(dir_ + "/screenrc") << "startup_message off\n";
            // screen's window stays until a line is typed in it.
            std::ofstream(dir_ + "/inner.sh") << program << "\n" << status << "\nread line\n";
            run = "screen -q -c '" + dir_ + "/screenrc' -S " + socket_ + " sh '" + dir_ + "/inner.sh'\n";
        }
        std::ofstream(dir_ + "/pane.sh")
            << "set -m\n"
            << "trap : INT\n"  // the shell lives on after a Ctrl+C that ends the program
            << "printf 'zcurve marker line\\n'\n"
            << run
            << "read line\n"
            << "if [ \"$line\" = fg ]; then fg; " << status << "; read line; fi\n"
            << "printf 'typed: %s\\n' \"$line\"\nread line\n";
        tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " 'bash --norc --noprofile " + dir_ + "/pane.sh'");
        // The script blocks opening its FIFOs until this end has them: the
        // input opened for reading and writing does not wait for the reader.
        const int toProgram = ::open((dir_ + "/in").c_str(), O_RDWR);
        const int fromProgram = ::open((dir_ + "/out").c_str(), O_RDONLY);
        zcurveEnd_.emplace(toProgram, fromProgram);
    }
    ~Pane() {
        zcurveEnd_.reset();
        std::system(("screen -S " + socket_ + " -X quit >/dev/null 2>&1").c_str());
        tmux("kill-server");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    std::string tmux(const std::string& arguments) const { return runTmux(socket_, arguments); }
    std::vector<std::vector<Cell>> screen() const { return parseCapture(tmux("capture-pane -p -e")); }
    std::string text() const { return tmux("capture-pane -p"); }
    std::string status() const {
        std::ifstream in(dir_ + "/status");
        std::string line;
        std::getline(in, line);
        return line;
    }
    ZcurveEnd& talk() { return *zcurveEnd_; }
    const std::string& socket() const { return socket_; }

private:
    static inline int count_ = 0;
    std::string dir_;
    std::string socket_;
    std::optional<ZcurveEnd> zcurveEnd_;
};

// Waits until holds(), asking again every 20 ms (tmux tells no change).
template <typename Condition>
bool eventually(Condition holds) {
    const auto end = Clock::now() + zcurve::testing::kPatience;
    while (!holds()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The four edges alone, one pixel wide, on the background.
std::vector<std::uint8_t> edgesOnly() {
    std::vector<std::uint8_t> picture(640 * 480, 0);
    drawEdges(picture);
    return picture;
}

// How each colour of the test picture shows in one of the block modes.
struct ColourMode {
    const char* what;
    std::string environment;
    Colour black, top, left, right, bottom;
};

// The xterm 256 colours nearest a colour (the 6 × 6 × 6 cube from 16 and the
// grey ramp from 232; libchafa leaves the first 16 alone, as the user may
// have changed them).
Colour nearest256(protocol::Rgb colour) {
    auto distance = [&](int r, int g, int b) {
        return (r - colour.red) * (r - colour.red) + (g - colour.green) * (g - colour.green) +
               (b - colour.blue) * (b - colour.blue);
    };
    constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
    int best = 16;
    int bestDistance = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        int r, g, b;
        if (i < 232) {
            r = kLevels[static_cast<std::size_t>((i - 16) / 36)];
            g = kLevels[static_cast<std::size_t>((i - 16) / 6 % 6)];
            b = kLevels[static_cast<std::size_t>((i - 16) % 6)];
        } else {
            r = g = b = 8 + 10 * (i - 232);
        }
        if (distance(r, g, b) < bestDistance) {
            bestDistance = distance(r, g, b);
            best = i;
        }
    }
    return {Colour::indexed, best};
}

Colour rgbOf(std::uint8_t index) {
    const protocol::Rgb c = palette()[index];
    return {Colour::rgb, (c.red << 16) | (c.green << 8) | c.blue};
}

std::vector<ColourMode> colourModes() {
    const protocol::Palette p = palette();
    return {
        {"truecolour", "TERM=tmux-256color COLORTERM=truecolor LANG=C.UTF-8", rgbOf(0), rgbOf(kTopEdge), rgbOf(kLeftEdge),
         rgbOf(kRightEdge), rgbOf(kBottomEdge)},
        {"256 colours", "TERM=tmux-256color LANG=C.UTF-8", nearest256(p[0]), nearest256(p[kTopEdge]), nearest256(p[kLeftEdge]),
         nearest256(p[kRightEdge]), nearest256(p[kBottomEdge])},
        // The terminal's 16 colours by name: black 0; light green 10, light
        // red 9, light cyan 14, light magenta 13 (the graphics mode's 12, 11
        // and 13 in the terminals' order, where red comes before blue).
        {"16 colours", "TERM=xterm-16color LANG=C.UTF-8", {Colour::indexed, 0}, {Colour::indexed, 10}, {Colour::indexed, 9},
         {Colour::indexed, 14}, {Colour::indexed, 13}},
    };
}

// Every cell of the screen as the picture fitted to `cells` should show it:
// each edge's cells its colour on black, the corners left out (three colours
// meet in two), every other cell black.
std::string mismatches(const std::vector<std::vector<Cell>>& screen, const Area& cells, int columns, int rows,
                       const ColourMode& mode) {
    std::string found;
    const int right = cells.left + cells.width - 1;
    const int bottom = cells.top + cells.height - 1;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const bool cornerRow = y == cells.top || y == bottom;
            const bool cornerColumn = x == cells.left || x == right;
            if (cornerRow && cornerColumn) continue;
            std::set<Colour> expected = {mode.black};
            const bool inside = x >= cells.left && x <= right && y >= cells.top && y <= bottom;
            if (inside && x == cells.left) expected.insert(mode.left);
            if (inside && x == right) expected.insert(mode.right);
            if (inside && y == cells.top) expected.insert(mode.top);
            if (inside && y == bottom) expected.insert(mode.bottom);
            // tmux leaves the cells cleared at the end of a line out of its
            // capture: they show the background of the clearing.
            const bool captured = y < static_cast<int>(screen.size()) &&
                                  x < static_cast<int>(screen[static_cast<std::size_t>(y)].size());
            const std::set<Colour> shown =
                captured ? screen[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].visible()
                         : std::set<Colour>{mode.black};
            if (y >= static_cast<int>(screen.size()) || shown != expected) {
                found += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
                if (found.size() > 200) return found;
            }
        }
    }
    return found;
}

bool skipWithoutTmux() { return !onPath("tmux"); }

TEST(TerminalTmux, BlocksShowTheEdgesAndCloseGivesTheScreenBack) {
    if (skipWithoutTmux()) GTEST_SKIP() << "needs tmux";
    for (const ColourMode& mode : colourModes()) {
        Pane pane(80, 24, mode.environment);
        ASSERT_TRUE(pane.talk().hello()) << mode.what;
        std::optional<Reply> reply = pane.talk().next();
        ASSERT_TRUE(reply && reply->type == Type::ready) << mode.what;
        ASSERT_TRUE(pane.talk().show(edgesOnly(), 1)) << mode.what;
        reply = pane.talk().next();
        ASSERT_TRUE(reply && reply->type == Type::presented) << mode.what;
        // 80 × 24 cells twice as tall as wide: 64 columns from column 8, all 24 rows.
        const Area cells{8, 0, 64, 24};
        std::string wrong;
        EXPECT_TRUE(eventually([&] { return (wrong = mismatches(pane.screen(), cells, 80, 24, mode)).empty(); }))
            << mode.what << ": cells not as the picture shows them:" << wrong;
        // The alternate screen, the cursor hidden at the start of the last
        // row, where the user's closing line echoes.
        EXPECT_EQ(pane.tmux("display -p '#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}'"), "1 0 0,23\n")
            << mode.what;

        ASSERT_TRUE(pane.talk().close()) << mode.what;
        reply = pane.talk().next();
        ASSERT_TRUE(reply && reply->type == Type::closed) << mode.what;
        EXPECT_TRUE(eventually([&] { return pane.status() == "status 0"; })) << mode.what;
        EXPECT_EQ(pane.text().substr(0, 19), "zcurve marker line\n") << mode.what;
        EXPECT_EQ(pane.tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n") << mode.what;
    }
}

TEST(TerminalTmux, ANewSizeDrawsThePictureAgainToFit) {
    if (skipWithoutTmux()) GTEST_SKIP() << "needs tmux";
    const ColourMode mode = colourModes()[0];
    Pane pane(80, 24, mode.environment);
    ASSERT_TRUE(pane.talk().hello());
    ASSERT_TRUE(pane.talk().next());
    ASSERT_TRUE(pane.talk().show(edgesOnly(), 1));
    ASSERT_TRUE(pane.talk().next());
    pane.tmux("resize-window -x 100 -y 30");
    // 30 rows are 60 widths, 4:3 of them 80 columns, from column 10.
    const Area cells{10, 0, 80, 30};
    std::string wrong;
    EXPECT_TRUE(eventually([&] { return (wrong = mismatches(pane.screen(), cells, 100, 30, mode)).empty(); }))
        << "not redrawn to fit 100 × 30:" << wrong;
}

TEST(TerminalTmux, CtrlCDuringThePictureLeavesAWorkingTerminal) {
    if (skipWithoutTmux()) GTEST_SKIP() << "needs tmux";
    Pane pane(80, 24, colourModes()[0].environment);
    ASSERT_TRUE(pane.talk().hello());
    ASSERT_TRUE(pane.talk().next());
    ASSERT_TRUE(pane.talk().show(edgesOnly(), 1));
    ASSERT_TRUE(pane.talk().next());
    ASSERT_TRUE(eventually([&] { return pane.tmux("display -p '#{alternate_on}'") == "1\n"; }));
    pane.tmux("send-keys C-c");
    EXPECT_TRUE(pane.talk().ended()) << "the program did not end";
    EXPECT_TRUE(eventually([&] { return pane.status() == "status 130"; })) << pane.status();
    EXPECT_TRUE(eventually([&] { return pane.tmux("display -p '#{alternate_on} #{cursor_flag}'") == "0 1\n"; }));
    EXPECT_EQ(pane.text().substr(0, 19), "zcurve marker line\n");
    // The terminal still echoes and ends lines: the shell reads what is typed.
    pane.tmux("send-keys 'still here' Enter");
    EXPECT_TRUE(eventually([&] { return pane.text().find("still here\ntyped: still here\n") != std::string::npos; }))
        << pane.text();
}

// The picture's cells and the rows above the last, where the closing line
// echoes: the edges where they were drawn.
std::string mismatchesAbove(const Pane& pane, const Area& cells, int columns, int rows, const ColourMode& mode) {
    std::vector<std::vector<Cell>> screen = pane.screen();
    if (static_cast<int>(screen.size()) >= rows) screen[static_cast<std::size_t>(rows - 1)].clear();
    std::string wrong = mismatches(screen, cells, columns, rows - 1, mode);
    return wrong;
}

TEST(TerminalTmux, TheClosingWaitKeepsThePictureWhereItWasDrawn) {
    if (skipWithoutTmux()) GTEST_SKIP() << "needs tmux";
    const ColourMode mode = colourModes()[0];
    Pane pane(80, 24, mode.environment);
    ASSERT_TRUE(pane.talk().hello());
    ASSERT_TRUE(pane.talk().next());
    ASSERT_TRUE(pane.talk().show(edgesOnly(), 1));
    ASSERT_TRUE(pane.talk().next());
    const Area cells{8, 0, 64, 24};
    std::string wrong;
    ASSERT_TRUE(eventually([&] { return (wrong = mismatches(pane.screen(), cells, 80, 24, mode)).empty(); })) << wrong;
    // zcurve's line end after the last frame, then a closing line longer
    // than the screen is wide, echoed as the terminal echoes it, and its Enter.
    std::string tty = pane.tmux("display -p '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    const int fd = ::open(tty.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << tty;
    const std::string written = "\r\r\n" + std::string(200, 'x') + "\r\n";
    ASSERT_EQ(::write(fd, written.data(), written.size()), static_cast<ssize_t>(written.size()));
    ::close(fd);
    // The x written last shows on the last row: all of it is there.
    ASSERT_TRUE(eventually([&] {
        const std::string text = pane.text();
        return text.find("xxxxxxxxxx") != std::string::npos;
    }));
    EXPECT_EQ(mismatchesAbove(pane, cells, 80, 24, mode), "") << "the picture moved";
}

// Row `row` of the pane's text, without the spaces that end it.
std::string rowText(const Pane& pane, int row) {
    std::stringstream lines(pane.text());
    std::string line;
    for (int y = 0; y <= row && std::getline(lines, line); ++y) {
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The closing line as the terminal echoes it, typed in parts during the
// frames and after them, stays whole on the last row, the cursor after it,
// whatever the frames draw and when the pane grows or shrinks.
TEST(TerminalTmux, TheClosingLineEchoesWholeThroughTheFramesAndAResize) {
    if (skipWithoutTmux()) GTEST_SKIP() << "needs tmux";
    Pane pane(80, 24, colourModes()[0].environment);
    ASSERT_TRUE(pane.talk().hello());
    ASSERT_TRUE(pane.talk().next());
    ASSERT_TRUE(pane.talk().show(pictureAfter(1), 1));
    ASSERT_TRUE(pane.talk().next());
    const std::string cursor = "display -p '#{cursor_x},#{cursor_y}'";
    ASSERT_TRUE(eventually([&] { return pane.tmux(cursor) == "0,23\n"; })) << pane.tmux(cursor);
    pane.tmux("send-keys hello");
    ASSERT_TRUE(eventually([&] { return rowText(pane, 23) == "hello"; })) << pane.text();
    for (std::uint32_t frame = 2; frame <= 30; ++frame) {
        ASSERT_TRUE(pane.talk().show(pictureAfter(static_cast<int>(frame)), frame));
        ASSERT_TRUE(pane.talk().next());
    }
    pane.tmux("send-keys ' world'");
    EXPECT_TRUE(eventually([&] { return rowText(pane, 23) == "hello world"; })) << pane.text();
    EXPECT_EQ(pane.tmux(cursor), "11,23\n");
    struct Size {
        int columns, rows;
    };
    for (const Size size : {Size{100, 30}, Size{80, 20}}) {
        pane.tmux("resize-window -x " + std::to_string(size.columns) + " -y " + std::to_string(size.rows));
        const int last = size.rows - 1;
        EXPECT_TRUE(eventually([&] { return rowText(pane, last) == "hello world"; }))
            << size.rows << " rows: " << pane.text();
        EXPECT_EQ(pane.tmux(cursor), "11," + std::to_string(last) + "\n") << size.rows << " rows";
        EXPECT_EQ(pane.text().find("hello"), pane.text().rfind("hello")) << size.rows << " rows: " << pane.text();
    }
}

TEST(TerminalTmux, CtrlZGivesTheShellItsScreenAndFgDrawsThePictureWhole) {
    if (skipWithoutTmux() || !onPath("bash")) GTEST_SKIP() << "needs tmux and bash";
    const ColourMode mode = colourModes()[0];
    Pane pane(80, 24, mode.environment);
    ASSERT_TRUE(pane.talk().hello());
    ASSERT_TRUE(pane.talk().next());
    ASSERT_TRUE(pane.talk().show(edgesOnly(), 1));
    ASSERT_TRUE(pane.talk().next());
    const Area cells{8, 0, 64, 24};
    ASSERT_TRUE(eventually([&] { return mismatches(pane.screen(), cells, 80, 24, mode).empty(); }));
    pane.tmux("send-keys C-z");
    // Stopped (128 + SIGTSTP's 20), the shell's screen back with its cursor.
    EXPECT_TRUE(eventually([&] { return pane.status() == "status 148"; })) << pane.status();
    EXPECT_TRUE(eventually([&] { return pane.tmux("display -p '#{alternate_on} #{cursor_flag}'") == "0 1\n"; }))
        << pane.tmux("display -p '#{alternate_on} #{cursor_flag}'");
    EXPECT_EQ(pane.text().substr(0, 19), "zcurve marker line\n");
    pane.tmux("send-keys fg Enter");
    std::string wrong;
    EXPECT_TRUE(eventually([&] { return (wrong = mismatches(pane.screen(), cells, 80, 24, mode)).empty(); }))
        << "not drawn again after fg:" << wrong;
    EXPECT_EQ(pane.tmux("display -p '#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}'"), "1 0 0,23\n");
    ASSERT_TRUE(pane.talk().close());
    const std::optional<Reply> reply = pane.talk().next();
    ASSERT_TRUE(reply && reply->type == Type::closed);
}

TEST(TerminalTmux, ACellShowsOnlyTheScreensSixteenColours) {
    if (skipWithoutTmux()) GTEST_SKIP() << "needs tmux";
    const protocol::Palette p = palette();
    for (const ColourMode& mode : {colourModes()[0], colourModes()[1]}) {
        std::set<Colour> sixteen;
        for (std::uint8_t i = 0; i < 16; ++i) sixteen.insert(mode.what == std::string("truecolour") ? rgbOf(i) : nearest256(p[i]));
        Pane pane(80, 24, mode.environment);
        ASSERT_TRUE(pane.talk().hello());
        ASSERT_TRUE(pane.talk().next());
        ASSERT_TRUE(pane.talk().show(edgedPicture(), 1));
        ASSERT_TRUE(pane.talk().next());
        // The right edge in place: the picture is painted.
        ASSERT_TRUE(eventually([&] {
            const auto screen = pane.screen();
            return screen.size() > 12 && screen[12].size() > 71 && screen[12][71].visible().count(mode.right) == 1;
        })) << mode.what;
        std::string outside;
        for (const auto& row : pane.screen()) {
            for (const Cell& cell : row) {
                for (const Colour& colour : cell.visible()) {
                    if (sixteen.count(colour) == 0 && outside.size() < 200) {
                        outside.append(" ").append(std::to_string(colour.kind));
                        outside.append(":").append(std::to_string(colour.value));
                    }
                }
            }
        }
        EXPECT_EQ(outside, "") << mode.what << ": colours outside the 16";
    }
}

TEST(TerminalTmux, GnuScreenShowsTheBlackAndGetsItsScreenBack) {
    if (skipWithoutTmux() || !onPath("screen")) GTEST_SKIP() << "needs tmux and GNU screen";
    // GNU screen's terminal has 8 colours and no background colour erase;
    // screen draws the program's screen on tmux's pane.
    Pane pane(80, 24, "TERM=screen LANG=C.UTF-8", Launch::inScreen);
    ASSERT_TRUE(pane.talk().hello());
    ASSERT_TRUE(pane.talk().next());
    ASSERT_TRUE(pane.talk().show(edgesOnly(), 1));
    ASSERT_TRUE(pane.talk().next());
    // Every cell black but the edges', each in its hue made bright by the
    // bold attribute: light green 10, light red 9, light cyan 14 and light
    // magenta 13 in the terminals' order.
    const Colour black{Colour::indexed, 0};
    const ColourMode mode{"8 colours in screen", "", black, {Colour::indexed, 10}, {Colour::indexed, 9},
                          {Colour::indexed, 14}, {Colour::indexed, 13}};
    const Area cells{8, 0, 64, 24};
    std::string wrong;
    EXPECT_TRUE(eventually([&] { return (wrong = mismatches(pane.screen(), cells, 80, 24, mode)).empty(); }))
        << "cells not as the picture shows them:" << wrong;
    ASSERT_TRUE(pane.talk().close());
    const std::optional<Reply> reply = pane.talk().next();
    ASSERT_TRUE(reply && reply->type == Type::closed);
    ASSERT_TRUE(eventually([&] { return pane.status() == "status 0"; }));
    // screen has no alternate screen by default: the picture is cleared away.
    EXPECT_TRUE(eventually([&] {
        for (const auto& row : pane.screen()) {
            for (const Cell& cell : row) {
                if (cell.symbol != " " || !(cell.background == Colour{})) return false;
            }
        }
        return true;
    })) << pane.tmux("capture-pane -p -e");
}

// The colours that show anywhere on the pane.
std::set<Colour> coloursShown(const Pane& pane) {
    std::set<Colour> shown;
    for (const auto& row : pane.screen()) {
        for (const Cell& cell : row) {
            const std::set<Colour> visible = cell.visible();
            shown.insert(visible.begin(), visible.end());
        }
    }
    return shown;
}

// zcurve's finished picture keeps each of its colours on a terminal of eight
// colours (xterm's entry, GNU screen's) and without the block elements:
// every colour that shows in truecolour quadrants shows there too, as the
// terminal's nearest, in its hue (bright through bold where the light ones
// are).
TEST(TerminalTmux, EachColourOfThePictureShowsInEightColoursAndWithoutBlocks) {
    if (skipWithoutTmux() || !onPath("screen")) GTEST_SKIP() << "needs tmux and GNU screen";
    const std::vector<std::uint8_t> picture = pictureAfter(30);
    auto shownIn = [&](const std::string& environment, Launch launch) {
        Pane pane(80, 24, environment, launch);
        std::set<Colour> shown;
        if (!pane.talk().hello() || !pane.talk().next() || !pane.talk().show(picture, 1) || !pane.talk().next()) {
            return shown;
        }
        // The picture is drawn when its red (in every tenth frame) shows,
        // in all three ways of naming it.
        const std::set<Colour> red = {rgbOf(4), nearest256(palette()[4]), {Colour::indexed, 1}};
        eventually([&] {
            shown = coloursShown(pane);
            return std::any_of(red.begin(), red.end(), [&](const Colour& c) { return shown.count(c) == 1; });
        });
        return coloursShown(pane);
    };
    // The screen's colour of each index as truecolour shows it.
    std::set<std::uint8_t> indices;
    for (const Colour& colour : shownIn("TERM=tmux-256color COLORTERM=truecolor LANG=C.UTF-8", Launch::direct)) {
        for (std::uint8_t i = 0; i < 16; ++i) {
            if (colour == rgbOf(i)) indices.insert(i);
        }
    }
    // The black, light blue frames, yellow points and red edges.
    ASSERT_EQ(indices, (std::set<std::uint8_t>{0, 4, 9, 14}));
    // The screen's 16 in the terminals' order: blue and red change places,
    // and cyan and brown (the terminals' yellow); 8 to 15 are the bright 0 to 7.
    constexpr std::array<int, 16> kTerminalOrder = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    std::set<Colour> eight;
    std::set<Colour> indexed256;
    for (const std::uint8_t i : indices) {
        eight.insert({Colour::indexed, kTerminalOrder[i]});
        indexed256.insert(nearest256(palette()[i]));
    }
    EXPECT_EQ(shownIn("TERM=xterm LANG=C.UTF-8", Launch::direct), eight) << "xterm's 8 colours";
    EXPECT_EQ(shownIn("TERM=screen LANG=C.UTF-8", Launch::inScreen), eight) << "GNU screen";
    EXPECT_EQ(shownIn("TERM=tmux-256color LC_ALL=C", Launch::direct), indexed256) << "256 colours in ASCII";
}

// zcurve itself in a pane of a tmux server of its own, with its terminal
// display: the pane's script writes a marker line, runs zcurve on the pane
// with --display terminal, keeps its status, then reads a line as the shell
// would read its next command and echoes it.
class RunPane {
public:
    RunPane(int columns, int rows) {
        char pattern[] = "/tmp/zcurve-terminal-run-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        socket_ = "zcurve-terminal-run-" + std::to_string(::getpid()) + "-" + std::to_string(++count_);
        std::ofstream(dir_ + "/pane.sh")
            << "env -i TERM=tmux-256color COLORTERM=truecolor LANG=C.UTF-8 '" ZCURVE_BINARY "' --display terminal\n"
            << "echo \"status $?\" >'" << dir_ << "/status'\n"
            << "read line\nprintf 'typed: %s\\n' \"$line\"\nread line\n";
        tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " 'bash --norc --noprofile " + dir_ + "/pane.sh'");
    }
    ~RunPane() {
        tmux("kill-server");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    RunPane(const RunPane&) = delete;
    RunPane& operator=(const RunPane&) = delete;

    std::string tmux(const std::string& arguments) const { return runTmux(socket_, arguments); }
    std::string text() const { return tmux("capture-pane -p"); }
    // The modes a display program takes: the alternate screen, the cursor's
    // visibility, autowrap, the scrolling region's first and last rows.
    std::string modes() const {
        return tmux("display -p '#{alternate_on} #{cursor_flag} #{wrap_flag} #{scroll_region_upper} "
                    "#{scroll_region_lower}'");
    }
    std::string status() const {
        std::ifstream in(dir_ + "/status");
        std::string line;
        std::getline(in, line);
        return line;
    }
    // The pane's shell, then zcurve, then its display program, each the one
    // child of the one before; -1 until it is there.
    pid_t shell() const {
        const std::string pid = tmux("display -p '#{pane_pid}'");
        return pid.empty() ? -1 : static_cast<pid_t>(std::stoi(pid));
    }
    static pid_t childOf(pid_t parent) {
        std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        pid_t child = -1;
        return in >> child ? child : -1;
    }

private:
    static inline int count_ = 0;
    std::string dir_;
    std::string socket_;
};

// Whether pid is blocked in poll(2) with a timeout of its own, or with none.
// A poll made through ppoll(2), as qemu-user makes every program's, shows
// the address of its timeout in place of the milliseconds: none (0) for no
// timeout.
enum class Poll { paced, unbounded };
bool inPoll(pid_t pid, Poll which) {
    const std::vector<long long> call = zcurve::testing::blockedCall(pid);
    if (call.size() != 4) return false;
    const bool unbounded = which == Poll::unbounded;
    const zcurve::testing::KernelCalls& calls = zcurve::testing::kKernelCalls;
    if (call[0] == calls.poll) return unbounded ? static_cast<int>(call[3]) == -1 : static_cast<int>(call[3]) > 0;
    return call[0] == calls.ppoll && unbounded == (call[3] == 0);
}

// However the display program ends with the terminal taken (killed during
// the frames or in the closing wait, or stopped during the frames until
// zcurve's deadline for its answer passes and zcurve kills it), zcurve gives
// the terminal back before it writes more: the main screen, the cursor shown,
// lines wrapping, the whole screen scrolling; its stop message lands on the
// main screen, and the shell takes its next line, which wraps.
TEST(TerminalTmux, TheTerminalComesBackWhenTheProgramDies) {
    if (skipWithoutTmux() || !onPath("bash")) GTEST_SKIP() << "needs tmux and bash";
    struct Case {
        const char* what;
        int signal;
        bool closingWait;  // else during the frames, while the program paces an answer
    };
    const Case cases[] = {
        {"killed during the frames", SIGKILL, false},
        {"killed in the closing wait", SIGKILL, true},
        {"stopped past the deadline", SIGSTOP, false},
    };
    for (const Case& c : cases) {
        RunPane pane(80, 24);
        pid_t zcurve = -1;
        pid_t program = -1;
        ASSERT_TRUE(eventually([&] { return pane.shell() > 0 && (zcurve = RunPane::childOf(pane.shell())) > 0; }))
            << c.what;
        // The two colours and the three pauses; the closing line is left.
        pane.tmux("send-keys 3 Enter 14 Enter Enter Enter Enter");
        ASSERT_TRUE(zcurve::testing::waitFor([&] { return (program = RunPane::childOf(zcurve)) > 0; })) << c.what;
        if (c.closingWait) {
            ASSERT_TRUE(zcurve::testing::waitFor([&] {
                return zcurve::testing::inConsoleWait(zcurve) && inPoll(program, Poll::unbounded);
            })) << c.what;
        } else {
            ASSERT_TRUE(zcurve::testing::waitFor([&] { return inPoll(program, Poll::paced); })) << c.what;
        }
        EXPECT_EQ(pane.modes(), "1 0 0 0 22\n") << c.what << ": the picture was not showing";
        ::kill(program, c.signal);
        // zcurve, in its closing wait with the picture gone, has the terminal back.
        EXPECT_TRUE(zcurve::testing::waitFor([&] {
            return zcurve::testing::processEnded(program) && zcurve::testing::inConsoleWait(zcurve);
        })) << c.what;
        EXPECT_TRUE(eventually([&] { return pane.modes() == "0 1 1 0 23\n"; })) << c.what << ": " << pane.modes();
        pane.tmux("send-keys Enter");
        EXPECT_TRUE(eventually([&] { return pane.status() == "status 0"; })) << c.what << ": " << pane.status();
        // The stop message below the last pause's, on the main screen.
        const std::string shown = pane.text();
        const std::size_t pause = shown.rfind("Pause - Please enter a blank line (to continue) or a DOS command.\n");
        const std::size_t stop = shown.find("\nStop - Program terminated.\n");
        EXPECT_TRUE(pause != std::string::npos && stop != std::string::npos && pause < stop) << c.what << ": " << shown;
        // "typed: " and 100 letters wrap onto a second row of 107 - 80 = 27.
        pane.tmux("send-keys " + std::string(100, 'y') + " Enter");
        EXPECT_TRUE(eventually([&] {
            return pane.text().find("\ntyped: " + std::string(73, 'y') + "\n" + std::string(27, 'y') + "\n") !=
                   std::string::npos;
        })) << c.what << ": " << pane.text();
    }
}

}  // namespace
}  // namespace zcurve::terminal
