// The emulated screen: a 1008 x 270 frame buffer of 0x00RRGGBB pixels that
// the EF9345 model paints one character row per display-line event, the
// 16-entry palette, and what the host needs to show it.
//
// Geometry: 40-column dots are 3 pixels wide, 80-column dots 2, lines 1
// pixel high. 40-column cells are 24 x 10 pixels on a grid of 42 x 27 (cell
// column 0 and 41 the side margins, cell row 0 the top margin, 1 the service
// row, 2-25 display rows 1-24, 26 the bottom margin); 80-column cells are 12
// pixels wide, cell column a at x = 12a, characters in cell columns 2-81.
#pragma once

#include "core/frame.h"
#include "core/internal.h"
#include "core/screen.h"

#include <array>
#include <cstdint>
#include <span>

#include "video/ef9345.h"

namespace quibel {

struct System;

inline constexpr int CELL_COLUMNS = 42; // 40-column grid, margins included
inline constexpr int CELL_ROWS = 27;
inline constexpr int NARROW_CELL_COLUMNS = 84;
inline constexpr int CELL_WIDTH = 24; // pixels of a 40-column cell
inline constexpr int NARROW_CELL_WIDTH = 12;
inline constexpr int CELL_LINES = 10;
inline constexpr int DISPLAY_LINES = 25; // lines 0-24 draw, 25-30 do not

// What a cell of the frame buffer last received, so that a cell drawn again
// unchanged costs no pixel writes: the ten glyph lines as drawn (bit k = dot
// k) in `lines` (0-7) and `rest` (8-9), the colours and the kind of cell.
struct CellKey {
    uint64_t lines = 0;
    uint64_t rest = KEY_UNKNOWN;
    static constexpr uint64_t KEY_UNKNOWN = ~uint64_t{0};
    bool operator==(const CellKey&) const = default;
};

// A row drawn again from equal inputs shows what it already shows. Its
// inputs: the scalars below, the size codes of the row above, its 40
// positions and the video memory glyphs it read (RowMemo); the character
// generator and the accent banks change only at a hard reset, which
// rebuilds the palette and so forgets every memo. The scalar inputs, packed
// into two words (built in registers, compared at once):
// `regs` holds display_base (bits 0-15), the video memory row (16-23), the
// column of a shown cursor in this row or 0xFF (24-31), the renderer, TGS,
// the PAT bits the renderers read and the MAT bits this row's drawing reads
// (a byte each from bit 32 up); `more` holds DOR (0-7), force_mono (8-15)
// and the flash phase (bit 16, compared only when the row's drawing read
// it).
struct RowKey {
    uint64_t regs = 0;
    uint64_t more = 0;
    static constexpr uint64_t BLINK = uint64_t{1} << 16;
};

// A row may take glyphs from video memory: the memo then keeps the 64-byte
// rows of video memory they come from (lines 0-9 of four glyphs are their
// first 40 bytes), up to this many; a row reading more is not remembered.
inline constexpr int ROW_GLYPH_BLOCKS = 12;

struct RowMemo {
    bool valid = false;
    bool reads_blink = false; // a flashing cell or a blinking cursor
    uint8_t glyph_blocks = 0; // how many of `glyph_at` are in use
    int32_t y = 0;            // video memory row
    RowKey key;
    // The registers and state `key` was last found from: while they stay,
    // the key does (render.cpp builds them).
    std::array<uint64_t, 2> raw{};
    std::array<uint8_t, 40> zoom_in{};                   // size codes of the row above
    std::array<uint8_t, 120> planes{};                   // the row's 40 positions, planes 1-3
    std::array<uint8_t, 40> zoom_out{};                  // size codes the row left
    std::array<uint8_t, 4> serial{};                     // serial attributes it left (short mode)
    std::array<uint32_t, 4> vram_banks{};                // Ef9345::bank 8-11 while glyph_blocks
    std::array<uint16_t, ROW_GLYPH_BLOCKS> glyph_at{};   // offsets in video memory
    std::array<uint8_t, 40 * ROW_GLYPH_BLOCKS> glyphs{}; // their first 40 bytes
};

struct FrameBuffer {
    // Rows top to bottom, FRAME_WIDTH pixels each.
    alignas(64) std::array<uint32_t, FRAME_WIDTH * FRAME_HEIGHT> pixels{};
    std::array<uint32_t, 16> palette{};

