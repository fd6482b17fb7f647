// Row rendering and the frame buffer, on small synthetic video memories and
// a made-up character generator (no firmware needed).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/system.h"
#include "video/ef9345.h"
#include "video/render.h"
#include "video/screen.h"

namespace quibel {
namespace {

// A glyph line no two characters share in the same line: lets a test tell
// which character, set and line a cell shows.
uint8_t synthetic_line(int set, int code, int line) {
    uint32_t h = static_cast<uint32_t>(set * 131 + code * 7 + line * 29 + 1) * 2654435761u;
    return static_cast<uint8_t>(h >> 24);
}

class Render : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<System>();
        for (int set = 0; set < 4; ++set)
            for (int c = 0; c < 128; ++c)
                for (int i = 0; i < 16; ++i)
                    sys->firmware.charset[set * 0x800 + (c >> 2) * 64 + i * 4 + (c & 3)] =
                        synthetic_line(set, c, i);
        ef9345_reset(sys->video, sys->firmware.charset);
        build_palette(sys->frame);
        v().pat = 0x07; // every row shown
        ef9345_update(v());
    }

    Ef9345& v() { return sys->video; }

    void set_mode(uint8_t tgs, uint8_t pat) {
        v().tgs = tgs;
        v().pat = pat;
        ef9345_update(v());
    }

    // Puts bytes at display row r (ROR 0: memory row r - 1; service row 0),
    // column c.
    void poke(int r, int c, uint8_t p1, uint8_t p2, uint8_t p3 = 0) {
        int y = display_row_y(v(), r);
        int a = v().display_base + y * 64 + c;
        v().vram[a & VRAM_MASK] = p1;
        v().vram[(a + 0x800) & VRAM_MASK] = p2;
        v().vram[(a + 0x1000) & VRAM_MASK] = p3;
    }

    int index_of(uint32_t colour) const {
        for (int i = 0; i < 8; ++i)
            if (sys->frame.palette[i] == colour)
                return i;
        return -1;
    }

    // The 8 x 10 dots of 40-column cell (a, b) as colour indices 0-7,
    // checking that every dot's three pixels agree.
    std::array<int, 80> wide_cell(int a, int b) const {
        std::array<int, 80> dots{};
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < 8; ++k) {
                const uint32_t* p = &sys->frame.pixels[(10 * b + i) * FRAME_WIDTH + 24 * a + 3 * k];
                EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "dot " << k << " line " << i;
                dots[8 * i + k] = index_of(p[0]);
            }
        return dots;
    }

    std::array<int, 60> narrow_cell(int a, int b) const {
        std::array<int, 60> dots{};
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < 6; ++k) {
                const uint32_t* p = &sys->frame.pixels[(10 * b + i) * FRAME_WIDTH + 12 * a + 2 * k];
                EXPECT_EQ(p[0], p[1]);
                dots[6 * i + k] = index_of(p[0]);
            }
        return dots;
    }

    // What a cell shows for glyph lines `lines` (bit k = dot k).
    static std::array<int, 80> expected(const std::array<uint8_t, 10>& lines, int fg, int bg) {
        std::array<int, 80> dots{};
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < 8; ++k)
                dots[8 * i + k] = (lines[i] >> k) & 1 ? fg : bg;
        return dots;
    }

    static std::array<uint8_t, 10> glyph(int set, int code) {
        std::array<uint8_t, 10> g{};
        for (int i = 0; i < 10; ++i)
            g[i] = synthetic_line(set, code, i);
        return g;
    }

    // Fills display row r with one position's bytes.
    void fill_row(int r, uint8_t p1, uint8_t p2, uint8_t p3 = 0) {
        for (int c = 0; c < 40; ++c)
            poke(r, c, p1, p2, p3);
    }

    void draw_frame() {
        for (int n = 0; n < 31; ++n)
            display_line_draw(v(), sys->frame, sys->firmware.charset, n);
    }

    std::unique_ptr<System> sys;
};

