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

#include <array>
#include <cstdint>
#include <span>

namespace quibel {

struct System;
struct Ef9345;

inline constexpr int FRAME_WIDTH = 1008;
inline constexpr int FRAME_HEIGHT = 270;
inline constexpr int CELL_COLUMNS = 42; // 40-column grid, margins included
inline constexpr int CELL_ROWS = 27;
inline constexpr int NARROW_CELL_COLUMNS = 84;
inline constexpr int CELL_WIDTH = 24; // pixels of a 40-column cell
inline constexpr int NARROW_CELL_WIDTH = 12;
inline constexpr int CELL_LINES = 10;
inline constexpr int DISPLAY_LINES = 25; // lines 0-24 draw, 25-30 do not

// A cell as colour indices: line i holds dot k in byte k (bits 8k..8k+7).
// 80-column cells use bytes 0-5.
using CellLines = std::array<uint64_t, CELL_LINES>;

struct FrameBuffer {
    // Rows top to bottom, FRAME_WIDTH pixels each.
    std::array<uint32_t, FRAME_WIDTH * FRAME_HEIGHT> pixels{};
    std::array<uint32_t, 16> palette{};

    // The colour indices last written to each cell, so that a cell drawn
    // again unchanged costs no pixel writes. Whoever writes `pixels` or
    // `palette` other than through put_cell / put_narrow_cell must call
    // frame_invalidate.
    std::array<CellLines, CELL_COLUMNS * CELL_ROWS> wide_cache{};
    std::array<CellLines, NARROW_CELL_COLUMNS * CELL_ROWS> narrow_cache{};
};

// Forgets the cell cache: the next draw of every cell writes its pixels.
void frame_invalidate(FrameBuffer& fb);

// Hard reset: entry i red 0xFF when bit 0 of i is set, green for bit 1,
// blue for bit 2; entries 8-15 equal 0-7.
void build_palette(System& sys);

// Writes a 40-column cell (10 lines of 8 colour indices, 80 bytes, line
// after line) at cell column a (0-41) and cell row b (0-26).
void put_cell(FrameBuffer& fb, std::span<const uint8_t, 80> cell, int a, int b);
// Writes an 80-column cell (10 lines of 6 indices, 60 bytes) at 80-column
// cell column a (0-83) and cell row b.
void put_narrow_cell(FrameBuffer& fb, std::span<const uint8_t, 60> cell, int a, int b);
// The same from CellLines (the renderers' form).
void put_cell_lines(FrameBuffer& fb, const CellLines& cell, int a, int b);
void put_narrow_cell_lines(FrameBuffer& fb, const CellLines& cell, int a, int b);

// Draws display line n (0-30): sets the sync flag, and for n <= 24 the busy
// time, the side margins and row n (or margin colour when PAT hides it),
// plus the top margin at n = 0 and the bottom margin at n = 24.
void draw_display_line(System& sys, int n);
// Scheduler line event: draw_display_line of `sched.line_number`.
void draw_line(System& sys);
// Draws lines 0-24 at once, then asks the host for a display refresh.
void redraw_screen(System& sys);

// The part of the frame buffer the host shows, stretched over its whole
// output: the whole buffer, or lines 5-139 while MAT bit 7 is set (the upper
// half of the screen at double height).
struct DisplaySource {
    int x, y, width, height;
};
DisplaySource display_source(const Ef9345& v);

} // namespace quibel
