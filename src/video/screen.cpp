/*
 * Turns EF9345 display lines into pixels of the frame buffer and hands out views of the result.
 * display_line_draw paints the margins of one line, then lets row_render fill the columns between
 * them or covers the band with border. Pixels go out cell by cell, and the frame remembers a key
 * per cell so that unchanged cells can be skipped. Wide (40-column) and narrow (80-column) keys
 * describe the same pixels, so storing a cell of one kind must reset the keys of the other. Pixel
 * writes also move a per-band counter, which screen_frame passes on to whoever reads the frame.
 */
#include "video/screen.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/system.h"
#include "video/render.h"

namespace quibel {

namespace {

// Sits just above the two colour indices of a two-colour key (bits 16-23), so a four-colour cell
// never matches a glyph cell with the same line bytes.
constexpr uint64_t KIND_FOUR_COLOUR = uint64_t{1} << 24;

inline uint8_t key_line(const CellKey& key, int i) {
    return static_cast<uint8_t>(i < 8 ? key.lines >> (8 * i) : key.rest >> (8 * (i - 8)));
}

// Every cell write passes here: it moves the band's count, and a write
// into the columns of a display row makes that row's next drawing write its
// cells again (the row's own drawing remembers it afterwards).
inline uint32_t* cell_origin(FrameBuffer& fb, int x, int b) {
    ++fb.band_writes[size_t(b)];
    // The first and last cell columns are margin, painted apart from row_render, so a write there
    // leaves the row's memo standing.
    if (x >= CELL_WIDTH && x < CELL_WIDTH * (CELL_COLUMNS - 1))
        frame_forget_row(fb, b);
    return fb.pixels.data() + (CELL_LINES * b) * FRAME_WIDTH + x;
}

// The two 80-column cells under 40-column cell (a, b) no longer show what
// their keys say, and the other way round.
inline void forget_narrow_under(FrameBuffer& fb, int a, int b) {
    fb.narrow_keys[b * NARROW_CELL_COLUMNS + 2 * a] = CellKey{};
    fb.narrow_keys[b * NARROW_CELL_COLUMNS + 2 * a + 1] = CellKey{};
}

// Narrow cells 2k and 2k + 1 share wide cell k: both 6 and 7 reset wide key 3.
inline void forget_wide_over(FrameBuffer& fb, int a, int b) {
    fb.wide_keys[b * CELL_COLUMNS + a / 2] = CellKey{};
}

// Pixel masks of a glyph line: bit p set when pixel p shows a set dot, for
// 3-pixel dots (40 columns, 24 pixels) and 2-pixel dots (80 columns, 12).
constexpr std::array<uint32_t, 256> make_pixel_masks(int width) {
    // Bit 0 of the line byte is the leftmost dot. For bits = 5, width 3 sets pixels 0-2 and 6-8
    // (0x1C7), width 2 sets pixels 0, 1, 4 and 5 (0x33).
    std::array<uint32_t, 256> t{};
    for (int bits = 0; bits < 256; ++bits)
        for (int p = 0; p < 8 * width; ++p)
            if (bits & (1 << (p / width)))
                t[bits] |= uint32_t{1} << p;
    return t;
}
constexpr auto TRIPLE_MASK = make_pixel_masks(3);
constexpr auto DOUBLE_MASK = make_pixel_masks(2);

// Writes `count` pixels (a multiple of 4): pixel p takes `on` when bit p of
// `mask` is set, else `off`.
inline void write_two_colour(uint32_t* p, uint32_t mask, int count, uint32_t on, uint32_t off) {
#if defined(__SSE2__)
    // One full-width lane mask per 4-bit group of the pixel mask, lowest bit in the first lane:
    // group 5 selects pixels 0 and 2.
    alignas(16) static constexpr uint32_t LANES[16][4] = {
        {0, 0, 0, 0},     {~0u, 0, 0, 0},     {0, ~0u, 0, 0},     {~0u, ~0u, 0, 0},
        {0, 0, ~0u, 0},   {~0u, 0, ~0u, 0},   {0, ~0u, ~0u, 0},   {~0u, ~0u, ~0u, 0},
        {0, 0, 0, ~0u},   {~0u, 0, 0, ~0u},   {0, ~0u, 0, ~0u},   {~0u, ~0u, 0, ~0u},
        {0, 0, ~0u, ~0u}, {~0u, 0, ~0u, ~0u}, {0, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, ~0u},
    };
    const __m128i vo = _mm_set1_epi32(static_cast<int>(on));
    const __m128i vf = _mm_set1_epi32(static_cast<int>(off));
    for (int g = 0; g < count; g += 4, mask >>= 4) {
        const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(LANES[mask & 15]));
        const __m128i px = _mm_or_si128(_mm_and_si128(m, vo), _mm_andnot_si128(m, vf));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + g), px);
    }
