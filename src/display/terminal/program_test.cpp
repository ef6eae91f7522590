// The program itself on a pseudo-terminal: what it refuses, how every end
// gives the screen back, the pace of its answers and the bytes of a frame.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_helpers.h"
#include "terminal/test_rig.h"

namespace zcurve::terminal {
namespace {

using namespace testing;
using protocol::Type;

const std::vector<std::string> kTruecolour = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
// Entering: the alternate screen, the cursor hidden.
const std::string kEnter = "\033[?1049h\033[?25l";
// Giving back: attributes reset, the whole screen scrolling, lines wrapping,
// the screen cleared (where there is no alternate screen), the main screen,
// the cursor shown.
const std::string kGiveBack = "\033[0m\033[r\033[?7h\033[2J\033[?1049l\033[?25h";

struct Refusal {
    const char* what;
    std::vector<std::string> environment;
    bool onTerminal;
    std::uint16_t version;
    const char* reason;  // part of it
};

TEST(TerminalProgram, RefusesWithoutWritingOnTheTerminal) {
    const std::vector<Refusal> cases = {
        {"descriptor 3 a pipe", kTruecolour, false, 1, "descriptor 3 is not a terminal"},
        {"TERM=dumb", {"TERM=dumb"}, true, 1, "TERM=dumb"},
        {"no TERM", {}, true, 1, "TERM is not set"},
        {"another version", kTruecolour, true, 2, "version 2"},
    };
    for (const Refusal& c : cases) {
        Pty pty({24, 80, 0, 0});
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        Program program(c.environment, c.onTerminal ? pty.terminal() : pipeEnds[1]);
        ::close(pipeEnds[1]);
        if (c.version == 1) {
            ASSERT_TRUE(program.talk().hello()) << c.what;
        } else {
            // A hello of another version: its magic and version alone.
            ASSERT_TRUE(program.talk().send({7, 0, 0, 0, 0x01, 'Z', 'C', 'D', 'P',
                                             static_cast<std::uint8_t>(c.version), 0}))
                << c.what;
        }
        const std::optional<Reply> reply = program.talk().next();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->type, Type::failed) << c.what;
        EXPECT_NE(reply->reason.find(c.reason), std::string::npos) << c.what << ": " << reply->reason;
        const std::optional<int> status = program.wait();
        ASSERT_TRUE(status) << c.what;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << c.what;
        EXPECT_EQ(pty.take(), "") << c.what;
        char byte = 0;
        EXPECT_LE(::read(pipeEnds[0], &byte, 1), 0) << c.what;
        ::close(pipeEnds[0]);
    }
}

TEST(TerminalProgram, NothingOnTheTerminalBeforeHello) {
    // A new size, then the end of zcurve's messages; and an interrupt.
    for (const int signal : {SIGWINCH, SIGINT}) {
        Pty pty({24, 80, 0, 0});
        Program program(kTruecolour, pty.terminal());
        ::kill(program.pid(), signal);
        if (signal == SIGWINCH) program.talk().closeInput();
        const std::optional<int> status = program.wait();
        ASSERT_TRUE(status) << signal;
        if (signal == SIGWINCH) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
        } else {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
        }
        EXPECT_EQ(pty.take(), "") << signal;
    }
}

enum class Ending { close, endOfFile, malformed, secondHello, terminate, hangUp, interrupt, quit };

struct EndingCase {
    const char* what;
    Ending ending;
    int exitStatus;  // or the signal that ended it, below
    int signal;
};

TEST(TerminalProgram, EveryEndGivesTheScreenBack) {
    const std::vector<EndingCase> cases = {
        {"close", Ending::close, 0, 0},
        {"end of file", Ending::endOfFile, 1, 0},
        {"a length of 0", Ending::malformed, 1, 0},
        {"a second hello", Ending::secondHello, 1, 0},
        {"SIGTERM", Ending::terminate, 0, SIGTERM},
        {"SIGHUP", Ending::hangUp, 0, SIGHUP},
        {"SIGINT", Ending::interrupt, 0, SIGINT},
        {"SIGQUIT", Ending::quit, 0, SIGQUIT},
    };
    for (const EndingCase& c : cases) {
        Pty pty({24, 80, 0, 0});
        Program program(kTruecolour, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        std::optional<Reply> reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::ready) << c.what;
        EXPECT_EQ(written.substr(0, kEnter.size()), kEnter) << c.what;
        ASSERT_TRUE(program.talk().show(edgedPicture(), 1));
        reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::presented && reply->serial == 1) << c.what;

        switch (c.ending) {
        case Ending::close: program.talk().close(); break;
        case Ending::endOfFile: program.talk().closeInput(); break;
        case Ending::malformed: program.talk().send({0, 0, 0, 0, 0x03}); break;
        case Ending::secondHello: program.talk().hello(); break;
        case Ending::terminate: ::kill(program.pid(), SIGTERM); break;
        case Ending::hangUp: ::kill(program.pid(), SIGHUP); break;
        case Ending::interrupt: ::kill(program.pid(), SIGINT); break;
        case Ending::quit: ::kill(program.pid(), SIGQUIT); break;
        }
        reply = nextReading(program, pty, written);
        if (c.ending == Ending::close) {
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->type, Type::closed) << c.what;
        } else {
            EXPECT_FALSE(reply) << c.what;
        }
        const std::optional<int> status = program.wait();
        ASSERT_TRUE(status) << c.what;
        written += pty.take();
        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << c.what;
        } else {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitStatus) << c.what;
        }
        ASSERT_GE(written.size(), kGiveBack.size()) << c.what;
        EXPECT_EQ(written.substr(written.size() - kGiveBack.size()), kGiveBack) << c.what;
    }
}

