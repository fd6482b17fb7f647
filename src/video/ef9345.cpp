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

// Busy times in CPU cycles: the chip's execution times in microseconds
// (12 of its clock periods), 4 cycles each.
constexpr int BUSY_KRF_WRITE = 16, BUSY_KRF_READ = 30;
constexpr int BUSY_KRG_WRITE = 22, BUSY_KRG_READ = 30;
constexpr int BUSY_KRC_WRITE = 36, BUSY_KRC_READ = 38;
constexpr int BUSY_KRL_WRITE = 50, BUSY_KRL_READ = 46;
// KRV: a short code, and what a long code's attribute pair adds.
constexpr int BUSY_KRV_WRITE = 12, BUSY_KRV_WRITE_PAIR = 12;
constexpr int BUSY_KRV_READ = 14, BUSY_KRV_READ_PAIR = 24;
// EXP and CMP: the worst case of a row (20 long and 20 short codes).
constexpr int BUSY_EXP = 988, BUSY_CMP = 1608;
constexpr int BUSY_OCT_WRITE = 16, BUSY_OCT_READ = 18;
constexpr int BUSY_CLF = 16000, BUSY_CLG = 20000;
constexpr int BUSY_IND_WRITE = 8, BUSY_IND_READ = 14;
constexpr int BUSY_MOVE = 8, BUSY_MOVE_PER_BYTE = 16;
constexpr int BUSY_INY = 8;
constexpr int BUSY_SHORT = 4; // NOP, VSM, VRM

// Command codes the decoding below names.
constexpr uint8_t CMD_EXP = 0x60, CMD_CMP = 0x70, CMD_NOP = 0x91, CMD_VRM = 0x95, CMD_VSM = 0x99;

inline uint8_t& vram_at(Ef9345& chip, int offset) {
    return chip.vram[offset & VRAM_MASK];
}

// Row number as the addressing sees it: rows 0-7 fold onto rows 0 and 1.
inline int folded_row(uint8_t row) {
    int y = row & 0x1F;
    return y <= 7 ? (row & 0x01) : y;
}

int main_address(const Ef9345& chip) {
    return pointer_address(chip.r[R_MP_ROW], chip.r[R_MP_COL]);
}
int aux_address(const Ef9345& chip) {
    return pointer_address(chip.r[R_AP_ROW], chip.r[R_AP_COL]);
}

// The variable-code commands. Their attribute file lies in the main
// pointer's row, at the block and column R5 gives (XF).
int file_address(const Ef9345& chip) {
    return pointer_address(chip.r[R_MP_ROW], chip.r[R_AP_COL]);
}

// Their working double buffer (expanded codes: B at this address, A one
// block further): block bits in R4 bits 7 (Z0), 6 (Z1) and 5 (Z2), row in
// R4 bits 0-4, the column of position x.
int working_address(const Ef9345& chip, int x) {
    const uint8_t r4 = chip.r[R_AP_ROW];
    return pointer_address(uint8_t(r4 & 0x3F), uint8_t((r4 & 0xC0) | x));
}

// Column step of a pointer: 39 wraps to 0, out-of-range columns come back
// into 0-39 the same way; the block bits stay.
void step_x(Ef9345& chip, bool main) {
    uint8_t& col = chip.r[main ? R_MP_COL : R_AP_COL];
    int x = col & 0x3F;
    x = x + 1 < 40 ? x + 1 : x - 39;
    col = uint8_t((col & 0xC0) | x);
    if (main ? chip.mp_end : chip.ap_end)
        chip.alarm = 1;
}

// Row step of the main pointer: 31 wraps to 8.
void step_y(Ef9345& chip) {
    uint8_t& row = chip.r[R_MP_ROW];
    int y = row & 0x1F;
    y = y == 31 ? 8 : y + 1;
    row = uint8_t((row & 0xE0) | y);
}

// After a column step of the main pointer: a new row at column 0.
void row_wrap(Ef9345& chip) {
    if ((chip.r[R_MP_COL] & 0x3F) == 0)
        step_y(chip);
}

// 80-column pointer step: first the second character of the pair, then the
// next position.
void step_half(Ef9345& chip) {
    uint8_t& col = chip.r[R_MP_COL];
    if (!(col & 0x80)) {
        col |= 0x80;
    } else {
        col &= 0x7F;
        step_x(chip, true);
    }
}

