#include "video/screen.h"

#include <cstring>

#include "machine/system.h"
#include "video/render.h"

namespace quibel {

namespace {

// A cache entry that no composed cell can equal (indices are 0-15).
constexpr uint64_t INVALID_LINE = ~uint64_t{0};

inline void write_wide(FrameBuffer& fb, const CellLines& cell, int a, int b) {
    uint32_t* row = fb.pixels.data() + (CELL_LINES * b) * FRAME_WIDTH + CELL_WIDTH * a;
    const uint32_t* pal = fb.palette.data();
    for (int i = 0; i < CELL_LINES; ++i, row += FRAME_WIDTH) {
        uint64_t line = cell[i];
        uint32_t* p = row;
        for (int k = 0; k < 8; ++k, p += 3) {
            uint32_t colour = pal[(line >> (8 * k)) & 15];
            p[0] = colour;
            p[1] = colour;
            p[2] = colour;
        }
    }
}

inline void write_narrow(FrameBuffer& fb, const CellLines& cell, int a, int b) {
    uint32_t* row = fb.pixels.data() + (CELL_LINES * b) * FRAME_WIDTH + NARROW_CELL_WIDTH * a;
    const uint32_t* pal = fb.palette.data();
    for (int i = 0; i < CELL_LINES; ++i, row += FRAME_WIDTH) {
        uint64_t line = cell[i];
        uint32_t* p = row;
        for (int k = 0; k < 6; ++k, p += 2) {
            uint32_t colour = pal[(line >> (8 * k)) & 15];
            p[0] = colour;
            p[1] = colour;
        }
    }
}

inline void border_row(System& sys, const CellLines& border, int b) {
    for (int a = 0; a < CELL_COLUMNS; ++a)
        put_cell_lines(sys.frame, border, a, b);
}

} // namespace

void frame_invalidate(FrameBuffer& fb) {
    for (auto& cell : fb.wide_cache)
        cell[0] = INVALID_LINE;
    for (auto& cell : fb.narrow_cache)
        cell[0] = INVALID_LINE;
}

void build_palette(System& sys) {
    FrameBuffer& fb = sys.frame;
    for (int i = 0; i < 16; ++i) {
        uint32_t red = (i & 1) ? 0xFF0000u : 0;
        uint32_t green = (i & 2) ? 0x00FF00u : 0;
        uint32_t blue = (i & 4) ? 0x0000FFu : 0;
        fb.palette[i] = red | green | blue;
    }
    frame_invalidate(fb);
}

void put_cell_lines(FrameBuffer& fb, const CellLines& cell, int a, int b) {
    if (a < 0 || a >= CELL_COLUMNS || b < 0 || b >= CELL_ROWS)
        return;
    CellLines& cached = fb.wide_cache[b * CELL_COLUMNS + a];
    if (cached == cell)
        return;
    cached = cell;
    // The two 80-column cells under this one no longer show what they hold.
    fb.narrow_cache[b * NARROW_CELL_COLUMNS + 2 * a][0] = INVALID_LINE;
    fb.narrow_cache[b * NARROW_CELL_COLUMNS + 2 * a + 1][0] = INVALID_LINE;
    write_wide(fb, cell, a, b);
}

void put_narrow_cell_lines(FrameBuffer& fb, const CellLines& cell, int a, int b) {
    if (a < 0 || a >= NARROW_CELL_COLUMNS || b < 0 || b >= CELL_ROWS)
        return;
    CellLines& cached = fb.narrow_cache[b * NARROW_CELL_COLUMNS + a];
    if (cached == cell)
        return;
    cached = cell;
    fb.wide_cache[b * CELL_COLUMNS + a / 2][0] = INVALID_LINE;
    write_narrow(fb, cell, a, b);
}

void put_cell(FrameBuffer& fb, std::span<const uint8_t, 80> cell, int a, int b) {
    CellLines lines{};
    for (int i = 0; i < CELL_LINES; ++i)
        for (int k = 0; k < 8; ++k)
            lines[i] |= uint64_t{static_cast<uint8_t>(cell[8 * i + k] & 15)} << (8 * k);
    put_cell_lines(fb, lines, a, b);
}

void put_narrow_cell(FrameBuffer& fb, std::span<const uint8_t, 60> cell, int a, int b) {
    CellLines lines{};
    for (int i = 0; i < CELL_LINES; ++i)
        for (int k = 0; k < 6; ++k)
            lines[i] |= uint64_t{static_cast<uint8_t>(cell[6 * i + k] & 15)} << (8 * k);
    put_narrow_cell_lines(fb, lines, a, b);
}

void draw_display_line(System& sys, int n) {
    Ef9345& v = sys.video;
    v.sync_flag = n == 25 ? 0 : 1;
    if (n < 0 || n >= DISPLAY_LINES)
        return;
    v.busy = EF9345_LINE_BUSY;

    CellLines border;
    for (int i = 0; i < CELL_LINES; ++i)
        std::memcpy(&border[i], v.border_cell.data() + 8 * i, 8);
    for (auto& line : border)
        line &= 0x0F0F0F0F0F0F0F0Full;

    put_cell_lines(sys.frame, border, 0, n + 1);
    put_cell_lines(sys.frame, border, CELL_COLUMNS - 1, n + 1);
    if (n == 0)
        border_row(sys, border, 0);
    uint8_t enable = n == 0 ? 0x01 : n <= 11 ? 0x02 : 0x04;
    if (v.pat & enable)
        render_row(sys, n);
    else
        border_row(sys, border, n + 1);
    if (n == DISPLAY_LINES - 1)
        border_row(sys, border, CELL_ROWS - 1);
}

void draw_line(System& sys) {
    draw_display_line(sys, sys.sched.line_number);
}

void redraw_screen(System& sys) {
    for (int n = 0; n < DISPLAY_LINES; ++n)
        draw_display_line(sys, n);
    sys.host->display_refresh();
}

DisplaySource display_source(const Ef9345& v) {
    if (v.mat & 0x80)
        return {0, 5, FRAME_WIDTH, 135};
    return {0, 0, FRAME_WIDTH, FRAME_HEIGHT};
}

} // namespace quibel
