#include "video/render.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/charset_text.h"
#include "video/screen.h"

namespace quibel {

namespace {

// Size codes: which part of a glyph a cell shows, by quarters.
constexpr uint8_t SIZE_WHOLE = 0;
constexpr uint8_t SIZE_TOP_LEFT = 1;
constexpr uint8_t SIZE_TOP_RIGHT = 2;
constexpr uint8_t SIZE_TOP = 3;
constexpr uint8_t SIZE_BOTTOM_LEFT = 4;
constexpr uint8_t SIZE_LEFT = 5;
constexpr uint8_t SIZE_BOTTOM_RIGHT = 8;
constexpr uint8_t SIZE_RIGHT = 10;
constexpr uint8_t SIZE_BOTTOM = 12;

// Colours and attribute flags of a 40-column cell before `compose` applies
// them.
struct CellAttributes {
    uint8_t background = 0; // colour index 0-7
    uint8_t foreground = 7;
    bool insert = false;
    bool flash = false;
    bool conceal = false;
    bool negative = false;
    bool underline = false;
};

// WIDEN[n]: the four bits of n each doubled (bit j to bits 2j and 2j + 1),
// stretching half a glyph line over a whole one.
constexpr std::array<uint8_t, 16> make_widen() {
    std::array<uint8_t, 16> t{};
    for (int n = 0; n < 16; ++n)
        for (int j = 0; j < 4; ++j)
            if (n & (1 << j))
                t[n] = static_cast<uint8_t>(t[n] | (3 << (2 * j)));
    return t;
}
constexpr auto WIDEN = make_widen();

// Glyph line shown on each cell line: whole glyph, top half, bottom half.
constexpr uint8_t LINE_SOURCE[3][CELL_LINES] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {0, 0, 1, 1, 2, 2, 3, 3, 4, 4},
    {5, 5, 6, 6, 7, 7, 8, 8, 9, 9},
};
// Per size code: vertical part (0 whole, 1 top, 2 bottom) and horizontal
// part (0 whole, 1 left, 2 right).
constexpr uint8_t VERTICAL_PART[16] = {0, 1, 1, 1, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
constexpr uint8_t HORIZONTAL_PART[16] = {0, 1, 2, 0, 1, 1, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0};

// HALF_LINE[h][bits]: a glyph line unchanged, or its left or right half
// stretched over the whole width.
constexpr std::array<std::array<uint8_t, 256>, 3> make_half_lines() {
    std::array<std::array<uint8_t, 256>, 3> t{};
    for (int b = 0; b < 256; ++b) {
        t[0][b] = static_cast<uint8_t>(b);
        t[1][b] = WIDEN[b & 0x0F];
        t[2][b] = WIDEN[b >> 4];
    }
    return t;
}
constexpr auto HALF_LINE = make_half_lines();

// Everything a row needs that does not change along it.
struct RowState {
    Ef9345* chip;
    FrameBuffer* frame;
    const uint8_t* bank[16]; // line 0 of character 0 of each bank
    int row;                 // display row
    int y;                   // video memory row shown
    int cursor;              // cursor offset of the main pointer
    int base;                // display_base
    uint8_t pat;
    uint8_t mat;
    uint8_t dor;
    bool blink;
    bool forty; // TGS bit 7 clear
    // The 64-byte rows of video memory the row's glyphs came from, the
    // first ROW_GLYPH_BLOCKS of them; `glyph_blocks` counts past that when
    // there are more, and the row is then not remembered.
    mutable std::array<uint16_t, ROW_GLYPH_BLOCKS> glyph_at;
    mutable int glyph_blocks;
    // Set when the flash phase decided a cell's look.
    mutable bool reads_blink;
};

RowState row_state(Ef9345& chip, FrameBuffer& frame, Charset charset, int row, int y, int cursor) {
    RowState rs;
    rs.chip = &chip;
    rs.frame = &frame;
    for (int b = 0; b < 4; ++b)
        rs.bank[b] = charset.data() + b * 0x800;
    for (int b = 4; b < 8; ++b)
        rs.bank[b] = chip.accent_banks.data() + (b - 4) * 0x800;
    // Video memory banks sit on 2 KB boundaries, so a glyph never passes
    // the end of the memory.
    for (int b = 8; b < 16; ++b)
        rs.bank[b] = chip.vram.data() + (chip.bank[b] & 0x3800);
    rs.row = row;
    rs.y = y;
    rs.cursor = cursor;
    rs.base = chip.display_base;
    rs.pat = chip.pat;
    rs.mat = chip.mat;
    rs.dor = chip.dor;
    rs.blink = chip.blink_phase != 0;
    rs.forty = (chip.tgs & 0x80) == 0;
    rs.glyph_blocks = 0;
    rs.reads_blink = false;
    return rs;
}

// A glyph from video memory: `offset` is the 64-byte row that holds it.
[[gnu::noinline]] void note_glyph_block(const RowState& rs, unsigned offset) {
    const int known = rs.glyph_blocks < ROW_GLYPH_BLOCKS ? rs.glyph_blocks : ROW_GLYPH_BLOCKS;
    for (int i = 0; i < known; ++i)
        if (rs.glyph_at[size_t(i)] == offset)
            return;
    if (rs.glyph_blocks < ROW_GLYPH_BLOCKS)
        rs.glyph_at[size_t(rs.glyph_blocks)] = static_cast<uint16_t>(offset);
    ++rs.glyph_blocks;
}

// Glyph `code` of video memory bank 8-15.
inline void note_bank_glyph(const RowState& rs, int bank, unsigned code) {
    note_glyph_block(rs, (rs.chip->bank[size_t(bank)] & 0x3800) + ((code & 0x7F) >> 2) * 64);
}

// Lines 0-9 of a glyph (4 bytes apart) packed one per byte.
inline void glyph_lines(const uint8_t* g, uint64_t& low, uint32_t& high) {
    low = 0;
    for (int i = 0; i < 8; ++i)
        low |= uint64_t{g[4 * i]} << (8 * i);
    high = g[32] | uint32_t{g[36]} << 8;
}

inline const uint8_t* glyph_of(const RowState& rs, int bank, unsigned code) {
    code &= 0x7F;
    return rs.bank[bank] + (code >> 2) * 64 + (code & 3);
}

// Memory offset (for the cursor test) of column c, and the position's bytes.
struct Position {
    int o;
    uint8_t p1, p2, p3;
};

inline Position position(const RowState& rs, int c) {
    int cc = c;
    if (rs.forty && c > 0) {
        uint8_t left = rs.chip->zoom[c - 1];
        if (left == SIZE_TOP_LEFT || left == SIZE_BOTTOM_LEFT || left == SIZE_LEFT)
            cc = c - 1;
    }
    Position p;
    p.o = rs.y * 64 + cc;
    const uint8_t* m = rs.chip->vram.data();
    unsigned a = static_cast<unsigned>(rs.base + p.o);
    p.p1 = m[a & VRAM_MASK];
    p.p2 = m[(a + 0x800) & VRAM_MASK];
    p.p3 = m[(a + 0x1000) & VRAM_MASK];
    return p;
}

inline uint8_t size_code(std::array<uint8_t, 40>& zoom, int c, int s) {
    uint8_t code;
    uint8_t left = c > 0 ? zoom[c - 1] : SIZE_WHOLE;
    uint8_t above = zoom[c];
    if (left == SIZE_TOP_LEFT)
        code = SIZE_TOP_RIGHT;
    else if (left == SIZE_LEFT)
        code = SIZE_RIGHT;
    else if (above == SIZE_TOP_LEFT)
        code = SIZE_BOTTOM_LEFT;
    else if (above == SIZE_TOP_RIGHT)
        code = SIZE_BOTTOM_RIGHT;
    else if (above == SIZE_TOP)
        code = SIZE_BOTTOM;
    else if (s == 1)
        code = SIZE_LEFT;
    else if (s == 2)
        code = SIZE_TOP;
    else if (s == 3)
        code = SIZE_TOP_LEFT;
    else
        code = SIZE_WHOLE;
    zoom[c] = code;
    return code;
}

[[gnu::always_inline]] inline void compose(const RowState& rs, int o, int c, CellAttributes a,
                                           const uint8_t* glyph, uint8_t size) {
    unsigned fg = a.foreground;
    unsigned bg = a.background;
    bool underline = a.underline;
    if (a.flash && (rs.pat & 0x40)) {
        rs.reads_blink = true;
        if (rs.blink)
            fg = bg;
    }
    if (a.conceal && (rs.pat & 0x08))
        fg = bg;
    if (a.negative) {
        unsigned t = fg;
        fg = bg;
        bg = t;
    }
    unsigned marking = rs.pat & 0x30;
    if (marking == 0x30) {
        fg += 8;
        bg += 8;
    } else if (!a.insert) {
        fg += 8;
        if (marking != 0)
            bg += 8;
    }
    if (o == rs.cursor) {
        switch (rs.mat & 0x70) {
        case 0x60:
            rs.reads_blink = true;
            if (!rs.blink)
                break;
            [[fallthrough]];
        case 0x40:
            fg = (23 - fg) & 15;
            bg = (23 - bg) & 15;
            break;
        case 0x70:
            rs.reads_blink = true;
            if (!rs.blink)
                break;
            [[fallthrough]];
        case 0x50:
            underline = !underline;
            break;
        default:
            break;
        }
    }

    if (size == SIZE_WHOLE) {
        uint64_t low;
        uint32_t high;
        glyph_lines(glyph, low, high);
        if (underline)
            high |= 0xFF00;
        glyph_cell_put(*rs.frame, low, high, fg, bg, c + 1, rs.row + 1);
        return;
    }
    uint8_t lines[CELL_LINES];
    for (int i = 0; i < CELL_LINES; ++i)
        lines[i] = glyph[4 * i];
    if (underline)
        lines[9] = 0xFF;
    const uint8_t* source = LINE_SOURCE[VERTICAL_PART[size & 15]];
    const uint8_t* half = HALF_LINE[HORIZONTAL_PART[size & 15]].data();
    uint64_t low = 0;
    for (int i = 0; i < 8; ++i)
        low |= uint64_t{half[lines[source[i]]]} << (8 * i);
    uint32_t high = half[lines[source[8]]] | uint32_t{half[lines[source[9]]]} << 8;
    glyph_cell_put(*rs.frame, low, high, fg, bg, c + 1, rs.row + 1);
}

// Four-colour cell of the long mode (plane 2 at 0xC0 or above).
inline void four_colour(const RowState& rs, int c, uint8_t code, uint8_t b, uint8_t a) {
    rs.chip->zoom[c] = SIZE_WHOLE;
    uint8_t colours[4] = {7, 7, 7, 7};
    int n = 0;
    for (int bit = 0; bit < 8 && n < 4; ++bit)
        if (a & (1 << bit))
            colours[n++] = static_cast<uint8_t>(bit);
    int block = ((b & 0x20) ? 4 : 0) + ((b & 0x08) ? 2 : 0) + ((b & 0x10) ? 1 : 0);
    unsigned base = static_cast<unsigned>(block * 0x800 + ((code >> 2) & 0x1F) * 64 + (code & 3));
    note_glyph_block(rs, base & ~63u);
    const uint8_t* m = rs.chip->vram.data();
    bool tall = (b & 0x02) != 0;
    int first = (b & 0x04) ? 5 : 0;
    uint8_t lines[CELL_LINES];
    for (int i = 0; i < CELL_LINES; ++i) {
        int line = tall ? first + (i >> 1) : i;
        lines[i] = m[(base + 4 * line) & VRAM_MASK];
    }
    four_colour_cell_put(*rs.frame, lines, colours, c + 1, rs.row + 1);
}

inline void long_at(const RowState& rs, int c) {
    Position p = position(rs, c);
    uint8_t code = p.p1;
    uint8_t b = p.p2;
    uint8_t a = p.p3;
    if (b >= 0xC0) {
        four_colour(rs, c, code, b, a);
        return;
    }
    if (b >= 0x80)
        note_bank_glyph(rs, b >> 4, code); // banks 8-11
    int s = ((b & 0x08) ? 1 : 0) + ((b & 0x02) ? 2 : 0);
    uint8_t size = size_code(rs.chip->zoom, c, s);
    const uint8_t* glyph = glyph_of(rs, b >> 4, code);
    CellAttributes at;
    if (rs.chip->force_mono) {
        at.background = 0;
        at.foreground = 7;
    } else {
        at.background = a & 7;
        at.foreground = (a >> 4) & 7;
    }
    at.insert = b & 0x01;
    at.flash = a & 0x08;
    at.conceal = b & 0x04;
    at.negative = a & 0x80;
    at.underline = (b & 0x10) && ((b & 0x60) == 0 || (b & 0xC0) == 0x40);
    compose(rs, p.o, c, at, glyph, size);
}

inline void short_at(const RowState& rs, int c) {
    Ef9345& v = *rs.chip;
    Position p = position(rs, c);
    uint8_t a = p.p1;
    uint8_t code = p.p2;
    int s = (a & 0x80) ? 0 : ((a & 0x20) ? 1 : 0) + ((a & 0x10) ? 2 : 0);
    uint8_t size = size_code(v.zoom, c, s);
    int bank = ((code & 0x80) ? 8 : 0) + ((a & 0x80) ? 2 : 0);
    const uint8_t* glyph;
    if (code >= 0x80 && code <= 0x9F) {
        glyph = glyph_of(rs, 0, 0x7F);
        if (c == 0)
            v.serial_bg = 0;
        v.serial_conceal = code & 0x01;
        v.serial_insert = (code >> 1) & 1;
        v.serial_underline = (code >> 2) & 1;
    } else {
        glyph = glyph_of(rs, bank, code);
        if (bank >= 8)
            note_bank_glyph(rs, bank, code);
        if (c == 0) {
            v.serial_bg = 0;
            v.serial_conceal = 0;
            v.serial_insert = 0;
            v.serial_underline = 0;
        }
    }
    CellAttributes at;
    if (a & 0x80) {
        v.serial_bg = (a >> 4) & 7;
        at.negative = false;
    } else {
        at.negative = a & 0x40;
    }
    at.background = v.serial_bg;
    at.foreground = a & 7;
    at.flash = a & 0x08;
    if (v.force_mono) {
        // A delimiter shows as a block of its foreground, which programs
        // give the row's background: in black and white it stays blank.
        at.background = 0;
        at.foreground = code >= 0x80 && code <= 0x9F ? 0 : 7;
    }
    at.insert = v.serial_insert;
    at.conceal = v.serial_conceal;
    at.underline = v.serial_underline;
    compose(rs, p.o, c, at, glyph, size);
}

inline void eighty_char(const RowState& rs, int cell_column, uint8_t code, unsigned n) {
    unsigned dot = (n & 1) ? (rs.dor >> 4) & 7 : rs.dor & 7;
    unsigned bg = rs.mat & 7;
    uint64_t low = 0;
    uint32_t high = 0;
    if (code & 0x80) {
        // Mosaic: five rows of two blocks, 3 dots by 2 lines each.
        unsigned bits = (code & 0x7F) | ((n & 0x0E) << 6);
        for (int row = 0; row < 5; ++row) {
            unsigned pattern =
                ((bits >> (2 * row)) & 1 ? 0x07u : 0u) | ((bits >> (2 * row + 1)) & 1 ? 0x38u : 0u);
            unsigned two = pattern | pattern << 8;
            if (row < 4)
                low |= uint64_t{two} << (16 * row);
            else
                high = two;
        }
        narrow_glyph_cell_put(*rs.frame, low, high, dot, bg, cell_column, rs.row + 1);
        return;
    }
    glyph_lines(glyph_of(rs, 0, code), low, high);
    if ((n & 0x04) && (rs.pat & 0x40)) {
        rs.reads_blink = true;
        if (rs.blink)
            dot = bg;
    }
    unsigned fg = dot;
    if (n & 0x08) {
        fg = bg;
        bg = dot;
    }
    if (n & 0x02)
        high |= 0x3F00;
    narrow_glyph_cell_put(*rs.frame, low, high, fg, bg, cell_column, rs.row + 1);
}

inline void eighty_at(const RowState& rs, int c) {
    Position p = position(rs, c);
    eighty_char(rs, 2 * c + 2, p.p1, p.p3 >> 4);
    eighty_char(rs, 2 * c + 3, p.p2, p.p3 & 0x0F);
}

} // namespace

int display_row_y(const Ef9345& chip, int row) {
    if (row == 0)
        return (chip.tgs >> 5) & 1;
    // The rows after YOR follow the main pointer's row step: past 31 they
    // come back to 8 (24 rows), never leaving the origin block.
    const int y = (chip.ror & 0x1F) + row - 1;
    return y > 31 ? y - 24 : y;
}

int cursor_offset(const Ef9345& chip) {
    int y = chip.r[6] & 0x1F;
    if (y < 8)
        y = chip.r[6] & 1;
    return y * 64 + (chip.r[7] & 0x3F);
}

namespace {

// Columns 0-39 of a row through one renderer, each renderer's loop a
// function of its own.
template <void (*draw_at)(const RowState&, int)>
[[gnu::noinline]] void columns_of(const RowState& rs) {
    for (int c = 0; c < 40; ++c)
        draw_at(rs, c);
}

RowKey row_key(const Ef9345& v, int y, int cursor) {
    // Only the bits of PAT and MAT the renderers read: in 40 columns the
    // cursor, shown while MAT bit 6 is set, and its kind (MAT bits 4-5) matter
    // only to the row holding it; 80 columns have no cursor and take their
    // background from MAT bits 0-2.
    const int col = cursor - y * 64;
    uint64_t cursor_col = 0xFF;
    uint64_t mat = 0;
    if (v.renderer == Renderer::render_eighty) {
        mat = v.mat & 0x07;
    } else if ((v.mat & 0x40) && col >= 0 && col < 40) {
        cursor_col = uint64_t(col);
        mat = v.mat & 0x70;
    }
    RowKey k;
    k.regs = uint64_t(uint16_t(v.display_base)) | uint64_t(uint8_t(y)) << 16 | cursor_col << 24 |
             uint64_t(uint8_t(v.renderer)) << 32 | uint64_t(v.tgs) << 40 |
             uint64_t(v.pat & 0x78) << 48 | mat << 56;
    k.more = uint64_t(v.dor) | uint64_t(v.force_mono) << 8 | (v.blink_phase ? RowKey::BLINK : 0);
    return k;
}

// What the key is built from: R6, R7, TGS, MAT, PAT, DOR and ROR (bytes
// 6-12 of the register block) in the first word; display_base, the
// renderer, force_mono and the flash phase (bit RAW_BLINK) in the second.
constexpr uint64_t RAW_BLINK = uint64_t{1} << 32;
static_assert(offsetof(Ef9345, r) == 0 && offsetof(Ef9345, ror) == 12);

inline std::array<uint64_t, 2> raw_inputs(const Ef9345& v) {
    uint64_t regs;
    std::memcpy(&regs, reinterpret_cast<const uint8_t*>(&v) + 6, sizeof regs);
    return {regs & 0x00FFFFFFFFFFFFFFull,
            uint64_t(uint16_t(v.display_base)) | uint64_t(uint8_t(v.renderer)) << 16 |
                uint64_t(v.force_mono) << 24 | (v.blink_phase ? RAW_BLINK : 0)};
}

// 40 bytes equal.
inline bool same_40(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    // Loads of 16, 16 and 8 bytes, as a 40-byte copy stores them, so that
    // the size codes a row just left compare without a forwarding stall.
    auto load = [](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    auto load8 = [](const uint8_t* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i d = _mm_or_si128(
        _mm_or_si128(_mm_xor_si128(load(a), load(b)), _mm_xor_si128(load(a + 16), load(b + 16))),
        _mm_xor_si128(load8(a + 32), load8(b + 32)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
    return std::memcmp(a, b, 40) == 0;
#endif
}

// Offset in video memory of column 0 of row `y` in plane 0-2.
inline unsigned plane_start(const Ef9345& v, int y, int plane) {
    return static_cast<unsigned>(v.display_base + y * 64 + plane * 0x800) & VRAM_MASK;
}

// The row's positions equal those remembered.
bool same_planes(const Ef9345& v, int y, const std::array<uint8_t, 120>& planes) {
    const uint8_t* m = v.vram.data();
    for (int plane = 0; plane < 3; ++plane) {
        const unsigned a = plane_start(v, y, plane);
        const uint8_t* memo = planes.data() + 40 * plane;
        if (a + 40 <= VRAM_SIZE) {
            if (!same_40(m + a, memo))
                return false;
        } else {
            for (unsigned c = 0; c < 40; ++c)
                if (m[(a + c) & VRAM_MASK] != memo[c])
                    return false;
        }
    }
    return true;
}

// The video memory glyphs the row was drawn from are unchanged.
bool same_glyphs(const Ef9345& v, const RowMemo& memo) {
    if (memo.glyph_blocks == 0)
        return true;
    for (int b = 0; b < 4; ++b)
        if (v.bank[size_t(8 + b)] != memo.vram_banks[size_t(b)])
            return false;
    for (int i = 0; i < memo.glyph_blocks; ++i)
        if (!same_40(v.vram.data() + memo.glyph_at[size_t(i)], memo.glyphs.data() + 40 * i))
            return false;
    return true;
}

void copy_planes(const Ef9345& v, int y, std::array<uint8_t, 120>& planes) {
    const uint8_t* m = v.vram.data();
    for (int plane = 0; plane < 3; ++plane) {
        const unsigned a = plane_start(v, y, plane);
        for (unsigned c = 0; c < 40; ++c)
            planes[size_t(40 * plane + c)] = m[(a + c) & VRAM_MASK];
    }
}

} // namespace

namespace {

// Draws the row and remembers what it was drawn from.
[[gnu::noinline]] void draw_row(Ef9345& chip, FrameBuffer& frame, Charset charset, int row,
                                const std::array<uint64_t, 2>& raw) {
    RowMemo& memo = frame.rows[row];
    const int y = display_row_y(chip, row);
    const int cursor = cursor_offset(chip);
    const RowKey key = row_key(chip, y, cursor);
    memo.zoom_in = chip.zoom;
    const RowState rs = row_state(chip, frame, charset, row, y, cursor);
    switch (chip.renderer) {
    case Renderer::render_long:
        columns_of<long_at>(rs);
        break;
    case Renderer::render_short:
        columns_of<short_at>(rs);
        break;
    case Renderer::render_eighty:
        columns_of<eighty_at>(rs);
        break;
    }
    memo.valid = rs.glyph_blocks <= ROW_GLYPH_BLOCKS;
    memo.glyph_blocks = static_cast<uint8_t>(memo.valid ? rs.glyph_blocks : 0);
    if (memo.glyph_blocks != 0) {
        for (int b = 0; b < 4; ++b)
            memo.vram_banks[size_t(b)] = chip.bank[size_t(8 + b)];
        for (int i = 0; i < memo.glyph_blocks; ++i) {
            memo.glyph_at[size_t(i)] = rs.glyph_at[size_t(i)];
            std::memcpy(memo.glyphs.data() + 40 * i, chip.vram.data() + rs.glyph_at[size_t(i)], 40);
        }
    }
    memo.reads_blink = rs.reads_blink;
    memo.y = y;
    memo.raw = raw;
    memo.key = key;
    copy_planes(chip, y, memo.planes);
    memo.zoom_out = chip.zoom;
    memo.serial = {chip.serial_bg, chip.serial_insert, chip.serial_conceal, chip.serial_underline};
}

} // namespace

void row_render(Ef9345& chip, FrameBuffer& frame, Charset charset, int row) {
    RowMemo& memo = frame.rows[row];
    const std::array<uint64_t, 2> raw = raw_inputs(chip);
    if (memo.valid) {
        // Registers as they were: the key is too. Otherwise the key tells
        // whether what changed matters to this row.
        const uint64_t raw_mask = memo.reads_blink ? ~uint64_t{0} : ~RAW_BLINK;
        const bool moved = ((raw[0] ^ memo.raw[0]) | ((raw[1] ^ memo.raw[1]) & raw_mask)) != 0;
        bool same_key = !moved;
        int y = memo.y;
        if (moved) {
            y = display_row_y(chip, row);
            const RowKey key = row_key(chip, y, cursor_offset(chip));
            const uint64_t more_mask = memo.reads_blink ? ~uint64_t{0} : ~RowKey::BLINK;
            same_key = ((key.regs ^ memo.key.regs) | ((key.more ^ memo.key.more) & more_mask)) == 0;
        }
        if (same_key && same_40(chip.zoom.data(), memo.zoom_in.data()) &&
            same_planes(chip, y, memo.planes) && same_glyphs(chip, memo)) {
            if (moved)
                memo.raw = raw;
            // The row already shows this: only its effects on the state remain.
            chip.zoom = memo.zoom_out;
            if (chip.renderer == Renderer::render_short) {
                chip.serial_bg = memo.serial[0];
                chip.serial_insert = memo.serial[1];
                chip.serial_conceal = memo.serial[2];
                chip.serial_underline = memo.serial[3];
            }
            return;
        }
    }
    draw_row(chip, frame, charset, row, raw);
}

void build_accent_banks(Ef9345& chip, Charset charset) {
    const uint8_t* source = charset.data() + 0x600;
    uint8_t* banks = chip.accent_banks.data();
    for (int copy = 0; copy < 16; ++copy)
        std::memcpy(banks + copy * 512, source, 512);
    // Marks per bank pair and character group 1-3: up to two (line, bits).
    struct Mark {
        int line;
        uint8_t bits;
    };
    constexpr Mark MARKS[2][3][2] = {
        {{{1, 0x1C}, {0, 0}}, {{1, 0x10}, {2, 0x08}}, {{1, 0x04}, {2, 0x08}}},
        {{{1, 0x08}, {0, 0}}, {{1, 0x14}, {0, 0}}, {{8, 0x08}, {9, 0x04}}},
    };
    for (int bank = 0; bank < 4; ++bank) {
        uint8_t* b = banks + bank * 0x800;
        const auto& marks = MARKS[bank / 2];
        for (int group = 1; group < 4; ++group)
            for (int ch = group * 32; ch < group * 32 + 32; ++ch)
                for (const Mark& m : marks[group - 1])
                    if (m.bits)
                        b[(ch >> 2) * 64 + m.line * 4 + (ch & 3)] |= m.bits;
    }
}

namespace {

// A character of set 0 as text: ASCII, or the letter of an accented glyph
// below 0x20 in UTF-8; '.' without a text form.
std::string text_of(unsigned code) {
    code &= 0x7F;
    if (code >= 0x20 && code < 0x7F)
        return std::string(1, static_cast<char>(code));
    std::string out;
    if (const char32_t u = code < 0x20 ? glyph_unicode(uint8_t(code)) : 0; u != 0)
        utf8_put(out, u);
    else
        out.push_back('.');
    return out;
}

} // namespace

std::string screen_text(const Ef9345& chip) {
    std::string out;
    out.reserve(25 * 41);
    std::array<uint8_t, 40> zoom{};
    bool forty = (chip.tgs & 0x80) == 0;
    for (int r = 0; r < 25; ++r) {
        bool shown = r == 0 ? (chip.pat & 1) : r <= 11 ? (chip.pat & 2) : (chip.pat & 4);
        std::string line;
        if (shown) {
            int y = display_row_y(chip, r);
            for (int c = 0; c < 40; ++c) {
                int cc = c;
                if (forty && c > 0 &&
                    (zoom[c - 1] == SIZE_TOP_LEFT || zoom[c - 1] == SIZE_BOTTOM_LEFT ||
                     zoom[c - 1] == SIZE_LEFT))
                    cc = c - 1;
                unsigned a = static_cast<unsigned>(chip.display_base + y * 64 + cc);
                uint8_t p1 = chip.vram[a & VRAM_MASK];
                uint8_t p2 = chip.vram[(a + 0x800) & VRAM_MASK];
                // The size codes follow the renderers so that wide and tall
                // characters are read from the same positions.
                auto decide = [&](int s) { return size_code(zoom, c, s); };
                // The right half of a wide character adds no text: the row
                // reads as it was typed.
                auto right_half = [](uint8_t code) {
                    return code == SIZE_TOP_RIGHT || code == SIZE_BOTTOM_RIGHT ||
                           code == SIZE_RIGHT;
                };
                switch (chip.renderer) {
                case Renderer::render_long:
                    if (p2 >= 0xC0) {
                        zoom[c] = SIZE_WHOLE;
                        line += '.';
                    } else {
                        if (!right_half(decide(((p2 & 0x08) ? 1 : 0) + ((p2 & 0x02) ? 2 : 0))))
                            line += (p2 >> 4) == 0                 ? text_of(p1)
                                    : (p2 >> 4) == 1 && p1 >= 0x20 ? text_of(p1)
                                                                   : ".";
                    }
                    break;
                case Renderer::render_short:
                    if (right_half(decide(
                            (p1 & 0x80) ? 0 : ((p1 & 0x20) ? 1 : 0) + ((p1 & 0x10) ? 2 : 0))))
                        break;
                    if (p2 >= 0x80 && p2 <= 0x9F)
                        line += ' ';
                    else
                        line += ((p2 & 0x80) == 0 && (p1 & 0x80) == 0) ? text_of(p2) : ".";
                    break;
                case Renderer::render_eighty:
                    line += (p1 & 0x80) ? "." : text_of(p1);
                    line += (p2 & 0x80) ? "." : text_of(p2);
                    break;
                }
            }
            size_t end = line.find_last_not_of(' ');
            line.resize(end == std::string::npos ? 0 : end + 1);
        }
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace quibel