std::array<uint8_t, 10> stretched(const std::array<uint8_t, 10>& g, int half, int first) {
    // half: 0 none, 1 left, 2 right; first: -1 no vertical stretch, else 0 or 5
    std::array<uint8_t, 10> out{};
    for (int i = 0; i < 10; ++i) {
        uint8_t src = g[first < 0 ? i : first + i / 2];
        uint8_t bits = src;
        if (half) {
            bits = 0;
            for (int k = 0; k < 8; ++k)
                if ((src >> ((half == 1 ? 0 : 4) + k / 2)) & 1)
                    bits = static_cast<uint8_t>(bits | (1 << k));
        }
        out[i] = bits;
    }
    return out;
}

TEST_F(Render, PaletteHasEightColoursTwice) {
    const auto& pal = sys->frame.palette;
    EXPECT_EQ(pal[0], 0x000000u);
    EXPECT_EQ(pal[1], 0xFF0000u);
    EXPECT_EQ(pal[3], 0xFFFF00u);
    EXPECT_EQ(pal[6], 0x00FFFFu);
    EXPECT_EQ(pal[7], 0xFFFFFFu);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pal[i + 8], pal[i]);
}

TEST_F(Render, LongModeCellColoursGlyphAndPlacement) {
    poke(3, 0, 0x41, 0x00, 0x25); // 'A' of set 0, foreground 2, background 5
    poke(3, 1, 0x41, 0x20, 0x61); // set 2, foreground 6, background 1
    draw_frame();
    EXPECT_EQ(wide_cell(1, 4), expected(glyph(0, 0x41), 2, 5));
    EXPECT_EQ(wide_cell(2, 4), expected(glyph(2, 0x41), 6, 1));
    // Dot 0 of cell column 1 covers pixels 24-26 of its line.
    const uint32_t* line = &sys->frame.pixels[40 * FRAME_WIDTH];
    uint32_t dot0 = (glyph(0, 0x41)[0] & 1) ? 0x00FF00u : 0xFF00FFu;
    EXPECT_EQ(line[24], dot0);
    EXPECT_EQ(line[26], dot0);
}

TEST_F(Render, LongModeUnderlineOnlyInSetsOneFiveSevenNine) {
    for (int set = 0; set < 12; ++set) {
        uint8_t b = static_cast<uint8_t>(set << 4);
        poke(1, set, 0x30, b, 0x70); // white on black
    }
    draw_frame();
    for (int set = 0; set < 12; ++set) {
        auto cell = wide_cell(set + 1, 2);
        bool underlined = true;
        for (int k = 0; k < 8; ++k)
            underlined = underlined && cell[72 + k] == 7;
        // B bit 4 is the low bit of the set number.
        bool want = set == 1 || set == 5 || set == 7 || set == 9;
        EXPECT_EQ(underlined, want) << "set " << set;
    }
}

TEST_F(Render, DoubleWidthTakesTheNextColumnAndClipsAtColumn39) {
    poke(2, 5, 0x41, 0x08, 0x70);
    poke(2, 6, 0x5A, 0x00, 0x12); // never shown: the right half repeats column 5
    poke(2, 39, 0x42, 0x08, 0x70);
    poke(2, 7, 0x43, 0x00, 0x70); // after the pair, normal again
    draw_frame();
    auto g = glyph(0, 0x41);
    EXPECT_EQ(wide_cell(6, 3), expected(stretched(g, 1, -1), 7, 0));
    EXPECT_EQ(wide_cell(7, 3), expected(stretched(g, 2, -1), 7, 0));
    EXPECT_EQ(wide_cell(8, 3), expected(glyph(0, 0x43), 7, 0));
    EXPECT_EQ(wide_cell(40, 3), expected(stretched(glyph(0, 0x42), 1, -1), 7, 0));
    // The right margin is untouched by the clipped half.
    EXPECT_EQ(wide_cell(41, 3), expected({}, 0, 0));
}

