// Rows drawn again from unchanged inputs are skipped: whatever changes what
// a row shows must still reach the screen. Each case changes one kind of
// input of a drawn screen, the way the program, the machine or the host
// does it (often behind the chip's back, as a snapshot load or the debugger
// does), and the frame that follows must equal, pixel for pixel, a drawing
// of the same state into a new frame buffer.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "machine/system.h"
#include "video/ef9345.h"
#include "video/screen.h"

namespace quibel {
namespace {

uint8_t mix(uint32_t n) {
    n = (n + 1) * 2654435761u;
    return static_cast<uint8_t>(n >> 24 ^ n >> 13);
}

struct Mode {
    const char* name;
    uint8_t tgs, pat;
};
constexpr Mode MODES[] = {
    {"long", 0x00, 0x47},   // flashing enabled
    {"short", 0x00, 0xC7},  // the mode BASIC uses
    {"eighty", 0xC0, 0x47}, // two characters per position
};

class RowMemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<System>();
        for (size_t i = 0; i < sys->firmware.charset.size(); ++i)
            sys->firmware.charset[i] = mix(static_cast<uint32_t>(i));
        ef9345_reset(v(), sys->firmware.charset);
        build_palette(sys->frame);
    }

    Ef9345& v() { return sys->video; }

    // A full screen. Display rows 1-12 take their glyphs from the character
    // generator only (plane 2 below 0x80), with random colours, flashing,
    // sizes and delimiters; rows 13-18 take them from a few places of video
    // memory (banks 8-11, and four-colour cells in long mode); rows 19-24
    // hold any bytes. DOR places the video memory banks in blocks the
    // display does not use, so the user glyphs can change alone.
    void fill(const Mode& mode) {
        v().tgs = mode.tgs;
        v().pat = mode.pat;
        v().mat = 0x68;      // blinking cursor, margin colour 0
        v().blink_phase = 1; // the cursor and flashing cells show it
        v().dor = 0x23;      // bank 8 at 0x1800, bank 10 at 0x2000
        v().ror = 0x08;
        v().r[6] = 10; // cursor in display row 3
        v().r[7] = 5;
        ef9345_update(v());
        for (int y = 0; y < 32; ++y)
            for (int c = 0; c < 40; ++c) {
                const uint32_t n = static_cast<uint32_t>(y * 64 + c);
                const bool plain = y >= 8 && y < 20; // display rows 1-12
                const bool few = y >= 20 && y < 26;  // display rows 13-18
                v().vram[n] = few ? mix(n) & 0x87 : mix(n);
                uint8_t p2 = mix(n + 0x800);
                if (plain)
                    p2 &= 0x7F;
                else if (few)
                    p2 = (y & 1) ? 0xC0 | (p2 & 0x07) : 0xA0 | (p2 & 0x0B);
                v().vram[n + 0x800] = p2;
                v().vram[n + 0x1000] = mix(n + 0x1000);
            }
        for (int i = 0x1800; i < 0x2800; ++i)
            v().vram[size_t(i)] = mix(static_cast<uint32_t>(i) * 3);
    }

    void draw_frame(Ef9345& chip, FrameBuffer& frame) {
        for (int n = 0; n < 31; ++n)
            display_line_draw(chip, frame, sys->firmware.charset, n);
    }

    // Draws the next two frames and compares each with the same chip state
    // drawn from scratch.
    void expect_frames_as_from_scratch(const std::string& what) {
        auto chip = std::make_unique<Ef9345>(v());
        auto fresh = std::make_unique<FrameBuffer>();
        fresh->palette = sys->frame.palette;
        for (int f = 0; f < 2; ++f) {
            draw_frame(v(), sys->frame);
            draw_frame(*chip, *fresh);
            int differing = 0;
            for (size_t i = 0; i < fresh->pixels.size(); ++i)
                differing += fresh->pixels[i] != sys->frame.pixels[i];
            EXPECT_EQ(differing, 0) << what << ", frame " << f;
            EXPECT_EQ(chip->zoom, v().zoom) << what;
            EXPECT_EQ(chip->serial_bg, v().serial_bg) << what;
        }
    }