// One byte of the attribute file, then the file pointer on to the next:
// past column 39 the file goes on at column 0 of the next block of the
// district (block number + 1 modulo 4). Accessing column 39 fills the
// file's buffer (LXa).
uint8_t& file_byte(Ef9345& chip) {
    const int address = file_address(chip);
    uint8_t& col = chip.r[R_AP_COL];
    int x = col & 0x3F;
    if (x == 39)
        chip.ap_end = 1;
    if (x + 1 < 40) {
        col = uint8_t((col & 0xC0) | (x + 1));
    } else {
        int block = ((col >> 7) & 1) | ((col >> 5) & 2);
        block = (block + 1) & 3;
        col = uint8_t(((block & 1) << 7) | ((block & 2) << 5) | (x - 39));
    }
    return vram_at(chip, address);
}

// B byte that a short variable code takes over from the code before it: the
// same, except that an accented character (sets G20, G21) is a one-shot
// escape and its follower returns to the plain set G0.
uint8_t latched_set(uint8_t b) {
    return (b & 0xC0) == 0x40 ? uint8_t(b & ~0x60) : b;
}

void write_position(Ef9345& chip, int a, int planes) {
    vram_at(chip, a) = chip.r[R_D1];
    vram_at(chip, a + PLANE_2) = chip.r[R_D2];
    if (planes == 3)
        vram_at(chip, a + PLANE_3) = chip.r[R_D3];
}

void read_position(Ef9345& chip, int a, int planes) {
    chip.r[R_D1] = vram_at(chip, a);
    chip.r[R_D2] = vram_at(chip, a + PLANE_2);
    if (planes == 3)
        chip.r[R_D3] = vram_at(chip, a + PLANE_3);
}

void fill(Ef9345& chip, int planes) {
    for (int i = 0; i < FILL_COUNT; ++i) {
        write_position(chip, main_address(chip), planes);
        step_x(chip, true);
        row_wrap(chip);
    }
}

// Block moves: bytes per position from the high nibble (D: 1, E: 2, F: 3),
// direction and row-end stop from the low nibble.
void move(Ef9345& chip, uint8_t code) {
    int planes = (code >> 4) - 0xC;
    int dir = code & 0x0F;
    bool from_main = dir == 0x5 || dir == 0x6;
    bool stop_at_row_end = dir == 0x5 || dir == 0x9;
    chip.busy = BUSY_MOVE;
    for (int i = 0; i < FILL_COUNT; ++i) {
        int s = from_main ? main_address(chip) : aux_address(chip);
        int d = from_main ? aux_address(chip) : main_address(chip);
        chip.busy += BUSY_MOVE_PER_BYTE * planes;
        vram_at(chip, d) = vram_at(chip, s);
        if (planes >= 2)
            vram_at(chip, d + PLANE_2) = vram_at(chip, s + PLANE_2);
        if (planes == 3)
            vram_at(chip, d + PLANE_3) = vram_at(chip, s + PLANE_3);
        step_x(chip, from_main);
        step_x(chip, !from_main);
        if ((chip.r[R_AP_COL] & 0x3F) == 0 && stop_at_row_end)
            break;
        if ((chip.r[R_MP_COL] & 0x3F) == 0) {
            if (stop_at_row_end)
                break;
            step_y(chip);
        }
    }
}

// KRV: one variable code at MP, sequentially. C at MP; when C bit 7 marks a
// long code, its B and A are the next pair of the attribute file. Status
// bit 3 tells which kind of code went through.
void variable_code(Ef9345& chip, bool write, bool increment) {
    const int a = main_address(chip);
    if (write)
        vram_at(chip, a) = chip.r[R_D1];
    else
        chip.r[R_D1] = vram_at(chip, a);
    const bool long_code = (chip.r[R_D1] & 0x80) != 0;
    const uint8_t file_col = chip.r[R_AP_COL];
    if (long_code) {
        if (write) {
            file_byte(chip) = chip.r[R_D2];
            file_byte(chip) = chip.r[R_D3];
        } else {
            chip.r[R_D2] = file_byte(chip);
            chip.r[R_D3] = file_byte(chip);
        }
        if (!increment)
            chip.r[R_AP_COL] = file_col;
    }
    chip.r1_msb = long_code;
    if (increment)
        step_x(chip, true);
    if (write)
        chip.busy = BUSY_KRV_WRITE + (long_code ? BUSY_KRV_WRITE_PAIR : 0);
    else
        chip.busy = BUSY_KRV_READ + (long_code ? BUSY_KRV_READ_PAIR : 0);
}