TEST_F(Render, DoubleHeightSpansTwoRowsAndHidesTheUnderlineInTheTopHalf) {
    poke(3, 4, 0x41, 0x12, 0x70); // double height, set 1 (underlined)
    poke(4, 4, 0x41, 0x12, 0x70);
    draw_frame();
    std::array<uint8_t, 10> g = glyph(1, 0x41);
    g[9] = 0xFF;
    EXPECT_EQ(wide_cell(5, 4), expected(stretched(g, 0, 0), 7, 0));
    EXPECT_EQ(wide_cell(5, 5), expected(stretched(g, 0, 5), 7, 0));
}

TEST_F(Render, DoubleSizeQuarters) {
    poke(6, 10, 0x41, 0x0A, 0x70);
    poke(7, 10, 0x41, 0x0A, 0x70);
    draw_frame();
    auto g = glyph(0, 0x41);
    EXPECT_EQ(wide_cell(11, 7), expected(stretched(g, 1, 0), 7, 0));
    EXPECT_EQ(wide_cell(12, 7), expected(stretched(g, 2, 0), 7, 0));
    EXPECT_EQ(wide_cell(11, 8), expected(stretched(g, 1, 5), 7, 0));
    EXPECT_EQ(wide_cell(12, 8), expected(stretched(g, 2, 5), 7, 0));
}

TEST_F(Render, AttributeFlags) {
    struct Case {
        uint8_t b, a, pat_extra;
        int blink;
        int fg, bg;
        bool blank;
    };
    const Case cases[] = {
        {0x00, 0x3A, 0x00, 1, 3, 2, false}, // flash without PAT bit 6: shown
        {0x00, 0x3A, 0x40, 0, 3, 2, false}, // flash, phase 0: shown
        {0x00, 0x3A, 0x40, 1, 2, 2, true},  // flash, phase 1: foreground = background
        {0x04, 0x32, 0x00, 0, 3, 2, false}, // conceal without PAT bit 3
        {0x04, 0x32, 0x08, 0, 2, 2, true},  // conceal
        {0x00, 0xB2, 0x00, 0, 2, 3, false}, // negative
    };
    for (const Case& t : cases) {
        set_mode(0x00, static_cast<uint8_t>(0x07 | t.pat_extra));
        v().blink_phase = static_cast<uint8_t>(t.blink);
        poke(1, 0, 0x41, t.b, t.a);
        draw_frame();
        auto want = t.blank ? expected({}, t.bg, t.bg) : expected(glyph(0, 0x41), t.fg, t.bg);
        EXPECT_EQ(wide_cell(1, 2), want) << std::hex << int(t.b) << " " << int(t.a);
    }
}

TEST_F(Render, CursorRules) {
    // Cursor at memory row 8, column 3: display row 9 with ROR 0.
    v().r[6] = 8;
    v().r[7] = 3;
    poke(9, 3, 0x41, 0x00, 0x20); // foreground 2, background 0
    struct Case {
        uint8_t mat;
        int blink;
        int fg, bg;
        bool underline;
    };
    const Case cases[] = {
        {0x40, 0, 5, 7, false}, {0x60, 0, 2, 0, false}, {0x60, 1, 5, 7, false},
        {0x50, 0, 2, 0, true},  {0x70, 0, 2, 0, false}, {0x70, 1, 2, 0, true},
        {0x30, 1, 2, 0, false},
    };
    for (const Case& t : cases) {
        v().mat = t.mat;
        ef9345_update(v());
        v().blink_phase = static_cast<uint8_t>(t.blink);
        draw_frame();
        auto g = glyph(0, 0x41);
        if (t.underline)
            g[9] = 0xFF;
        EXPECT_EQ(wide_cell(4, 10), expected(g, t.fg, t.bg)) << std::hex << int(t.mat);
        // The next column is not the cursor.
        EXPECT_EQ(wide_cell(5, 10), expected(glyph(0, 0), 0, 0));
    }
    // Rows 0-7 of the pointer all mean row 0 or 1: R6 = 5 puts the cursor
    // on memory row 1 (display row 2 with ROR 0).
    v().r[6] = 5;
    v().mat = 0x40;
    poke(2, 3, 0x41, 0x00, 0x20);
    draw_frame();
    EXPECT_EQ(wide_cell(4, 3), expected(glyph(0, 0x41), 5, 7));
}