TEST(TerminalProgram, AnswersNoSoonerThanARefreshPeriodApart) {
    Pty pty({24, 80, 0, 0});
    Program program(kTruecolour, pty.terminal());
    std::string written;
    ASSERT_TRUE(program.talk().hello());
    const std::optional<Reply> ready = nextReading(program, pty, written);
    ASSERT_TRUE(ready && ready->type == Type::ready);
    // Six presents at once: the first is answered without a wait, each
    // later one a refresh period (1/60 s) after the one before. The first
    // is sent no sooner than the presents, and each answer is read no
    // sooner than it is sent: answer k is read at least k − 1 periods
    // after the presents went, however late this side reads.
    std::vector<std::uint8_t> presents;
    for (std::uint32_t serial = 1; serial <= 6; ++serial) protocol::encodePresent(presents, serial);
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(program.talk().send(presents));
    for (std::uint32_t serial = 1; serial <= 6; ++serial) {
        const std::optional<Reply> reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::presented);
        EXPECT_EQ(reply->serial, serial);
        EXPECT_GE(reply->when - sent, (serial - 1) * 1'000'000us / 60) << "presented " << serial;
    }
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct FrameCase {
    const char* what;
    std::vector<std::string> environment;
    winsize size;
    std::string changedCell;  // the start of the one changed pixel's frame, or all of it
};

TEST(TerminalProgram, AFrameWritesOnlyWhatChanged) {
    const std::vector<FrameCase> cases = {
        // Blocks on 80 × 24: cells 8..71, a grid of 128 × 48 quadrants; pixel
        // (320, 240) is quadrant (64, 24), cell (32, 12), screen cell (40, 12):
        // row 13, column 41 counted from 1, after the cursor is saved where
        // the closing line echoes. One cell: one character.
        {"blocks", kTruecolour, {24, 80, 0, 0}, "\0337\033[13;41H"},
        // Sixel on 100 × 40 cells of 8 × 17 (804 × 684 with xterm's border):
        // the whole screen scrolling, then the picture at (80, 85), pixel
        // (320, 240) at screen (400, 325), cell (50, 19), whose image is 8
        // wide, of all it covers, from 323 down in whole bands that end on a
        // cell's bottom: 6 × 17 = 102 rows, 17 bands. The pixel is in its
        // row 2: band 0 is black's 59 ('z', all bits but 4) then 63 ('~')
        // seven times, and white's 4 ('C') in column 0; bands 1 to 16 are
        // black throughout. Then the rows above the last scrolling again,
        // the cursor back where it was saved before, after the closing
        // line's echo, in the text colours (light grey on black).
        {"sixel", {"TERM=xterm", "ZCURVE_TERMINAL_GRAPHICS=sixel"}, {40, 100, 804, 684},
         "\0337\033[r\033[20;51H\033P0;1;0q\"1;1;8;102#0;2;0;0;0#15;2;100;100;100#0z!7~$#15C-#0!8~" +
             repeated("-!8~", 15) + "\033\\\033[1;39r\0338\033[37;40m"},
    };
    for (const FrameCase& c : cases) {
        Pty pty(c.size);
        Program program(c.environment, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, written));
        std::vector<std::uint8_t> picture = edgedPicture();
        std::vector<std::string> frames;
        for (std::uint32_t serial = 1; serial <= 3; ++serial) {
            if (serial == 3) picture[240 * 640 + 320] = 15;
            written.clear();
            ASSERT_TRUE(program.talk().show(picture, serial));
            const std::optional<Reply> reply = nextReading(program, pty, written);
            ASSERT_TRUE(reply && reply->type == Type::presented) << c.what;
            frames.push_back(written);
        }
        EXPECT_GT(frames[0].size(), 0U) << c.what;
        EXPECT_EQ(frames[1], "") << c.what << ": the same picture again";
        EXPECT_EQ(frames[2].substr(0, c.changedCell.size()), c.changedCell) << c.what;
        if (std::string(c.what) == "blocks") {
            // The cell's colours and character, the cursor back, the text colours.
            std::size_t characters = 0;
            for (std::size_t i = 0; i < frames[2].size(); ++i) {
                if (frames[2][i] == '\033') {
                    while (i < frames[2].size() && !std::isalpha(static_cast<unsigned char>(frames[2][i]))) ++i;
                } else if ((static_cast<unsigned char>(frames[2][i]) & 0xC0) != 0x80) {
                    ++characters;
                }
            }
            EXPECT_EQ(characters, 1U) << c.what;
        } else {
            EXPECT_EQ(frames[2], c.changedCell) << c.what;
        }
    }
}