// KRE: an expanded code as a long one: C at MP, B and A in the working
// double buffer at MP's column.
void expanded_code(Ef9345& chip, bool write, bool increment) {
    const int a = main_address(chip);
    const int w = working_address(chip, chip.r[R_MP_COL] & 0x3F);
    if (write) {
        vram_at(chip, a) = chip.r[R_D1];
        vram_at(chip, w) = chip.r[R_D2];
        vram_at(chip, w + PLANE_2) = chip.r[R_D3];
    } else {
        chip.r[R_D1] = vram_at(chip, a);
        chip.r[R_D2] = vram_at(chip, w);
        chip.r[R_D3] = vram_at(chip, w + PLANE_2);
    }
    if (increment)
        step_x(chip, true);
    chip.busy = write ? BUSY_KRF_WRITE : BUSY_KRF_READ;
}

// EXP: the variable codes of MP's row, from MP's column to 39, expanded into
// the working buffer. R1-R3 carry the current code; a long code takes the
// next pair of the file. A long code met with the file already full raises
// the alarm and ends the command. MP stays where it was.
void expand_row(Ef9345& chip) {
    const uint8_t row = chip.r[R_MP_ROW];
    const uint8_t col = chip.r[R_MP_COL];
    for (int x = col & 0x3F; x < 40; ++x) {
        const uint8_t c = vram_at(chip, pointer_address(row, uint8_t((col & 0xC0) | x)));
        if (c & 0x80) {
            if (chip.ap_end) {
                chip.alarm = 1;
                break;
            }
            chip.r[R_D2] = file_byte(chip);
            chip.r[R_D3] = file_byte(chip);
        } else {
            chip.r[R_D2] = latched_set(chip.r[R_D2]);
        }
        chip.r[R_D1] = c;
        const int w = working_address(chip, x);
        vram_at(chip, w) = chip.r[R_D2];
        vram_at(chip, w + PLANE_2) = chip.r[R_D3];
    }
    chip.busy = BUSY_EXP;
}

// CMP: the expanded codes of MP's row, from MP's column to 39, back into
// variable codes: a code is short when its B and A are what it would take
// over from the code before it, else long with its pair appended to the
// file (the first code is always long). The file then holds as few pairs
// as the row allows; R5 points past the last. A file already full when a
// pair is due raises the alarm and ends the command.
void compress_row(Ef9345& chip) {
    const uint8_t row = chip.r[R_MP_ROW];
    const uint8_t col = chip.r[R_MP_COL];
    const int first = col & 0x3F;
    for (int x = first; x < 40; ++x) {
        uint8_t& c = vram_at(chip, pointer_address(row, uint8_t((col & 0xC0) | x)));
        const int w = working_address(chip, x);
        const uint8_t b = vram_at(chip, w);
        const uint8_t a = vram_at(chip, w + PLANE_2);
        const uint8_t latched = latched_set(chip.r[R_D2]);
        if (x == first || b != latched || a != chip.r[R_D3]) {
            if (chip.ap_end) {
                chip.alarm = 1;
                break;
            }
            file_byte(chip) = b;
            file_byte(chip) = a;
            c = uint8_t(c | 0x80);
            chip.r[R_D2] = b;
            chip.r[R_D3] = a;
        } else {
            c = uint8_t(c & 0x7F);
            chip.r[R_D2] = latched;
        }
        chip.r[R_D1] = c;
    }
    chip.busy = BUSY_CMP;
}