TEST_F(Render, FourColourCells) {
    // Glyph in video memory block k = 2 (B bit 3), character 0x05.
    const uint8_t code = 0x05;
    const int base = 2 * 0x800 + (code >> 2) * 64 + (code & 3);
    for (int i = 0; i < 10; ++i)
        v().vram[base + 4 * i] = static_cast<uint8_t>(0xE4 ^ (i * 0x11)); // values 0,1,2,3...
    poke(1, 0, code, 0xC8, 0x00);
    poke(1, 1, code, 0xC8, 0x96);
    poke(2, 0, code, 0xCE, 0x96); // double height from line 5
    draw_frame();
    auto dots = [&](uint8_t colours_a, int first_line, bool tall) {
        int list[4] = {7, 7, 7, 7};
        int n = 0;
        for (int bit = 0; bit < 8 && n < 4; ++bit)
            if (colours_a & (1 << bit))
                list[n++] = bit;
        std::array<int, 80> want{};
        for (int i = 0; i < 10; ++i) {
            int line = tall ? first_line + i / 2 : i;
            uint8_t g = v().vram[base + 4 * line];
            for (int k = 0; k < 8; ++k)
                want[8 * i + k] = list[(g >> (2 * (k / 2))) & 3];
        }
        return want;
    };
    auto white = wide_cell(1, 2);
    for (int d : white)
        EXPECT_EQ(d, 7);
    EXPECT_EQ(wide_cell(2, 2), dots(0x96, 0, false));
    EXPECT_EQ(wide_cell(1, 3), dots(0x96, 5, true));
    // No monochrome override on four-colour cells.
    v().force_mono = 1;
    draw_frame();
    EXPECT_EQ(wide_cell(2, 2), dots(0x96, 0, false));
}

TEST_F(Render, ForceMonoDrawsWhiteOnBlackInModesZeroAndFour) {
    poke(1, 0, 0x41, 0x00, 0x25);
    v().force_mono = 1;
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(0, 0x41), 7, 0));

    set_mode(0x00, 0x87);   // mode 4
    poke(1, 0, 0x03, 0x41); // foreground 3
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(0, 0x41), 7, 0));
}

// Black and white means the whole picture: cyan margins turn black, and a
// row's leading delimiter (a block in the background's colour, as BASIC
// writes it) stays blank rather than a white strip.
TEST_F(Render, ForceMonoBlackensTheMarginsAndDelimiters) {
    set_mode(0x00, 0x87); // mode 4
    v().mat = 0x06;       // cyan margins
    ef9345_update(v());
    poke(1, 0, 0xE6, 0x80); // delimiter: foreground cyan, background cyan
    poke(1, 1, 0x06, 0x41);
    draw_frame();
    std::array<int, 80> cyan{};
    cyan.fill(6);
    EXPECT_EQ(wide_cell(0, 0), cyan);
    EXPECT_EQ(wide_cell(1, 2), cyan);

    v().force_mono = 1;
    draw_frame();
    std::array<int, 80> black{};
    for (auto [a, b] : {std::pair{0, 0}, {0, 2}, {41, 2}, {5, 26}, {1, 2}})
        EXPECT_EQ(wide_cell(a, b), black) << "cell " << a << "," << b;
    EXPECT_EQ(wide_cell(2, 2), expected(glyph(0, 0x41), 7, 0));

    v().force_mono = 0;
    draw_frame();
    EXPECT_EQ(wide_cell(0, 0), cyan);
    EXPECT_EQ(wide_cell(1, 2), cyan);
}