#else
    for (int i = 0; i < count; ++i)
        p[i] = (mask >> i) & 1 ? on : off;
#endif
}

// Every byte of the margin cell the same.
inline bool all_equal(const std::array<uint8_t, 80>& cell) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(cell[0]));
    __m128i d = _mm_setzero_si128();
    // Differences from the first byte pile up in d, which stays zero only if all bytes match. The
    // 80 bytes make exactly five loads, so nothing is read past the end.
    for (size_t i = 0; i < cell.size(); i += 16)
        d = _mm_or_si128(
            d, _mm_xor_si128(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cell[i]))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
    // Every byte equal to the next one: all equal.
    return std::memcmp(cell.data(), cell.data() + 1, cell.size() - 1) == 0;
#endif
}

void border_row(FrameBuffer& fb, unsigned colour, int b) {
    // The band stops showing its display row here, so the row's memo has to go; otherwise the row
    // could be taken as still drawn once PAT enables it again.
    frame_forget_row(fb, b);
    for (int a = 0; a < CELL_COLUMNS; ++a)
        glyph_cell_put(fb, 0, 0, colour, colour, a, b);
}

} // namespace

// Makes every cell draw again on its next put. The band counters move too, although no pixel has
// changed yet, so a reader comparing them sees all bands as changed.
void frame_invalidate(FrameBuffer& fb) {
    fb.wide_keys.fill(CellKey{});
    fb.narrow_keys.fill(CellKey{});
    for (RowMemo& m : fb.rows)
        m.valid = false;
    for (uint32_t& n : fb.band_writes)
        ++n;
}

// Bit 0 is red, bit 1 green, bit 2 blue: index 3 gives 0xFFFF00. Bit 3 is ignored, so 8-15 repeat
// 0-7. Keys hold colour indices, not RGB values, so they can't notice a new palette; hence the
// invalidation at the end.
void build_palette(FrameBuffer& fb) {
    for (int i = 0; i < 16; ++i) {
        uint32_t red = (i & 1) ? 0xFF0000u : 0;
        uint32_t green = (i & 2) ? 0x00FF00u : 0;
        uint32_t blue = (i & 4) ? 0x0000FFu : 0;
        fb.palette[i] = red | green | blue;
    }
    frame_invalidate(fb);
}

// Draws unconditionally and without a range check: the caller must have compared the key and kept
// a and b inside the frame. Bits 16-19 of key.rest give the colour of set dots, bits 20-23 that of
// clear ones.
void glyph_cell_store(FrameBuffer& fb, const CellKey& key, int a, int b) {
    fb.wide_keys[b * CELL_COLUMNS + a] = key;
    forget_narrow_under(fb, a, b);
    const uint32_t on = fb.palette[(key.rest >> 16) & 15];
    const uint32_t off = fb.palette[(key.rest >> 20) & 15];
    uint32_t* row = cell_origin(fb, CELL_WIDTH * a, b);
    for (int i = 0; i < CELL_LINES; ++i, row += FRAME_WIDTH)
        write_two_colour(row, TRIPLE_MASK[key_line(key, i)], CELL_WIDTH, on, off);
}