    std::unique_ptr<System> sys;
};

TEST_F(RowMemoTest, EveryInputThatChangesARowReachesTheScreen) {
    // Offset of display row r (ROR 8), column c, plane p in the base block.
    auto at = [](int r, int c, int p) { return size_t((7 + r) * 64 + c + p * 0x800); };
    struct Case {
        const char* name;
        std::function<void(System&)> change;
    };
    const Case cases[] = {
        {"code byte", [&](System& s) { s.video.vram[at(3, 7, 0)] ^= 0x01; }},
        {"attribute byte", [&](System& s) { s.video.vram[at(4, 0, 1)] ^= 0x40; }},
        {"third plane", [&](System& s) { s.video.vram[at(5, 39, 2)] ^= 0x81; }},
        {"size bits of the row above", [&](System& s) { s.video.vram[at(2, 9, 1)] ^= 0x0A; }},
        {"service row byte", [&](System& s) { s.video.vram[size_t(3)] ^= 0x10; }},
        {"user glyphs",
         [](System& s) {
             for (int i = 0x1800; i < 0x4000; i += 3)
                 s.video.vram[size_t(i)] ^= 0x5A;
         }},
        {"whole state replaced",
         [](System& s) {
             Ef9345 other = s.video;
             for (size_t i = 0; i < other.vram.size(); ++i)
                 other.vram[i] = mix(uint32_t(i) ^ 0x1234u);
             other.ror = 0x0C;
             ef9345_update(other);
             s.video = other;
         }},
        {"TGS service row", [](System& s) { s.video.tgs ^= 0x20; }},
        {"mode switch",
         [](System& s) {
             s.video.pat ^= 0x80;
             ef9345_update(s.video);
         }},
        {"cursor hidden", [](System& s) { s.video.mat &= uint8_t(~0x40); }},
        {"cursor kind", [](System& s) { s.video.mat ^= 0x30; }},
        {"cursor along the row", [](System& s) { s.video.r[7] = 6; }},
        {"cursor to the next row", [](System& s) { s.video.r[6] = 11; }},
        {"margin and 80-column background",
         [](System& s) {
             s.video.mat ^= 0x05;
             ef9345_update(s.video);
         }},
        {"double-height display", [](System& s) { s.video.mat ^= 0x80; }},
        {"flash disabled", [](System& s) { s.video.pat ^= 0x40; }},
        {"conceal enabled", [](System& s) { s.video.pat ^= 0x08; }},
        {"insert marking", [](System& s) { s.video.pat ^= 0x30; }},
        {"rows 1-11 hidden", [](System& s) { s.video.pat ^= 0x02; }},
        {"DOR colours",
         [](System& s) {
             s.video.dor ^= 0x11;
             ef9345_update(s.video);
         }},
        {"scroll",
         [](System& s) {
             s.video.ror = 0x09;
             ef9345_update(s.video);
         }},
        {"display block",
         [](System& s) {
             s.video.ror ^= 0x20;
             ef9345_update(s.video);
         }},
        {"flash phase", [](System& s) { s.video.blink_phase ^= 1; }},
        {"flash phase, flashing disabled",
         [](System& s) {
             s.video.pat &= uint8_t(~0x40);
             s.video.mat &= uint8_t(~0x40);
             s.video.blink_phase ^= 1;
         }},
        {"monochrome", [](System& s) { s.video.force_mono ^= 1; }},
        {"palette",
         [](System& s) {
             s.frame.palette[3] = 0x123456;
             s.frame.palette[12] = 0x654321;
             frame_invalidate(s.frame);
         }},
        {"cell written over a row",
         [](System& s) {
             std::array<uint8_t, 80> cell{};
             cell.fill(5);
             put_cell(s.frame, cell, 7, 4);
         }},
        {"glyph cells written over rows",
         [](System& s) {
             glyph_cell_put(s.frame, 0x0123456789ABCDEFull, 0x55AA, 2, 5, 9, 6);
             narrow_glyph_cell_put(s.frame, 0x0123456789ABCDEFull, 0x55AA, 3, 4, 30, 14);
             const uint8_t lines[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
             const uint8_t colours[4] = {1, 2, 3, 4};
             four_colour_cell_put(s.frame, lines, colours, 20, 11);
         }},
        {"reset",
         [](System& s) {
             ef9345_reset(s.video, s.firmware.charset);
             build_palette(s.frame);
         }},
    };
    for (const Mode& mode : MODES)
        for (const Case& c : cases) {
            SetUp();
            fill(mode);
            draw_frame(v(), sys->frame);
            draw_frame(v(), sys->frame);
            c.change(*sys);
            expect_frames_as_from_scratch(std::string(mode.name) + ": " + c.name);
        }
}

// A row remembers the places of video memory its glyphs come from, up to a
// limit: with as many places as the limit, and with more, a change to the
// glyph read last still shows.
TEST_F(RowMemoTest, EachUserGlyphOfARowIsFollowed) {
    for (int blocks : {ROW_GLYPH_BLOCKS, ROW_GLYPH_BLOCKS + 1, 20}) {
        SetUp();
        fill(MODES[1]);
        // Display row 1: cell c shows the first glyph of place c % blocks,
        // places 0-9 in bank 8 (0x1800), 10-19 in bank 10 (0x2000).
        auto code_of = [](int k) { return static_cast<uint8_t>(0xA0 + 4 * (k % 10)); };
        for (int c = 0; c < 40; ++c) {
            const int k = c % blocks;
            v().vram[size_t(8 * 64 + c)] = k < 10 ? 0x07 : 0x87;
            v().vram[size_t(8 * 64 + c + 0x800)] = code_of(k);
        }
        draw_frame(v(), sys->frame);
        draw_frame(v(), sys->frame);
        const int last = blocks - 1;
        const size_t glyph =
            size_t((last < 10 ? 0x1800 : 0x2000) + ((code_of(last) & 0x7F) >> 2) * 64);
        v().vram[glyph + 4 * 3] ^= 0xFF; // line 3
        expect_frames_as_from_scratch(std::to_string(blocks) + " places");
    }
}

// The flash phase flips twice a second: rows it does not touch are skipped,
// but a row with one flashing cell, or with a blinking cursor, follows it.
TEST_F(RowMemoTest, FlashPhaseReachesFlashingCellsAndTheBlinkingCursor) {
    for (const Mode& mode : MODES)
        for (uint8_t mat : {0x68, 0x78}) { // blinking inverse, blinking underline
            SetUp();
            fill(mode);
            v().mat = mat;
            // Rows 1-12 without flashing (short mode: A bit 3; long mode:
            // A bit 3 in plane 3; 80 columns: bits 2 and 6 of plane 3), but
            // for one cell of display row 6.
            for (int y = 8; y < 20; ++y)
                for (int c = 0; c < 40; ++c) {
                    const size_t n = size_t(y * 64 + c);
                    v().vram[n] &= 0xF7;
                    v().vram[n + 0x1000] &= 0xB3;
                }
            v().vram[size_t(13 * 64 + 20)] |= 0x08;
            v().vram[size_t(13 * 64 + 20 + 0x1000)] |= 0x4C;
            for (int phase = 0; phase < 4; ++phase) {
                v().blink_phase ^= 1;
                expect_frames_as_from_scratch(std::string(mode.name) + " MAT " +
                                              std::to_string(mat) + " phase " +
                                              std::to_string(phase));
            }
        }
}

} // namespace
} // namespace quibel