TEST_F(Render, ShortModeDelimitersCarryAlongTheRow) {
    set_mode(0x00, 0x87);
    // Row 1: 'A', delimiter 0x84 (underline), 'B', 'C', delimiter 0x80 (none), 'D'.
    poke(1, 0, 0x07, 0x41);
    poke(1, 1, 0x07, 0x84);
    poke(1, 2, 0x07, 0x42);
    poke(1, 3, 0x07, 0x43);
    poke(1, 4, 0x07, 0x80);
    poke(1, 5, 0x07, 0x44);
    poke(2, 0, 0x07, 0x45); // next row starts plain
    draw_frame();
    auto under = [](std::array<uint8_t, 10> g) {
        g[9] = 0xFF;
        return g;
    };
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(0, 0x41), 7, 0));
    EXPECT_EQ(wide_cell(2, 2), expected(under(glyph(0, 0x7F)), 7, 0));
    EXPECT_EQ(wide_cell(3, 2), expected(under(glyph(0, 0x42)), 7, 0));
    EXPECT_EQ(wide_cell(4, 2), expected(under(glyph(0, 0x43)), 7, 0));
    EXPECT_EQ(wide_cell(6, 2), expected(glyph(0, 0x44), 7, 0));
    EXPECT_EQ(wide_cell(1, 3), expected(glyph(0, 0x45), 7, 0));
}

TEST_F(Render, ShortModeSemigraphicsSetTheSerialBackground) {
    set_mode(0x00, 0x87);
    poke(1, 0, 0xD2, 0x11); // semigraphic: bank 2, background 5, foreground 2
    poke(1, 1, 0x43, 0x41); // alphanumeric, background carried: 5
    poke(1, 2, 0x43, 0xC1); // bank 8 (video memory)
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(2, 0x11), 2, 5));
    EXPECT_EQ(wide_cell(2, 2), expected(glyph(0, 0x41), 5, 3)); // negative (A bit 6)
    std::array<uint8_t, 10> user{};
    int base = static_cast<int>(v().bank[8]) + (0x41 >> 2) * 64 + 1;
    for (int i = 0; i < 10; ++i) {
        user[i] = static_cast<uint8_t>(0x81 + 3 * i);
        v().vram[(base + 4 * i) & VRAM_MASK] = user[i];
    }
    draw_frame();
    EXPECT_EQ(wide_cell(3, 2), expected(user, 5, 3));
}