void narrow_glyph_cell_store(FrameBuffer& fb, const CellKey& key, int a, int b) {
    fb.narrow_keys[b * NARROW_CELL_COLUMNS + a] = key;
    forget_wide_over(fb, a, b);
    const uint32_t on = fb.palette[(key.rest >> 16) & 15];
    const uint32_t off = fb.palette[(key.rest >> 20) & 15];
    uint32_t* row = cell_origin(fb, NARROW_CELL_WIDTH * a, b);
    // A narrow cell has six dots, so bits 6 and 7 of the line byte are dropped.
    for (int i = 0; i < CELL_LINES; ++i, row += FRAME_WIDTH)
        write_two_colour(row, DOUBLE_MASK[key_line(key, i) & 0x3F], NARROW_CELL_WIDTH, on, off);
}

void four_colour_cell_put(FrameBuffer& fb, const uint8_t* lines, const uint8_t* colours, int a,
                          int b) {
    if (a < 0 || a >= CELL_COLUMNS || b < 0 || b >= CELL_ROWS)
        return;
    CellKey key;
    for (int i = 0; i < 8; ++i)
        key.lines |= uint64_t{lines[i]} << (8 * i);
    key.rest = uint64_t{lines[8]} | uint64_t{lines[9]} << 8 | KIND_FOUR_COLOUR;
    // The four colour indices take bits 32-47, clear of the line bytes and the kind bit, so a
    // change of colour alone also changes the key.
    for (int j = 0; j < 4; ++j)
        key.rest |= uint64_t{colours[j] & 15u} << (32 + 4 * j);
    CellKey& cached = fb.wide_keys[b * CELL_COLUMNS + a];
    // An unchanged cell leaves before cell_origin, so neither the band counter nor the row memo is
    // touched.
    if (cached == key)
        return;
    cached = key;
    forget_narrow_under(fb, a, b);
    uint32_t pal[4];
    for (int j = 0; j < 4; ++j)
        pal[j] = fb.palette[colours[j] & 15];
    uint32_t* row = cell_origin(fb, CELL_WIDTH * a, b);
    for (int i = 0; i < CELL_LINES; ++i, row += FRAME_WIDTH) {
        uint32_t* p = row;
        for (int pair = 0; pair < 4; ++pair, p += 6) {
            // Each two bits pick the colour of a block six pixels wide, low bits leftmost: a line
            // byte of 0xE4 shows colours 0, 1, 2, 3 from left to right.
            uint32_t c = pal[(lines[i] >> (2 * pair)) & 3];
            for (int x = 0; x < 6; ++x)
                p[x] = c;
        }
    }
}

void put_cell(FrameBuffer& fb, std::span<const uint8_t, 80> cell, int a, int b) {
    if (a < 0 || a >= CELL_COLUMNS || b < 0 || b >= CELL_ROWS)
        return;
    // A key can't describe 80 free colour indices, so it is reset and the cell is written every
    // time.
    fb.wide_keys[b * CELL_COLUMNS + a] = CellKey{};
    forget_narrow_under(fb, a, b);
    if (a >= 1 && a <= 40)
        frame_forget_row(fb, b);
    uint32_t* row = cell_origin(fb, CELL_WIDTH * a, b);
    for (int i = 0; i < CELL_LINES; ++i, row += FRAME_WIDTH)
        for (int k = 0; k < 8; ++k) {
            uint32_t c = fb.palette[cell[8 * i + k] & 15];
            row[3 * k] = c;
            row[3 * k + 1] = c;
            row[3 * k + 2] = c;
        }
}

void put_narrow_cell(FrameBuffer& fb, std::span<const uint8_t, 60> cell, int a, int b) {
    if (a < 0 || a >= NARROW_CELL_COLUMNS || b < 0 || b >= CELL_ROWS)
        return;
    fb.narrow_keys[b * NARROW_CELL_COLUMNS + a] = CellKey{};
    forget_wide_over(fb, a, b);
    frame_forget_row(fb, b);
    uint32_t* row = cell_origin(fb, NARROW_CELL_WIDTH * a, b);
    for (int i = 0; i < CELL_LINES; ++i, row += FRAME_WIDTH)
        for (int k = 0; k < 6; ++k) {
            uint32_t c = fb.palette[cell[6 * i + k] & 15];
            row[2 * k] = c;
            row[2 * k + 1] = c;
        }
}

