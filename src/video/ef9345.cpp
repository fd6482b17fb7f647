#include "video/ef9345.h"

#include "video/render.h"

namespace quibel {

namespace {

// Direct register numbers.
constexpr int R_CMD = 0, R_D1 = 1, R_D2 = 2, R_D3 = 3, R_AP_ROW = 4, R_AP_COL = 5, R_MP_ROW = 6,
              R_MP_COL = 7;

constexpr int PLANE_2 = 0x800;
constexpr int PLANE_3 = 0x1000;
// Passes of the fills and the longest move.
constexpr int FILL_COUNT = 1280;

inline uint8_t& vram_at(Ef9345& v, int offset) {
    return v.vram[offset & VRAM_MASK];
}

// Row number as the addressing sees it: rows 0-7 fold onto rows 0 and 1.
inline int folded_row(uint8_t row) {
    int y = row & 0x1F;
    return y <= 7 ? (row & 0x01) : y;
}

int main_address(const Ef9345& v) {
    return pointer_address(v.r[R_MP_ROW], v.r[R_MP_COL]);
}
int aux_address(const Ef9345& v) {
    return pointer_address(v.r[R_AP_ROW], v.r[R_AP_COL]);
}

// Column step of a pointer: 39 wraps to 0, out-of-range columns come back
// into 0-39 the same way; the block bits stay.
void step_x(Ef9345& v, bool main) {
    uint8_t& col = v.r[main ? R_MP_COL : R_AP_COL];
    int x = col & 0x3F;
    x = x + 1 < 40 ? x + 1 : x - 39;
    col = uint8_t((col & 0xC0) | x);
    if (main ? v.mp_end : v.ap_end)
        v.alarm = 1;
}

// Row step of the main pointer: 31 wraps to 8.
void step_y(Ef9345& v) {
    uint8_t& row = v.r[R_MP_ROW];
    int y = row & 0x1F;
    y = y == 31 ? 8 : y + 1;
    row = uint8_t((row & 0xE0) | y);
}

// After a column step of the main pointer: a new row at column 0.
void row_wrap(Ef9345& v) {
    if ((v.r[R_MP_COL] & 0x3F) == 0)
        step_y(v);
}

// 80-column pointer step: first the second character of the pair, then the
// next position.
void step_half(Ef9345& v) {
    uint8_t& col = v.r[R_MP_COL];
    if (!(col & 0x80)) {
        col |= 0x80;
    } else {
        col &= 0x7F;
        step_x(v, true);
    }
}

void write_position(Ef9345& v, int a, int planes) {
    vram_at(v, a) = v.r[R_D1];
    vram_at(v, a + PLANE_2) = v.r[R_D2];
    if (planes == 3)
        vram_at(v, a + PLANE_3) = v.r[R_D3];
}

void read_position(Ef9345& v, int a, int planes) {
    v.r[R_D1] = vram_at(v, a);
    v.r[R_D2] = vram_at(v, a + PLANE_2);
    if (planes == 3)
        v.r[R_D3] = vram_at(v, a + PLANE_3);
}

void fill(Ef9345& v, int planes) {
    for (int i = 0; i < FILL_COUNT; ++i) {
        write_position(v, main_address(v), planes);
        step_x(v, true);
        row_wrap(v);
    }
}

// Block moves: bytes per position from the high nibble (D: 1, E: 2, F: 3),
// direction and row-end stop from the low nibble.
void move(Ef9345& v, uint8_t code) {
    int planes = (code >> 4) - 0xC;
    int dir = code & 0x0F;
    bool from_main = dir == 0x5 || dir == 0x6;
    bool stop_at_row_end = dir == 0x5 || dir == 0x9;
    v.busy = 8;
    for (int i = 0; i < FILL_COUNT; ++i) {
        int s = from_main ? main_address(v) : aux_address(v);
        int d = from_main ? aux_address(v) : main_address(v);
        v.busy += 16 * planes;
        vram_at(v, d) = vram_at(v, s);
        if (planes >= 2)
            vram_at(v, d + PLANE_2) = vram_at(v, s + PLANE_2);
        if (planes == 3)
            vram_at(v, d + PLANE_3) = vram_at(v, s + PLANE_3);
        step_x(v, from_main);
        step_x(v, !from_main);
        if ((v.r[R_AP_COL] & 0x3F) == 0 && stop_at_row_end)
            break;
        if ((v.r[R_MP_COL] & 0x3F) == 0) {
            if (stop_at_row_end)
                break;
            step_y(v);
        }
    }
}

uint8_t* indirect_register(Ef9345& v, int index) {
    switch (index) {
    case 1:
        return &v.tgs;
    case 2:
        return &v.mat;
    case 3:
        return &v.pat;
    case 4:
        return &v.dor;
    case 7:
        return &v.ror;
    default:
        return nullptr;
    }
}

} // namespace

int pointer_address(uint8_t row, uint8_t column) {
    int offset = (column & 0x3F) + folded_row(row) * 64;
    if (column & 0x80)
        offset += 0x0800;
    if (column & 0x40)
        offset += 0x1000;
    if (row & 0x20)
        offset += 0x2000;
    return offset;
}

void ef9345_command(Ef9345& v, Charset charset) {
    const uint8_t c = v.r[R_CMD];
    v.alarm = v.mp_end = v.ap_end = 0;
    if ((c & 0xF0) == 0x30 && (v.r[R_AP_COL] & 0x3F) == 39)
        v.ap_end = 1;
    if (!(c & 0x80) && (v.r[R_MP_COL] & 0x3F) == 39)
        v.mp_end = 1;

    switch (c) {
    case 0x00:
    case 0x01:
        write_position(v, main_address(v), 3);
        if (c & 1)
            step_x(v, true);
        v.busy = 16;
        break;
    case 0x02:
    case 0x03:
        write_position(v, main_address(v), 2);
        if (c & 1)
            step_x(v, true);
        v.busy = 22;
        break;
    case 0x05:
        fill(v, 3);
        v.busy = 16000;
        break;
    case 0x07:
        fill(v, 2);
        v.busy = 20000;
        break;
    case 0x08:
    case 0x09:
        read_position(v, main_address(v), 3);
        if (c & 1)
            step_x(v, true);
        v.busy = 30;
        break;
    case 0x0A:
    case 0x0B:
        read_position(v, main_address(v), 2);
        if (c & 1)
            step_x(v, true);
        v.busy = 30;
        break;
    case 0x30:
    case 0x31:
        vram_at(v, main_address(v)) = v.r[R_D1];
        if (c & 1) {
            step_x(v, true);
            row_wrap(v);
        }
        v.busy = 16;
        break;
    case 0x34:
    case 0x35:
        vram_at(v, aux_address(v)) = v.r[R_D1];
        if (c & 1)
            step_x(v, false);
        v.busy = 16;
        break;
    case 0x38:
    case 0x39:
        v.r[R_D1] = vram_at(v, main_address(v));
        if (c & 1) {
            step_x(v, true);
            row_wrap(v);
        }
        v.busy = 18;
        break;
    case 0x3C:
    case 0x3D:
        v.r[R_D1] = vram_at(v, aux_address(v));
        if (c & 1)
            step_x(v, false);
        v.busy = 18;
        break;
    case 0x50:
    case 0x51: {
        int a = main_address(v);
        vram_at(v, a) = v.r[R_D1];
        if (a & 0x800) {
            uint8_t& b = vram_at(v, a + PLANE_2);
            b = uint8_t((b & 0xF0) | (v.r[R_D3] & 0x0F));
        } else {
            uint8_t& b = vram_at(v, a + PLANE_3);
            b = uint8_t((b & 0x0F) | (v.r[R_D3] & 0xF0));
        }
        if (c & 1)
            step_half(v);
        v.busy = 50;
        break;
    }
    case 0x58:
    case 0x59: {
        int a = main_address(v);
        v.r[R_D1] = vram_at(v, a);
        v.r[R_D3] = (a & 0x800) ? vram_at(v, a + PLANE_2) : vram_at(v, a + PLANE_3);
        if (c & 1)
            step_half(v);
        v.busy = 46;
        break;
    }
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x87:
        *indirect_register(v, c & 7) = v.r[R_D1];
        ef9345_update(v);
        v.busy = 8;
        break;
    case 0x88: {
        const uint8_t col = v.r[R_MP_COL];
        int index = (col & 0x3F) + folded_row(v.r[R_MP_ROW]) * 64;
        if (col & 0x80)
            index += 0x800;
        if (col & 0x40)
            index += 0x1000;
        v.r[R_D1] = charset[index];
        v.busy = 14;
        break;
    }
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0x8F:
        v.r[R_D1] = *indirect_register(v, c & 7);
        v.busy = 14;
        break;
    case 0xB0:
        step_y(v);
        v.busy = 8;
        break;
    case 0xD5:
    case 0xD6:
    case 0xD9:
    case 0xDA:
    case 0xE5:
    case 0xE6:
    case 0xE9:
    case 0xEA:
    case 0xF5:
    case 0xF6:
    case 0xF9:
    case 0xFA:
        move(v, c);
        break;
    default:
        break;
    }
}

void ef9345_write(Ef9345& v, Charset charset, uint8_t address, uint8_t value) {
    if ((address & 0xF0) != 0x20)
        return;
    v.r[address & 7] = value;
    if (address & 0x08)
        ef9345_command(v, charset);
}

uint8_t ef9345_read(Ef9345& v, Charset charset, uint8_t address) {
    if ((address & 0xF0) != 0x20)
        return 0x80;
    v.status = uint8_t((v.busy > 0 ? 0x80 : 0) | (v.alarm ? 0x40 : 0) | (v.mp_end ? 0x20 : 0) |
                       (v.ap_end ? 0x10 : 0) | (v.sync_flag ? 0x04 : 0));
    uint8_t result = (address & 7) == 0 ? v.status : v.r[address & 7];
    if (address & 0x08)
        ef9345_command(v, charset);
    return result;
}

void ef9345_update(Ef9345& v) {
    int mode = ((v.pat & 0x80) ? 4 : 0) + (v.tgs >> 6);
    switch (mode) {
    case 0:
        v.renderer = Renderer::render_long;
        v.pixel_step = 3;
        break;
    case 4:
        v.renderer = Renderer::render_short;
        v.pixel_step = 3;
        break;
    case 3:
        v.renderer = Renderer::render_eighty;
        v.pixel_step = 2;
        break;
    default:
        break; // unsupported modes keep the last renderer
    }
    v.border_cell.fill(uint8_t(v.mat & 7));
    for (int b = 0; b < 8; ++b)
        v.bank[b] = uint32_t((b & 3) * 0x800); // 0-3 character generator, 4-7 accent banks
    const uint32_t bank10 = uint32_t(v.dor & 0x30) * 256;
    v.bank[8] = v.bank[9] = uint32_t(v.dor & 7) * 0x800;
    v.bank[10] = bank10;
    v.bank[11] = bank10 + 0x800;
    for (int b = 12; b < 16; ++b)
        v.bank[b] = 0;
    // ROR bit 7 would place the block at 0x4000: the memory wraps at 16 KB.
    int base = ((v.ror & 0x20) ? 0x2000 : 0) + ((v.ror & 0x40) ? 0x1000 : 0) +
               ((v.ror & 0x80) ? 0x4000 : 0);
    v.display_base = base & VRAM_MASK;
}

void ef9345_reset(Ef9345& v, Charset charset) {
    v.vram.fill(0);
    build_accent_banks(v, charset);
    v.r.fill(0);
    v.tgs = v.mat = v.pat = v.dor = v.ror = 0;
    v.alarm = v.mp_end = v.ap_end = v.sync_flag = 0;
    ef9345_update(v);
    v.force_mono = 0;
}

} // namespace quibel