    // Whoever writes `pixels` or `palette` other than through the put_*
    // functions must call frame_invalidate.
    std::array<CellKey, CELL_COLUMNS * CELL_ROWS> wide_keys{};
    std::array<CellKey, NARROW_CELL_COLUMNS * CELL_ROWS> narrow_keys{};
    // Per display row 0-24, the inputs of its last drawing.
    std::array<RowMemo, DISPLAY_LINES> rows{};
    // Per cell row (CELL_LINES pixel rows), a count of the cell writes into
    // it: a row whose count has not moved shows what it showed.
    std::array<uint32_t, CELL_ROWS> band_writes{};
};

// Forgets the memo of the display row drawn in cell row `cell_row` (1-25),
// whose cells something else has written.
inline void frame_forget_row(FrameBuffer& frame, int cell_row) {
    if (cell_row >= 1 && cell_row <= DISPLAY_LINES)
        frame.rows[cell_row - 1].valid = false;
}

// Forgets the cell cache: the next draw of every cell writes its pixels.
void frame_invalidate(FrameBuffer& frame);

// Hard reset: entry i red 0xFF when bit 0 of i is set, green for bit 1,
// blue for bit 2; entries 8-15 equal 0-7.
void build_palette(FrameBuffer& frame);

// Writes a 40-column cell (10 lines of 8 colour indices, 80 bytes, line
// after line) at cell column 0-41 and cell row 0-26.
void put_cell(FrameBuffer& frame, std::span<const uint8_t, 80> cell, int cell_column, int cell_row);
// Writes an 80-column cell (10 lines of 6 indices, 60 bytes) at 80-column
// cell column 0-83 and cell row 0-26.
void put_narrow_cell(FrameBuffer& frame, std::span<const uint8_t, 60> cell, int cell_column,
                     int cell_row);

// The renderers' forms. A two-colour cell: dot k of line i takes
// `foreground` when bit k of line i is set, else `background` (colour
// indices 0-15); lines 0-7 are the bytes of `low` (line 0 lowest), lines 8
// and 9 the bytes of `high`. A four-colour cell: each pair of dots takes
// colours[2-bit value]. A cell equal to what its place already shows writes
// nothing.
inline void glyph_cell_put(FrameBuffer& frame, uint64_t low, uint32_t high, unsigned foreground,
                           unsigned background, int cell_column, int cell_row);
inline void narrow_glyph_cell_put(FrameBuffer& frame, uint64_t low, uint32_t high,
                                  unsigned foreground, unsigned background, int cell_column,
                                  int cell_row);
void four_colour_cell_put(FrameBuffer& frame, const uint8_t* lines, const uint8_t* colours,
                          int cell_column, int cell_row);

// Pixel writers behind the inline checks.
void glyph_cell_store(FrameBuffer& frame, const CellKey& key, int cell_column, int cell_row);
void narrow_glyph_cell_store(FrameBuffer& frame, const CellKey& key, int cell_column, int cell_row);

namespace detail {
inline CellKey glyph_key(uint64_t low, uint32_t high, unsigned fg, unsigned bg, uint64_t mask) {
    fg &= 15;
    bg &= 15;
    CellKey key;
    if (fg == bg) {
        key.lines = 0; // the dots do not matter
        key.rest = uint64_t{fg} << 16 | uint64_t{bg} << 20;
    } else {
        key.lines = low & mask;
        key.rest = (high & mask & 0xFFFF) | uint64_t{fg} << 16 | uint64_t{bg} << 20;
    }
    return key;
}
} // namespace detail

inline void glyph_cell_put(FrameBuffer& frame, uint64_t low, uint32_t high, unsigned foreground,
                           unsigned background, int cell_column, int cell_row) {
    if (cell_column < 0 || cell_column >= CELL_COLUMNS || cell_row < 0 || cell_row >= CELL_ROWS)
        return;
    CellKey key = detail::glyph_key(low, high, foreground, background, ~uint64_t{0});
    if (!(frame.wide_keys[cell_row * CELL_COLUMNS + cell_column] == key))
        glyph_cell_store(frame, key, cell_column, cell_row);
}

inline void narrow_glyph_cell_put(FrameBuffer& frame, uint64_t low, uint32_t high,
                                  unsigned foreground, unsigned background, int cell_column,
                                  int cell_row) {
    if (cell_column < 0 || cell_column >= NARROW_CELL_COLUMNS || cell_row < 0 ||
        cell_row >= CELL_ROWS)
        return;
    CellKey key = detail::glyph_key(low, high, foreground, background, 0x3F3F3F3F3F3F3F3Full);
    if (!(frame.narrow_keys[cell_row * NARROW_CELL_COLUMNS + cell_column] == key))
        narrow_glyph_cell_store(frame, key, cell_column, cell_row);
}

// Draws display line 0-30: sets the sync flag, and for lines 0-24 the busy
// time, the side margins and the display row of that number (or the margin
// colour when PAT hides it), plus the top margin at line 0 and the bottom
// margin at line 24.
void display_line_draw(Ef9345& chip, FrameBuffer& frame, Charset charset, int line);
// The machine's scheduler line event: display_line_draw of
// `sched.line_number`.
void draw_line(System& sys);

// The part of the frame buffer the host shows, stretched over its whole
// output: the whole buffer, or lines 5-139 while MAT bit 7 is set (the upper
// half of the screen at double height).
struct DisplaySource {
    int x, y, width, height;
};
DisplaySource display_source(const Ef9345& chip);

} // namespace quibel