void display_line_draw(Ef9345& v, FrameBuffer& fb, Charset charset, int n) {
    // Set before the range test, so line numbers outside the display still update the flag, while
    // busy is charged only for lines that are drawn.
    v.sync_flag = n == 25 ? 0 : 1;
    if (n < 0 || n >= DISPLAY_LINES)
        return;
    v.busy = EF9345_LINE_BUSY;

    // The margin cell is one colour (ef9345_update fills it so); any other
    // content is drawn as it stands. The black-and-white override (F1)
    // draws black margins.
    const uint8_t* cell = v.border_cell.data();
    const bool uniform = v.force_mono != 0 || all_equal(v.border_cell);
    const uint8_t colour = v.force_mono != 0 ? 0 : cell[0];
    auto border_at = [&](int a, int b) {
        if (uniform)
            glyph_cell_put(fb, 0, 0, colour, colour, a, b);
        else
            put_cell(fb, v.border_cell, a, b);
    };
    auto border_across = [&](int b) {
        if (uniform)
            border_row(fb, colour, b);
        else
            for (int a = 0; a < CELL_COLUMNS; ++a)
                put_cell(fb, v.border_cell, a, b);
    };

    border_at(0, n + 1);
    border_at(CELL_COLUMNS - 1, n + 1);
    if (n == 0)
        border_across(0);
    // PAT bit 0 enables row 0, bit 1 rows 1-11 and bit 2 the rows from 12 on. A disabled row is
    // covered with border colour.
    uint8_t enable = n == 0 ? 0x01 : n <= 11 ? 0x02 : 0x04;
    if (v.pat & enable)
        row_render(v, fb, charset, n);
    else
        border_across(n + 1);
    if (n == DISPLAY_LINES - 1)
        border_across(CELL_ROWS - 1);
}

void draw_line(System& sys) {
    display_line_draw(sys.video, sys.frame, sys.firmware.charset, sys.sched.line_number);
}

// Each line goes through display_line_draw, so this also sets the chip's sync_flag and busy as a
// scheduled line would.
void redraw_screen(System& sys) {
    for (int n = 0; n < DISPLAY_LINES; ++n)
        display_line_draw(sys.video, sys.frame, sys.firmware.charset, n);
    frame_finished(sys);
}

std::string screen_text(const System& sys) {
    return screen_text(sys.video);
}

// Sets the flag only; pixels already in the frame stay until their lines are drawn again.
void screen_monochrome_set(System& sys, bool on) {
    sys.video.force_mono = on ? 1 : 0;
}

uint64_t screen_frames(const System& sys) {
    return sys.frames;
}

// The view copies no pixels: pixels and band_writes point into sys.frame, so later drawing shows
// through them and the view must not outlive sys.
FrameView screen_frame(const System& sys) {
    const DisplaySource src = display_source(sys.video);
    FrameView v;
    v.pixels = sys.frame.pixels.data();
    v.stride = FRAME_WIDTH;
    v.frame_width = FRAME_WIDTH;
    v.frame_height = FRAME_HEIGHT;
    v.x = src.x;
    v.y = src.y;
    v.width = src.width;
    v.height = src.height;
    v.band_writes = sys.frame.band_writes.data();
    v.bands = CELL_ROWS;
    v.band_height = CELL_LINES;
    v.pixel_step = sys.video.pixel_step == 2 ? 2 : 3;
    return v;
}

DisplaySource display_source(const Ef9345& chip) {
    if (chip.mat & 0x80)
        return {0, 5, FRAME_WIDTH, 135};
    return {0, 0, FRAME_WIDTH, FRAME_HEIGHT};
}

} // namespace quibel