struct ChoiceCase {
    const char* what;
    std::vector<std::string> environment;
    winsize size;
    const char* shows;  // an image's start, or nothing: blocks
};

TEST(TerminalProgram, PixelsWhereTheWholePictureFitsAndBlocksElsewhere) {
    const std::vector<ChoiceCase> cases = {
        {"sixel in 800 × 680", {"TERM=mlterm", "LANG=C.UTF-8"}, {40, 100, 804, 684}, "\033P"},
        // 80 × 24 cells of 8 × 16 are 384 pixels high: the picture in blocks.
        {"sixel in 640 × 384", {"TERM=mlterm", "LANG=C.UTF-8"}, {24, 80, 640, 384}, nullptr},
        {"sixel, pixels unknown", {"TERM=mlterm", "LANG=C.UTF-8"}, {24, 80, 0, 0}, "\033P"},
        {"kitty in 800 × 680", {"TERM=xterm-kitty", "LANG=C.UTF-8"}, {40, 100, 804, 684}, "\033_G"},
        {"kitty, pixels unknown", {"TERM=xterm-kitty", "LANG=C.UTF-8"}, {24, 80, 0, 0}, nullptr},
    };
    for (const ChoiceCase& c : cases) {
        Pty pty(c.size);
        Program program(c.environment, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, written));
        written.clear();
        std::vector<std::uint8_t> picture(640 * 480, 0);
        for (int x = 0; x < 640; ++x) picture[static_cast<std::size_t>(x)] = kTopEdge;
        ASSERT_TRUE(program.talk().show(picture, 1));
        const std::optional<Reply> reply = nextReading(program, pty, written);
        ASSERT_TRUE(reply && reply->type == Type::presented) << c.what;
        if (c.shows != nullptr) {
            EXPECT_NE(written.find(c.shows), std::string::npos) << c.what;
        } else {
            // Block elements are U+2580 to U+259F, 0xE2 0x96 0x80 to 0xE2 0x96 0x9F in UTF-8.
            EXPECT_NE(written.find("\xE2\x96"), std::string::npos) << c.what;
            EXPECT_EQ(written.find("\033P"), std::string::npos) << c.what;
            EXPECT_EQ(written.find("\033_G"), std::string::npos) << c.what;
        }
    }
}

// The pixels that the images among a terminal's bytes draw, for a terminal
// whose cells have a known size: sixel images painted whole over their
// raster's rectangle and on to the bottom of the last cell row they reach
// in black (as mlterm paints them; a pixel no sixel sets counts as
// transparent), kitty's images as they are sent. Cursor positions come from
// ESC [ row ; column H and ESC [ r (home).
class ImageScreen {
public:
    ImageScreen(int width, int height, int cellWidth, int cellHeight)
        : width_(width), height_(height), cellWidth_(cellWidth), cellHeight_(cellHeight),
          rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            if (bytes.compare(i, 3, "\033[r") == 0) {
                row_ = column_ = 0;
                i += 3;
            } else if (bytes.compare(i, 2, "\033[") == 0) {
                const std::size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
                if (end == std::string::npos) return;
                if (bytes[end] == 'C') column_ += std::max(1, std::atoi(bytes.c_str() + i + 2));
                if (bytes[end] == 'H') {
                    const std::string fields = bytes.substr(i + 2, end - i - 2);
                    row_ = std::atoi(fields.c_str()) - 1;
                    column_ = std::atoi(fields.c_str() + fields.find(';') + 1) - 1;
                }
                i = end + 1;
            } else if (bytes.compare(i, 2, "\033P") == 0) {
                const std::size_t end = bytes.find("\033\\", i);
                if (end == std::string::npos) return;
                sixel(bytes.substr(i + 2, end - i - 2));
                i = end + 2;
            } else if (bytes.compare(i, 3, "\033_G") == 0) {
                const std::size_t end = bytes.find("\033\\", i);
                if (end == std::string::npos) return;
                kitty(bytes.substr(i + 3, end - i - 3));
                i = end + 2;
            } else {
                ++i;
            }
        }
    }

    // 0xRRGGBB of each pixel, row by row.
    const std::vector<int>& rgb() const { return rgb_; }
    // What no image should hold: pixels left transparent, pixels with an
    // alpha below 255, colours outside the 16.
    int transparent = 0;
    int translucent = 0;
    int strange = 0;
    int images = 0;