TEST_F(Render, EightyColumnsGlyphsMosaicsAndAttributes) {
    set_mode(0xC0, 0x07); // mode 3
    ASSERT_EQ(v().renderer, Renderer::render_eighty);
    v().dor = 0x52; // colours: 2 (nibble bit 0 clear), 5 (set)
    v().mat = 0x01; // background red
    ef9345_update(v());
    poke(1, 0, 0x41, 0x42, 0x09); // first: n=0; second: n=9 (colour 5, negative)
    poke(1, 1, 0x95, 0x20, 0xE2); // first mosaic, n = 0xE; second: underline
    draw_frame();

    std::array<int, 60> want{};
    auto g41 = glyph(0, 0x41);
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            want[6 * i + k] = (g41[i] >> k) & 1 ? 2 : 1;
    EXPECT_EQ(narrow_cell(2, 2), want);
    auto g42 = glyph(0, 0x42);
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            want[6 * i + k] = (g42[i] >> k) & 1 ? 1 : 5;
    EXPECT_EQ(narrow_cell(3, 2), want);
    // Mosaic 0x95 with n = 0xE: blocks C0 C1 / C2 C3 / C4 C5 / C6 n1 / n2 n3.
    const int blocks[10] = {1, 0, 1, 0, 1, 0, 0, 1, 1, 1};
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            want[6 * i + k] = blocks[(i / 2) * 2 + k / 3] ? 2 : 1;
    EXPECT_EQ(narrow_cell(4, 2), want);
    auto g20 = glyph(0, 0x20);
    g20[9] = 0x3F;
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            want[6 * i + k] = (g20[i] >> k) & 1 ? 2 : 1;
    EXPECT_EQ(narrow_cell(5, 2), want);
    // An 80-column dot at cell column 2 covers pixels 24 and 25 only.
    const uint32_t* line = &sys->frame.pixels[20 * FRAME_WIDTH];
    EXPECT_EQ(line[24], line[25]);
    // No monochrome override in 80 columns.
    v().force_mono = 1;
    draw_frame();
    EXPECT_EQ(narrow_cell(5, 2), want);

    // Flash (nibble bit 2) hides the dots in phase 1 once PAT bit 6 is set.
    poke(1, 2, 0x41, 0x41, 0x40);
    v().pat = 0x47;
    v().blink_phase = 0;
    draw_frame();
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            want[6 * i + k] = (g41[i] >> k) & 1 ? 2 : 1;
    EXPECT_EQ(narrow_cell(6, 2), want);
    v().blink_phase = 1;
    draw_frame();
    std::array<int, 60> red{};
    red.fill(1);
    EXPECT_EQ(narrow_cell(6, 2), red);
    EXPECT_EQ(narrow_cell(7, 2), want); // the second character does not flash
}

TEST_F(Render, MarginsFollowPatAndMat) {
    poke(0, 0, 0x41, 0x00, 0x70);
    poke(1, 0, 0x41, 0x00, 0x70);
    v().mat = 0x03;
    set_mode(0x00, 0x00);
    draw_frame();
    for (int b = 0; b < 27; ++b)
        for (int a = 0; a < 42; a += 7)
            EXPECT_EQ(wide_cell(a, b), expected({}, 3, 3)) << a << "," << b;
    EXPECT_EQ(sys->frame.pixels[0], 0xFFFF00u);

    set_mode(0x00, 0x01); // service row only
    draw_frame();
    EXPECT_EQ(wide_cell(1, 1), expected(glyph(0, 0x41), 7, 0));
    EXPECT_EQ(wide_cell(1, 2), expected({}, 3, 3));
    EXPECT_EQ(wide_cell(0, 1), expected({}, 3, 3));
}

TEST_F(Render, ServiceRowFollowsTgsBit5) {
    // Memory rows 0 and 1 both hold a character; TGS bit 5 picks row 1.
    v().vram[0] = 0x41;
    v().vram[0x1000] = 0x70;
    v().vram[64] = 0x42;
    v().vram[64 + 0x1000] = 0x70;
    set_mode(0x20, 0x07);
    draw_frame();
    EXPECT_EQ(wide_cell(1, 1), expected(glyph(0, 0x42), 7, 0));
}

TEST_F(Render, PutCellWritesEveryDotAndIsUndoneByTheNextFrame) {
    std::array<uint8_t, 80> cell{};
    for (int i = 0; i < 80; ++i)
        cell[i] = static_cast<uint8_t>(i % 13); // 8-15 show as 0-7
    poke(1, 0, 0x41, 0x00, 0x70);
    draw_frame();
    put_cell(sys->frame, cell, 1, 2);
    auto shown = wide_cell(1, 2);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(shown[i], cell[i] & 7) << i;
    std::array<uint8_t, 60> narrow{};
    for (int i = 0; i < 60; ++i)
        narrow[i] = static_cast<uint8_t>(i % 7);
    put_narrow_cell(sys->frame, narrow, 5, 3);
    auto shown_narrow = narrow_cell(5, 3);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(shown_narrow[i], narrow[i]) << i;
    // The rows under those cells are drawn again in the next frame.
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(0, 0x41), 7, 0));
    EXPECT_EQ(wide_cell(2, 3), expected(glyph(0, 0), 0, 0));
}