uint8_t* indirect_register(Ef9345& chip, int index) {
    switch (index) {
    case 1:
        return &chip.tgs;
    case 2:
        return &chip.mat;
    case 3:
        return &chip.pat;
    case 4:
        return &chip.dor;
    case 7:
        return &chip.ror;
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

void ef9345_command(Ef9345& chip, Charset charset) {
    const uint8_t c = chip.r[R_CMD];
    // NOP and VRM leave the status flags as they are; every other code
    // starts by clearing them.
    if (c != CMD_NOP && c != CMD_VRM) {
        chip.alarm = chip.mp_end = chip.ap_end = chip.r1_msb = 0;
        if ((c & 0xF0) == 0x30 && (chip.r[R_AP_COL] & 0x3F) == 39)
            chip.ap_end = 1;
        if (!(c & 0x80) && c != CMD_EXP && c != CMD_CMP && (chip.r[R_MP_COL] & 0x3F) == 39)
            chip.mp_end = 1;
    }

    switch (c) {
    case 0x00: // KRF write
    case 0x01:
        write_position(chip, main_address(chip), 3);
        if (c & 1)
            step_x(chip, true);
        chip.busy = BUSY_KRF_WRITE;
        break;
    case 0x02: // KRG write
    case 0x03:
        write_position(chip, main_address(chip), 2);
        if (c & 1)
            step_x(chip, true);
        chip.busy = BUSY_KRG_WRITE;
        break;
    case 0x05: // CLF
        fill(chip, 3);
        chip.busy = BUSY_CLF;
        break;
    case 0x07: // CLG
        fill(chip, 2);
        chip.busy = BUSY_CLG;
        break;
    case 0x08: // KRF read
    case 0x09:
        read_position(chip, main_address(chip), 3);
        if (c & 1)
            step_x(chip, true);
        chip.busy = BUSY_KRF_READ;
        break;
    case 0x0A: // KRG read
    case 0x0B:
        read_position(chip, main_address(chip), 2);
        if (c & 1)
            step_x(chip, true);
        chip.busy = BUSY_KRG_READ;
        break;
    case 0x10: // KRE
    case 0x11:
    case 0x18:
    case 0x19:
        expanded_code(chip, !(c & 0x08), c & 1);
        break;
    case 0x20: // KRV
    case 0x21:
    case 0x28:
    case 0x29:
        variable_code(chip, !(c & 0x08), c & 1);
        break;
    case 0x30: // OCT write at MP
    case 0x31:
        vram_at(chip, main_address(chip)) = chip.r[R_D1];
        if (c & 1) {
            step_x(chip, true);
            row_wrap(chip);
        }
        chip.busy = BUSY_OCT_WRITE;
        break;
    case 0x34: // OCT write at AP
    case 0x35:
        vram_at(chip, aux_address(chip)) = chip.r[R_D1];
        if (c & 1)
            step_x(chip, false);
        chip.busy = BUSY_OCT_WRITE;
        break;
    case 0x38: // OCT read at MP
    case 0x39:
        chip.r[R_D1] = vram_at(chip, main_address(chip));
        if (c & 1) {
            step_x(chip, true);
            row_wrap(chip);
        }
        chip.busy = BUSY_OCT_READ;
        break;
    case 0x3C: // OCT read at AP
    case 0x3D:
        chip.r[R_D1] = vram_at(chip, aux_address(chip));
        if (c & 1)
            step_x(chip, false);
        chip.busy = BUSY_OCT_READ;
        break;
    case 0x40: // KRC: one 80-column code without attribute
    case 0x41:
    case 0x48:
    case 0x49: {
        const int a = main_address(chip);
        if (c & 0x08)
            chip.r[R_D1] = vram_at(chip, a);
        else
            vram_at(chip, a) = chip.r[R_D1];
        if (c & 1)
            step_half(chip);
        chip.busy = (c & 0x08) ? BUSY_KRC_READ : BUSY_KRC_WRITE;
        break;
    }
    case 0x50: // KRL write
    case 0x51: {
        int a = main_address(chip);
        vram_at(chip, a) = chip.r[R_D1];
        if (a & 0x800) {
            uint8_t& b = vram_at(chip, a + PLANE_2);
            b = uint8_t((b & 0xF0) | (chip.r[R_D3] & 0x0F));
        } else {
            uint8_t& b = vram_at(chip, a + PLANE_3);
            b = uint8_t((b & 0x0F) | (chip.r[R_D3] & 0xF0));
        }
        if (c & 1)
            step_half(chip);
        chip.busy = BUSY_KRL_WRITE;
        break;
    }
    case 0x58: // KRL read
    case 0x59: {
        int a = main_address(chip);
        chip.r[R_D1] = vram_at(chip, a);
        chip.r[R_D3] = (a & 0x800) ? vram_at(chip, a + PLANE_2) : vram_at(chip, a + PLANE_3);
        if (c & 1)
            step_half(chip);
        chip.busy = BUSY_KRL_READ;
        break;
    }
    case CMD_EXP:
        expand_row(chip);
        break;
    case CMD_CMP:
        compress_row(chip);
        break;
    case 0x81: // IND write TGS, MAT, PAT, DOR, ROR
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x87:
        *indirect_register(chip, c & 7) = chip.r[R_D1];
        ef9345_update(chip);
        chip.busy = BUSY_IND_WRITE;
        break;
    case 0x88: { // IND read of the character generator
        const uint8_t col = chip.r[R_MP_COL];
        int index = (col & 0x3F) + folded_row(chip.r[R_MP_ROW]) * 64;
        if (col & 0x80)
            index += 0x800;
        if (col & 0x40)
            index += 0x1000;
        chip.r[R_D1] = charset[index];
        chip.busy = BUSY_IND_READ;
        break;
    }
    case 0x89: // IND read TGS, MAT, PAT, DOR, ROR
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0x8F:
        chip.r[R_D1] = *indirect_register(chip, c & 7);
        chip.busy = BUSY_IND_READ;
        break;
    case CMD_NOP:
        chip.busy = BUSY_SHORT;
        break;
    case CMD_VRM:
        chip.sync_mask = 0;
        chip.busy = BUSY_SHORT;
        break;
    case CMD_VSM:
        chip.sync_mask = 1;
        chip.busy = BUSY_SHORT;
        break;
    case 0xB0: // INY
        step_y(chip);
        chip.busy = BUSY_INY;
        break;
    case 0xD5: // MVB, MVD, MVT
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
        move(chip, c);
        break;
    default:
        break;
    }
}

void ef9345_write(Ef9345& chip, Charset charset, uint8_t address, uint8_t value) {
    if ((address & 0xF0) != 0x20)
        return;
    chip.r[address & 7] = value;
    if (address & 0x08)
        ef9345_command(chip, charset);
}

uint8_t ef9345_read(Ef9345& chip, Charset charset, uint8_t address) {
    if ((address & 0xF0) != 0x20)
        return 0x80;
    const bool sync = chip.sync_flag && !chip.sync_mask;
    chip.status =
        uint8_t((chip.busy > 0 ? 0x80 : 0) | (chip.alarm ? 0x40 : 0) | (chip.mp_end ? 0x20 : 0) |
                (chip.ap_end ? 0x10 : 0) | (chip.r1_msb ? 0x08 : 0) | (sync ? 0x04 : 0));
    uint8_t result = (address & 7) == 0 ? chip.status : chip.r[address & 7];
    if (address & 0x08)
        ef9345_command(chip, charset);
    return result;
}

bool ef9345_mode_renderer(const Ef9345& chip, Renderer& renderer) {
    switch (((chip.pat & 0x80) ? 4 : 0) + (chip.tgs >> 6)) {
    case 0:
        renderer = Renderer::render_long;
        return true;
    case 4:
        renderer = Renderer::render_short;
        return true;
    case 3:
        renderer = Renderer::render_eighty;
        return true;
    default:
        return false;
    }
}

void ef9345_update(Ef9345& chip) {
    // Unsupported modes keep the last renderer.
    if (ef9345_mode_renderer(chip, chip.renderer))
        chip.pixel_step = chip.renderer == Renderer::render_eighty ? 2 : 3;
    chip.border_cell.fill(uint8_t(chip.mat & 7));
    for (int b = 0; b < 8; ++b)
        chip.bank[b] = uint32_t((b & 3) * 0x800); // 0-3 character generator, 4-7 accent banks
    const uint32_t bank10 = uint32_t(chip.dor & 0x30) * 256;
    chip.bank[8] = chip.bank[9] = uint32_t(chip.dor & 7) * 0x800;
    chip.bank[10] = bank10;
    chip.bank[11] = bank10 + 0x800;
    for (int b = 12; b < 16; ++b)
        chip.bank[b] = 0;
    // ROR bit 7 would place the block at 0x4000: the memory wraps at 16 KB.
    int base = ((chip.ror & 0x20) ? 0x2000 : 0) + ((chip.ror & 0x40) ? 0x1000 : 0) +
               ((chip.ror & 0x80) ? 0x4000 : 0);
    chip.display_base = base & VRAM_MASK;
}

void ef9345_reset(Ef9345& chip, Charset charset) {
    chip.vram.fill(0);
    build_accent_banks(chip, charset);
    chip.r.fill(0);
    chip.tgs = chip.mat = chip.pat = chip.dor = chip.ror = 0;
    chip.alarm = chip.mp_end = chip.ap_end = chip.sync_flag = 0;
    chip.r1_msb = chip.sync_mask = 0;
    ef9345_update(chip);
    chip.force_mono = 0;
}

} // namespace quibel