private:
    void put(int x, int y, int colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            rgb_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = colour;
        }
    }

    static bool isPalette(int colour) {
        for (const protocol::Rgb& c : palette()) {
            if (((c.red << 16) | (c.green << 8) | c.blue) == colour) return true;
        }
        return false;
    }

    // A sixel colour as the palette's colour that it says to the percent,
    // or else as it is.
    static int fromPercent(int r, int g, int b) {
        auto channel = [](int percent) { return (percent * 255 + 50) / 100; };
        for (const protocol::Rgb& c : palette()) {
            if (std::abs(channel(r) - c.red) <= 2 && std::abs(channel(g) - c.green) <= 2 &&
                std::abs(channel(b) - c.blue) <= 2) {
                return (c.red << 16) | (c.green << 8) | c.blue;
            }
        }
        return (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }

    void sixel(const std::string& body) {
        ++images;
        const std::size_t q = body.find('q');
        std::size_t i = q + 1;
        int rasterWidth = 0;
        int rasterHeight = 0;
        if (body[i] == '"') {
            const std::size_t end = body.find_first_not_of("0123456789;", i + 1);
            int fields[4] = {};
            std::sscanf(body.substr(i + 1, end - i - 1).c_str(), "%d;%d;%d;%d", &fields[0], &fields[1], &fields[2],
                        &fields[3]);
            rasterWidth = fields[2];
            rasterHeight = fields[3];
            i = end;
        }
        std::vector<int> image(static_cast<std::size_t>(rasterWidth) * static_cast<std::size_t>(rasterHeight), -1);
        std::map<int, int> registers;
        int current = 0;
        int x = 0;
        int band = 0;
        while (i < body.size()) {
            const char c = body[i];
            if (c == '#') {
                const std::size_t end = body.find_first_not_of("0123456789;", i + 1);
                int n = 0, kind = 0, r = 0, g = 0, b = 0;
                const int got = std::sscanf(body.substr(i + 1, end - i - 1).c_str(), "%d;%d;%d;%d;%d", &n, &kind, &r, &g, &b);
                if (got == 5) registers[n] = fromPercent(r, g, b);
                current = n;
                i = end;
                continue;
            }
            int repeat = 1;
            if (c == '!') {
                const std::size_t end = body.find_first_not_of("0123456789", i + 1);
                repeat = std::atoi(body.c_str() + i + 1);
                i = end;
            }
            const char s = body[i++];
            if (s == '$') {
                x = 0;
            } else if (s == '-') {
                x = 0;
                ++band;
            } else if (s >= '?' && s <= '~') {
                for (int k = 0; k < repeat; ++k, ++x) {
                    for (int bit = 0; bit < 6; ++bit) {
                        const int y = band * 6 + bit;
                        if (((s - '?') >> bit & 1) != 0 && x < rasterWidth && y < rasterHeight) {
                            image[static_cast<std::size_t>(y) * static_cast<std::size_t>(rasterWidth) +
                                  static_cast<std::size_t>(x)] = registers[current];
                        }
                    }
                }
            }
        }
        for (int y = 0; y < rasterHeight; ++y) {
            for (int x2 = 0; x2 < rasterWidth; ++x2) {
                int colour = image[static_cast<std::size_t>(y) * static_cast<std::size_t>(rasterWidth) +
                                   static_cast<std::size_t>(x2)];
                if (colour < 0) {
                    ++transparent;
                    colour = 0;  // mlterm's rectangle, painted whole
                }
                put(column_ * cellWidth_ + x2, row_ * cellHeight_ + y, colour);
            }
        }
        for (int y = rasterHeight; y % cellHeight_ != 0; ++y) {
            for (int x2 = 0; x2 < rasterWidth; ++x2) put(column_ * cellWidth_ + x2, row_ * cellHeight_ + y, 0);
        }
    }

    // One piece of a kitty image: its keys, then its data.
    void kitty(const std::string& piece) {
        const std::size_t semicolon = piece.find(';');
        const std::string keys = piece.substr(0, semicolon);
        std::map<std::string, std::string> values;
        std::stringstream fields(keys);
        for (std::string field; std::getline(fields, field, ',');) {
            const std::size_t eq = field.find('=');
            if (eq != std::string::npos) values[field.substr(0, eq)] = field.substr(eq + 1);
        }
        if (values.count("a") != 0 && values["a"] == "d") return;  // a deletion
        if (values.count("s") != 0) kittyKeys_ = values;
        if (semicolon != std::string::npos) kittyData_ += piece.substr(semicolon + 1);
        if (values.count("m") != 0 && values["m"] == "1") return;
        ++images;
        gsize size = 0;
        guchar* decoded = g_base64_decode(kittyData_.c_str(), &size);
        kittyData_.clear();
        const int format = std::atoi(kittyKeys_["f"].c_str());
        const int width = std::atoi(kittyKeys_["s"].c_str());
        const int height = std::atoi(kittyKeys_["v"].c_str());
        const std::size_t step = format == 32 ? 4 : 3;
        if (kittyKeys_.count("o") != 0 || size != static_cast<gsize>(width) * static_cast<gsize>(height) * step) {
            ++strange;  // not raw pixels of the image's size
        } else {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const guchar* p = decoded + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x)) * step;
                    const int colour = (p[0] << 16) | (p[1] << 8) | p[2];
                    if (step == 4 && p[3] != 255) ++translucent;
                    if (!isPalette(colour)) ++strange;
                    put(column_ * cellWidth_ + x, row_ * cellHeight_ + y, colour);
                }
            }
        }
        g_free(decoded);
    }

    int width_, height_, cellWidth_, cellHeight_;
    int row_ = 0, column_ = 0;
    std::vector<int> rgb_;
    std::map<std::string, std::string> kittyKeys_;
    std::string kittyData_;
};