TEST_F(Render, RedrawScreenDrawsAndRefreshesOnce) {
    struct CountingHost : Host {
        void frame_ready() override { ++refreshes; }
        int refreshes = 0;
    } host;
    sys->host = &host;
    poke(5, 7, 0x41, 0x00, 0x70);
    redraw_screen(*sys);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(wide_cell(8, 6), expected(glyph(0, 0x41), 7, 0));
}

TEST_F(Render, DisplayLineSetsSyncAndBusy) {
    display_line_draw(v(), sys->frame, sys->firmware.charset, 25);
    EXPECT_EQ(v().sync_flag, 0);
    v().busy = 0;
    display_line_draw(v(), sys->frame, sys->firmware.charset, 26);
    EXPECT_EQ(v().sync_flag, 1);
    EXPECT_EQ(v().busy, 0); // lines 25-30 draw nothing
    display_line_draw(v(), sys->frame, sys->firmware.charset, 3);
    EXPECT_EQ(v().busy, 416);
}

TEST_F(Render, CellCacheFollowsChangesAndModeSwitches) {
    poke(1, 0, 0x41, 0x00, 0x70);
    draw_frame();
    poke(1, 0, 0x42, 0x00, 0x70);
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(0, 0x42), 7, 0));

    // 80 columns over the same cells, then back to 40: every cell redrawn.
    set_mode(0xC0, 0x07);
    draw_frame();
    set_mode(0x00, 0x07);
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(0, 0x42), 7, 0));
    // A pixel written behind the cache's back is kept until invalidated.
    sys->frame.pixels[20 * FRAME_WIDTH + 24] = 0x123456;
    frame_invalidate(sys->frame);
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(glyph(0, 0x42), 7, 0));
}

TEST_F(Render, UnchangedRowsAreSkippedButNeverShowStaleCells) {
    set_mode(0x00, 0x87);   // mode 4
    poke(1, 0, 0x07, 0xC1); // glyph 0x41 of bank 8, in video memory
    poke(2, 1, 0x0F, 0x42); // flashing, on a row of generator glyphs only
    draw_frame();
    // New dots for the user glyph: the row is drawn again.
    int base = static_cast<int>(v().bank[8]) + (0x41 >> 2) * 64 + 1;
    std::array<uint8_t, 10> user{};
    for (int i = 0; i < 10; ++i) {
        user[i] = static_cast<uint8_t>(0x11 * (i + 1));
        v().vram[(base + 4 * i) & VRAM_MASK] = user[i];
    }
    draw_frame();
    EXPECT_EQ(wide_cell(1, 2), expected(user, 7, 0));
    // The flash phase shows once PAT enables flashing.
    v().pat = 0xC7;
    v().blink_phase = 1;
    draw_frame();
    EXPECT_EQ(wide_cell(2, 3), expected({}, 0, 0));
    v().blink_phase = 0;
    draw_frame();
    EXPECT_EQ(wide_cell(2, 3), expected(glyph(0, 0x42), 7, 0));
    // A row hidden for one frame and shown again is drawn again.
    set_mode(0x00, 0x87);
    draw_frame();
    set_mode(0x00, 0x85);
    draw_frame();
    EXPECT_EQ(wide_cell(2, 3), expected({}, 0, 0));
    set_mode(0x00, 0x87);
    draw_frame();
    EXPECT_EQ(wide_cell(2, 3), expected(glyph(0, 0x42), 7, 0));
    // The cursor arriving on the row.
    v().r[6] = 1; // memory row 1 = display row 2
    v().r[7] = 1;
    v().mat = 0x40;
    draw_frame();
    EXPECT_EQ(wide_cell(2, 3), expected(glyph(0, 0x42), 0, 7));
}