struct ImageCase {
    const char* what;
    std::vector<std::string> environment;
};

TEST(TerminalProgram, PixelImagesCarryAllTheyCoverInTheSixteenColours) {
    // 100 × 40 cells of 8 × 17: the picture at scale 1 from (80, 85).
    const std::vector<ImageCase> cases = {
        {"sixel", {"TERM=mlterm", "LANG=C.UTF-8"}},
        {"kitty", {"TERM=xterm-kitty", "COLORTERM=truecolor", "LANG=C.UTF-8"}},
    };
    for (const ImageCase& c : cases) {
        Pty pty({40, 100, 800, 680});
        Program program(c.environment, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, written));
        ImageScreen screen(800, 680, 8, 17);
        for (int frame = 1; frame <= 30; ++frame) {
            written.clear();
            ASSERT_TRUE(program.talk().show(pictureAfter(frame), static_cast<std::uint32_t>(frame)));
            ASSERT_TRUE(nextReading(program, pty, written)) << c.what << " frame " << frame;
            screen.feed(written);
        }
        EXPECT_GT(screen.images, 30) << c.what;
        EXPECT_EQ(screen.transparent, 0) << c.what << ": pixels an image leaves transparent";
        EXPECT_EQ(screen.translucent, 0) << c.what << ": pixels not opaque";
        EXPECT_EQ(screen.strange, 0) << c.what << ": pixels not of the 16 colours";
        const std::vector<std::uint8_t> picture = pictureAfter(30);
        int wrong = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const protocol::Rgb p = palette()[picture[static_cast<std::size_t>(y * 640 + x)]];
                const int shown = screen.rgb()[static_cast<std::size_t>((85 + y) * 800 + 80 + x)];
                if (shown != ((p.red << 16) | (p.green << 8) | p.blue)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << c.what << ": pixels of the picture wrong once the images are painted whole";
    }
}

TEST(TerminalProgram, CtrlZGivesTheScreenBackAndGoingOnDrawsItWhole) {
    for (const ImageCase& c : std::vector<ImageCase>{{"blocks", kTruecolour}, {"sixel", {"TERM=mlterm", "LANG=C.UTF-8"}}}) {
        Pty pty({40, 100, 800, 680});
        Program program(c.environment, pty.terminal());
        std::string taken;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, taken));
        ASSERT_TRUE(program.talk().show(edgedPicture(), 1));
        ASSERT_TRUE(nextReading(program, pty, taken));

        ::kill(program.pid(), SIGTSTP);
        int status = 0;
        ASSERT_EQ(::waitpid(program.pid(), &status, WUNTRACED), program.pid()) << c.what;
        EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << c.what;
        const std::string suspended = pty.take();
        EXPECT_EQ(suspended, kGiveBack) << c.what << ": the screen not given back before the stop";

        // Going on: the screen taken again and the picture drawn whole, as
        // hello and the first present drew it on a fresh screen.
        ::kill(program.pid(), SIGCONT);
        std::string resumed;
        const auto end = Clock::now() + zcurve::testing::kPatience;
        while (resumed.size() < taken.size() && Clock::now() < end) {
            std::this_thread::sleep_for(5ms);
            resumed += pty.take();
        }
        EXPECT_EQ(resumed, taken) << c.what;
        ASSERT_TRUE(program.talk().close());
        std::string rest;
        const std::optional<Reply> reply = nextReading(program, pty, rest);
        ASSERT_TRUE(reply && reply->type == Type::closed) << c.what;
    }
}

struct LimitCase {
    const char* what;
    std::vector<std::string> environment;
    std::vector<int> attributes;  // the only numbers SGR may carry, or none: any
    bool ascii;                   // no byte above 127
    const char* shows;            // a piece of the first frame
};