TEST_F(Render, AccentBanksAddMarksToTheLowerCaseGlyphs) {
    for (int bank = 0; bank < 4; ++bank)
        for (int c : {0x05, 0x25, 0x45, 0x65}) {
            std::array<uint8_t, 16> want{};
            for (int i = 0; i < 16; ++i)
                want[i] = synthetic_line(0, 0x60 + (c & 0x1F), i);
            int group = c >> 5;
            bool high = bank >= 2;
            if (group == 1)
                want[1] |= high ? 0x08 : 0x1C;
            if (group == 2) {
                want[1] |= high ? 0x14 : 0x10;
                if (!high)
                    want[2] |= 0x08;
            }
            if (group == 3) {
                if (high) {
                    want[8] |= 0x08;
                    want[9] |= 0x04;
                } else {
                    want[1] |= 0x04;
                    want[2] |= 0x08;
                }
            }
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(v().accent_banks[bank * 0x800 + (c >> 2) * 64 + i * 4 + (c & 3)], want[i])
                    << "bank " << bank + 4 << " char " << c << " line " << i;
        }
}

TEST_F(Render, ScreenTextDecodesEveryMode) {
    v().pat = 0x06; // service row hidden: its line is empty
    fill_row(1, ' ', 0x00, 0x70);
    poke(1, 0, 'H', 0x00, 0x70);
    poke(1, 1, 'i', 0x00, 0x70);
    poke(1, 2, 0x00, 0x00, 0x70); // no text form
    poke(1, 3, 'x', 0x20, 0x70);  // semigraphic set
    poke(1, 4, 0x12, 0x00, 0x70); // the glyph BASIC shows for é
    std::string text = screen_text(v());
    EXPECT_EQ(text.substr(0, 8), "\nHi..é\n");
    size_t lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    EXPECT_EQ(lines, 25u);

    set_mode(0x00, 0x86); // mode 4: plane 1 attributes, plane 2 code
    fill_row(1, 0x07, ' ');
    fill_row(2, 0x07, ' ');
    poke(1, 0, 0x07, 'O');
    poke(1, 1, 0x07, 'k');
    poke(1, 2, 0x07, 0x84); // delimiter: a blank
    poke(1, 3, 0x07, '!');
    poke(1, 4, 0x87, 'A'); // semigraphic
    poke(1, 5, 0x37, 'W'); // double size: once, on both rows
    poke(1, 6, 0x07, '?'); // hidden under the right half
    poke(1, 7, 0x07, 'z');
    poke(1, 8, 0x07, 0x0D); // î
    poke(2, 5, 0x37, 'W');
    EXPECT_EQ(screen_text(v()).substr(0, 11), "\nOk !.Wzî\n");
    EXPECT_EQ(screen_text(v()).substr(11, 7), "     W\n");

    set_mode(0xC0, 0x06); // 80 columns: two characters per position
    fill_row(1, ' ', ' ');
    poke(1, 0, 'a', 'b');
    poke(1, 1, 0x81, 'c'); // mosaic
    EXPECT_EQ(screen_text(v()).substr(0, 6), "\nab.c\n");

    set_mode(0xC0, 0x01); // rows hidden by PAT are empty
    EXPECT_EQ(screen_text(v()).substr(0, 7), "ab.c\n\n\n");
}

TEST_F(Render, DisplaySourceDoublesTheUpperHalfWithMatBit7) {
    DisplaySource whole = display_source(v());
    EXPECT_EQ(whole.y, 0);
    EXPECT_EQ(whole.height, FRAME_HEIGHT);
    v().mat = 0x80;
    DisplaySource half = display_source(v());
    EXPECT_EQ(half.x, 0);
    EXPECT_EQ(half.width, FRAME_WIDTH);
    EXPECT_EQ(half.y, 5);
    EXPECT_EQ(half.height, 135);
}

} // namespace
} // namespace quibel