TEST(TerminalProgram, OnlyTheColoursAndCharactersTheTerminalAndLocaleHave) {
    const std::vector<int> eight = {0, 1, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
    const std::vector<LimitCase> cases = {
        // A VT100 has no colours: reverse video for the light shade; the
        // edges' cells are quadrants (UTF-8) in the normal shade.
        {"vt100, UTF-8", {"TERM=vt100", "LANG=C.UTF-8"}, {0, 7}, false, "\xE2\x96"},
        // No UTF-8: the quadrants' shapes in ASCII. The top-left corner's
        // cell is light but for its lower right quadrant (a dark '.' on
        // reverse video); the top edge's cells are light in their upper
        // half ('"' in the normal shade).
        {"vt100, C", {"TERM=vt100", "LC_ALL=C"}, {0, 7}, true, "\033[7m.\033[0m\""},
        // xterm's entry has 8 colours and bold. The corner's cell is light
        // red (the left edge's, in three quadrants) but for its lower right:
        // bright red is a foreground's alone, so the three are '#' in bold
        // red on the black; the top edge's light green is bold green in the
        // upper half of its cells.
        {"xterm, Latin-1", {"TERM=xterm", "LANG=fr_FR"}, eight, true, "\033[1m\033[31m#\033[32m\""},
        {"256 colours, C", {"TERM=xterm-256color", "LC_ALL=C", "LANG=C.UTF-8"}, {}, true, "\033[48;5;"},
    };
    for (const LimitCase& c : cases) {
        Pty pty({24, 80, 0, 0});
        Program program(c.environment, pty.terminal());
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, written));
        ASSERT_TRUE(program.talk().show(edgedPicture(), 1));
        ASSERT_TRUE(nextReading(program, pty, written));
        EXPECT_NE(written.find(c.shows), std::string::npos) << c.what;
        if (c.ascii) {
            EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
                << c.what;
        }
        if (c.attributes.empty()) continue;
        for (std::size_t at = 0; (at = written.find("\033[", at)) != std::string::npos;) {
            const std::size_t end = written.find_first_not_of("0123456789;?", at + 2);
            ASSERT_NE(end, std::string::npos);
            if (written[end] == 'm') {
                std::stringstream fields(written.substr(at + 2, end - at - 2));
                for (std::string field; std::getline(fields, field, ';');) {
                    const int n = field.empty() ? 0 : std::stoi(field);
                    EXPECT_NE(std::find(c.attributes.begin(), c.attributes.end(), n), c.attributes.end())
                        << c.what << ": " << written.substr(at + 1, end - at);
                }
            }
            at = end;
        }
    }
}

TEST(TerminalProgram, AnUnknownGraphicsValueIsSaidOnceOnStandardError) {
    struct Said {
        const char* value;
        const char* line;  // nothing: not a word
        const char* shows;
    };
    const std::vector<Said> cases = {
        {"SIXEL", nullptr, "\033P"},
        {"sixels",
         "zcurve: ZCURVE_TERMINAL_GRAPHICS=sixels is none of sixel, kitty, iterm2, truecolor, 256, 16, 8: the "
         "terminal's own graphics are used\n",
         "\033[48;5;"},
        // A title set from the environment reaches no terminal.
        {"\033]0;owned\007",
         "zcurve: ZCURVE_TERMINAL_GRAPHICS=?]0;owned? is none of sixel, kitty, iterm2, truecolor, 256, 16, 8: the "
         "terminal's own graphics are used\n",
         "\033[48;5;"},
    };
    for (const Said& c : cases) {
        Pty pty({40, 100, 800, 680});
        int errors[2];
        ASSERT_EQ(::pipe(errors), 0);
        Program program({"TERM=xterm-256color", "LANG=C.UTF-8", std::string("ZCURVE_TERMINAL_GRAPHICS=") + c.value},
                        pty.terminal(), errors[1]);
        ::close(errors[1]);
        std::string written;
        ASSERT_TRUE(program.talk().hello());
        ASSERT_TRUE(nextReading(program, pty, written));
        ASSERT_TRUE(program.talk().show(edgedPicture(), 1));
        ASSERT_TRUE(nextReading(program, pty, written));
        ASSERT_TRUE(program.talk().close());
        ASSERT_TRUE(nextReading(program, pty, written));
        ASSERT_TRUE(program.wait());
        EXPECT_NE(written.find(c.shows), std::string::npos) << c.value;
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
        ::close(errors[0]);
        EXPECT_EQ(said, c.line == nullptr ? "" : c.line) << c.value;
    }
}

}  // namespace
}  // namespace zcurve::terminal

namespace zcurve::terminal {
namespace {

// The program as zcurve starts it from a shell, with the terminal its
// controlling one and its job in the foreground, as a shell gives it: the
// terminal it may ask.
class ForegroundProgram : public zcurve::testing::DisplayProgram {
public:
    // Under wrapper (its path and arguments, the program's path after them)
    // where one is given.
    ForegroundProgram(const std::vector<std::string>& environment, int terminal, int errors,
                      const std::vector<std::string>& wrapper = {})
        : DisplayProgram(
              wrapper.empty() ? ZCURVE_TERMINAL_BINARY : wrapper[0], withProgram(wrapper),
              [terminal] {
                  ::setsid();
                  ::ioctl(terminal, TIOCSCTTY, 0);
                  ::dup2(terminal, 3);
                  for (int fd = 4; fd < 256; ++fd) ::close(fd);
              },
              errors, environment) {}

private:
    static std::vector<std::string> withProgram(std::vector<std::string> wrapper) {
        wrapper.push_back(ZCURVE_TERMINAL_BINARY);
        return wrapper;
    }
};

// How many times needle occurs in haystack.
std::size_t occurrences(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = haystack.find(needle, at)) != std::string::npos; at += needle.size()) ++count;
    return count;
}

struct AskCase {
    const char* what;
    std::vector<std::string> environment;
    bool asked;
    const char* answer;  // nothing: the terminal does not answer
    bool sixel;          // the picture drawn in sixel
    const char* said;    // on standard error
};

// Where the environment cannot tell, the terminal is asked its device
// attributes and sixel is drawn where its answer lists it. What the user
// typed before the question and while it waited comes back into the
// terminal's input as typed, echoed once, with nothing of the answer: the
// closing line reads it whole.
TEST(TerminalProgram, TheTerminalIsAskedForSixelAndWhatIsTypedMeanwhileStays) {
    const std::vector<std::string> xterm = {"TERM=xterm", "LANG=C.UTF-8"};
    const std::vector<std::string> named = {"TERM=xterm", "LANG=C.UTF-8", "ZCURVE_TERMINAL_GRAPHICS=sixel"};
    const std::vector<AskCase> cases = {
        {"an answer that lists sixel", xterm, true, "\033[?63;1;2;4;6c", true, ""},
        {"an answer without sixel", xterm, true, "\033[?62;1;6c", false, ""},
        {"no answer", xterm, true, nullptr, false, ""},
        {"sixel named, the answer without", named, true, "\033[?1;2c", true,
         "zcurve: ZCURVE_TERMINAL_GRAPHICS=sixel, but the terminal says it has no sixel graphics: the picture may "
         "not show\n"},
        {"sixel named, the answer with it", named, true, "\033[?63;4c", true, ""},
        {"a mode named: not asked", {"TERM=xterm", "LANG=C.UTF-8", "ZCURVE_TERMINAL_GRAPHICS=256"}, false, nullptr,
         false, ""},
        {"kitty's images by its TERM: not asked", {"TERM=xterm-kitty", "LANG=C.UTF-8"}, false, nullptr, false, ""},
    };
    for (const AskCase& c : cases) {
        // 100 × 40 cells of 8 × 17: room for the picture in sixel.
        Pty pty({40, 100, 804, 684});
        // The terminal as a shell leaves it: lines edited and echoed, the
        // output as written.
        termios mode{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &mode), 0);
        mode.c_lflag |= ICANON | ECHO | ISIG;
        mode.c_iflag |= ICRNL;
        ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &mode), 0);
        int errors[2];
        ASSERT_EQ(::pipe(errors), 0);
        ForegroundProgram program(c.environment, pty.terminal(), errors[1]);
        ::close(errors[1]);
        std::string written;
        // Typed before the picture, and echoed.
        ASSERT_EQ(::write(pty.master(), "hello", 5), 5);
        ASSERT_TRUE(zcurve::testing::waitFor([&] { return (written += pty.take()).find("hello") != std::string::npos; }));
        ASSERT_TRUE(program.talk().hello());
        bool typed = false;
        const std::optional<Reply> ready = program.talk().next(
            5000ms,
            [&] {
                written += pty.take();
                if (typed || written.find("\033[c") == std::string::npos) return;
                // Typed while the question waits, the answer among it.
                const std::string input = std::string(" wor") + (c.answer != nullptr ? c.answer : "") + "ld";
                typed = ::write(pty.master(), input.data(), input.size()) == static_cast<ssize_t>(input.size());
            },
            pty.master());
        written += pty.take();
        ASSERT_TRUE(ready && ready->type == Type::ready) << c.what;
        EXPECT_EQ(occurrences(written, "\033[c"), c.asked ? 1U : 0U) << c.what;
        if (!c.asked) {
            ASSERT_EQ(::write(pty.master(), " world", 6), 6);
        }
        ASSERT_TRUE(program.talk().show(edgedPicture(), 1));
        ASSERT_TRUE(nextReading(program, pty, written)) << c.what;
        EXPECT_EQ(written.find("\033P") != std::string::npos, c.sixel) << c.what;
        ASSERT_TRUE(zcurve::testing::waitFor([&] { return (written += pty.take()).find(" world") != std::string::npos; }))
            << c.what;
        EXPECT_EQ(occurrences(written, "hello"), 1U) << c.what;
        EXPECT_EQ(occurrences(written, " world"), 1U) << c.what;
        // The closing line's Enter: the line as typed, and nothing more.
        ASSERT_EQ(::write(pty.master(), "\r", 1), 1);
        char line[64] = {};
        EXPECT_EQ(std::string(line, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(pty.terminal(), line, sizeof line)))),
                  "hello world\n")
            << c.what;
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &after), 0);
        EXPECT_EQ(after.c_lflag, mode.c_lflag) << c.what << ": the modes as they were";
        ASSERT_TRUE(program.talk().close());
        ASSERT_TRUE(nextReading(program, pty, written));
        ASSERT_TRUE(program.wait());
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
        ::close(errors[0]);
        EXPECT_EQ(said, c.said) << c.what;
    }
}

// Debian's strace, which fails a call where a test asks.
constexpr const char* kStrace = "/usr/bin/strace";

// What a run of the asking under strace showed.
struct Asking {
    bool ready = false;   // the program answered ready
    bool asked = false;   // the question reached the terminal
    bool modesKept = false;  // the terminal's modes after it as before
    std::string said;     // on standard error
};

// The terminal's program asked for its hello under strace with options (its
// trace, its failures), "hello" typed before, and a terminal that answers
// that it has sixel; then closed.
Asking askUnderStrace(const std::vector<std::string>& options) {
    Asking seen;
    Pty pty({40, 100, 804, 684});
    termios mode{};
    if (!pty.ready() || ::tcgetattr(pty.terminal(), &mode) != 0) return seen;
    mode.c_lflag |= ICANON | ECHO | ISIG;
    mode.c_iflag |= ICRNL;
    int errors[2];
    if (::tcsetattr(pty.terminal(), TCSANOW, &mode) != 0 || ::pipe(errors) != 0) return seen;
    std::vector<std::string> strace = {kStrace, "-qq"};
    strace.insert(strace.end(), options.begin(), options.end());
    std::string written;
    {
        // LeakSanitizer cannot look at a program that strace traces: in a
        // build with it, the program keeps its other checks.
        ForegroundProgram program({"TERM=xterm", "LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0"}, pty.terminal(),
                                  errors[1], strace);
        ::close(errors[1]);
        const bool greeted =
            ::write(pty.master(), "hello", 5) == 5 &&
            zcurve::testing::waitFor([&] { return (written += pty.take()).find("hello") != std::string::npos; }) &&
            program.talk().hello();
        bool answered = false;
        const std::optional<Reply> ready =
            greeted ? program.talk().next(
                          5000ms,
                          [&] {
                              written += pty.take();
                              if (answered || written.find("\033[c") == std::string::npos) return;
                              answered = ::write(pty.master(), "\033[?63;4c", 9) == 9;
                          },
                          pty.master())
                    : std::nullopt;
        written += pty.take();
        seen.ready = ready && ready->type == Type::ready;
        seen.asked = written.find("\033[c") != std::string::npos;
        termios after{};
        seen.modesKept = ::tcgetattr(pty.terminal(), &after) == 0 && after.c_lflag == mode.c_lflag &&
                         after.c_iflag == mode.c_iflag;
        if (!seen.ready || !program.talk().close() || !nextReading(program, pty, written) || !program.wait()) {
            // Failed already: strace and the program it runs, its session
            // alone, go, so that nothing is left to hold standard error.
            seen.ready = false;
            ::kill(-program.pid(), SIGKILL);
        }
    }
    char buffer[512];
    for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) seen.said.append(buffer, static_cast<std::size_t>(n));
    ::close(errors[0]);
    return seen;
}

// Each call of the asking that fails is met where it is made: modes that
// cannot be set leave the terminal unasked, a typed byte that the kernel
// will not take back is said lost; either way the terminal's modes are as
// they were and the picture goes on. strace fails the call: its place among
// the program's ioctls is found by a run that traces them.
TEST(TerminalProgram, AFailedCallOfTheAskingLeavesTheTerminalAsItWas) {
    if (::access(kStrace, X_OK) != 0) GTEST_SKIP() << "needs " << kStrace << ", to fail the terminal's calls";
    struct FailCase {
        const char* what;
        const char* call;  // the first ioctl to fail, as strace writes it
        bool asked;
        const char* said;
    };
    const FailCase cases[] = {
        {"the modes of the question not set", "TCSETS", false, ""},
        {"a typed byte not given back", "TIOCSTI, \"h\"", true,
         "zcurve: what was typed while the terminal was asked its graphics is lost: Input/output error\n"},
    };
    zcurve::TempDir dir;
    const std::string trace = dir.file("trace");
    const Asking traced = askUnderStrace({"-e", "trace=ioctl", "-o", trace});
    ASSERT_TRUE(traced.ready && traced.asked && traced.modesKept && traced.said.empty()) << traced.said;
    for (const FailCase& c : cases) {
        std::ifstream lines(trace);
        int place = 0;
        bool found = false;
        for (std::string line; !found && std::getline(lines, line);) {
            if (line.rfind("ioctl(", 0) != 0) continue;
            ++place;
            found = line.find(c.call) != std::string::npos;
        }
        ASSERT_TRUE(found) << c.what << ": no " << c.call << " in " << trace;
        const Asking failed = askUnderStrace(
            {"-e", "trace=ioctl", "-e", "inject=ioctl:error=EIO:when=" + std::to_string(place), "-o", "/dev/null"});
        EXPECT_TRUE(failed.ready) << c.what;
        EXPECT_EQ(failed.asked, c.asked) << c.what;
        EXPECT_TRUE(failed.modesKept) << c.what;
        EXPECT_EQ(failed.said, c.said) << c.what;
    }
}

}  // namespace
}  // namespace zcurve::terminal
