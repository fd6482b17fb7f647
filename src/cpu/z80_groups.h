// The prefixed groups of the Z80 core: CB, DD CB / FD CB, and ED with its
// block instructions. Included by cpu/z80_exec.h.
#pragma once

#include "core/internal.h"

#include <cstdio>

#include "cpu/z80.h"
#include "cpu/z80_ops.h"
#include "cpu/z80_tables.h"

namespace quibel::z80 {

// CB group: the operand k is a register or (HL).
template <int row, int k, class Bus> inline void cb_r(CpuRegs& r, Bus& bus) {
    if constexpr (k == 6) {
        const uint16_t addr = r.hl();
        const uint8_t v = bus.read(addr);
        const uint8_t res = cb_op<row>(r, v);
        if constexpr (row < 8 || row >= 16)
            bus.write(addr, res);
    } else
        set_r<MODE_HL, k>(r, cb_op<row>(r, get_r<MODE_HL, k>(r)));
}

#define QUIBEL_Z80_CB_ROWS(TEMPLATE)                                                               \
    QUIBEL_Z80_ROW(0x00, TEMPLATE<0, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x08, TEMPLATE<1, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x10, TEMPLATE<2, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x18, TEMPLATE<3, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x20, TEMPLATE<4, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x28, TEMPLATE<5, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x30, TEMPLATE<6, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x38, TEMPLATE<7, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x40, TEMPLATE<8, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x48, TEMPLATE<9, k>(r, bus));                                                  \
    QUIBEL_Z80_ROW(0x50, TEMPLATE<10, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x58, TEMPLATE<11, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x60, TEMPLATE<12, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x68, TEMPLATE<13, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x70, TEMPLATE<14, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x78, TEMPLATE<15, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x80, TEMPLATE<16, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x88, TEMPLATE<17, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x90, TEMPLATE<18, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0x98, TEMPLATE<19, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xA0, TEMPLATE<20, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xA8, TEMPLATE<21, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xB0, TEMPLATE<22, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xB8, TEMPLATE<23, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xC0, TEMPLATE<24, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xC8, TEMPLATE<25, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xD0, TEMPLATE<26, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xD8, TEMPLATE<27, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xE0, TEMPLATE<28, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xE8, TEMPLATE<29, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xF0, TEMPLATE<30, k>(r, bus));                                                 \
    QUIBEL_Z80_ROW(0xF8, TEMPLATE<31, k>(r, bus))

template <class Bus> void exec_cb(CpuRegs& r, Bus& bus) {
    const uint8_t op = fetch(r, bus);
    r.budget -= cycles_cb[op];
    switch (op) { QUIBEL_Z80_CB_ROWS(cb_r); }
}

// DD CB d op / FD CB d op on the byte at IX+d / IY+d. Only the memory forms
// are recognized: rotates, shifts, RES and SET with operand 6, and BIT with
// any operand. The register-copying forms are consumed and do nothing.
template <int M, class Bus> void exec_index_cb(CpuRegs& r, Bus& bus) {
    const uint8_t d = fetch(r, bus);
    const uint16_t addr = uint16_t(index_reg<M>(r) + int8_t(d));
    const uint8_t op = fetch(r, bus);
    r.budget -= cycles_index_cb[op];
    const bool is_bit = op >= 0x40 && op < 0x80;
    if (!is_bit && (op & 7) != 6) {
        if (r.diagnostics) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "[Z80 %lX] Unrecognized instruction: %s CB %02X %02X at PC=%04X\n",
                          static_cast<unsigned long>(r.cpu_id), M == MODE_IX ? "DD" : "FD",
                          unsigned(d), unsigned(op), unsigned(uint16_t(r.pc - 4)));
            report(bus, line);
        }
        return;
    }
    const uint8_t v = bus.read(addr);
    const int row = op >> 3;
    // One 32-way branch on the row; the operand bits are already settled.
    switch (row) {
#define QUIBEL_Z80_XCB(n)                                                                          \
    case n:                                                                                        \
        if constexpr (n >= 8 && n < 16)                                                            \
            cb_op<n>(r, v);                                                                        \
        else                                                                                       \
            bus.write(addr, cb_op<n>(r, v));                                                       \
        break
        QUIBEL_Z80_XCB(0);
        QUIBEL_Z80_XCB(1);
        QUIBEL_Z80_XCB(2);
        QUIBEL_Z80_XCB(3);
        QUIBEL_Z80_XCB(4);
        QUIBEL_Z80_XCB(5);
        QUIBEL_Z80_XCB(6);
        QUIBEL_Z80_XCB(7);
        QUIBEL_Z80_XCB(8);
        QUIBEL_Z80_XCB(9);
        QUIBEL_Z80_XCB(10);
        QUIBEL_Z80_XCB(11);
        QUIBEL_Z80_XCB(12);
        QUIBEL_Z80_XCB(13);
        QUIBEL_Z80_XCB(14);
        QUIBEL_Z80_XCB(15);
        QUIBEL_Z80_XCB(16);
        QUIBEL_Z80_XCB(17);
        QUIBEL_Z80_XCB(18);
        QUIBEL_Z80_XCB(19);
        QUIBEL_Z80_XCB(20);
        QUIBEL_Z80_XCB(21);
        QUIBEL_Z80_XCB(22);
        QUIBEL_Z80_XCB(23);
        QUIBEL_Z80_XCB(24);
        QUIBEL_Z80_XCB(25);
        QUIBEL_Z80_XCB(26);
        QUIBEL_Z80_XCB(27);
        QUIBEL_Z80_XCB(28);
        QUIBEL_Z80_XCB(29);
        QUIBEL_Z80_XCB(30);
        QUIBEL_Z80_XCB(31);
#undef QUIBEL_Z80_XCB
    }
}

// DD ED / FD ED: the pair is consumed at no cost and the byte after ED runs
// as a fresh opcode. The FD form is always reported.
template <int M, class Bus> [[gnu::cold]] void index_ed(CpuRegs& r, Bus& bus) {
    if (M == MODE_IY || r.diagnostics) {
        char line[96];
        if constexpr (M == MODE_IY)
            std::snprintf(line, sizeof line, "Unrecognized instruction: FD %02X at PC=%04X\n",
                          0xEDu, unsigned(uint16_t(r.pc - 2)));
        else
            std::snprintf(
                line, sizeof line, "[Z80 %lX] Unrecognized instruction: DD %02X at PC=%04X\n",
                static_cast<unsigned long>(r.cpu_id), 0xEDu, unsigned(uint16_t(r.pc - 2)));
        report(bus, line);
    }
}

// ---- ED group -----------------------------------------------------------------

template <int k, class Bus> inline void in_c(CpuRegs& r, Bus& bus) {
    const uint8_t v = bus.in(r.bc());
    r.f = uint8_t((r.f & FLAG_C) | flags_szp[v]);
    if constexpr (k != 6)
        set_r<MODE_HL, k>(r, v);
}

inline void ld_a_ir(CpuRegs& r, uint8_t v) {
    r.a = v;
    r.f = uint8_t((r.f & FLAG_C) | flags_sz[v] | ((r.state & IFF2) ? FLAG_PV : 0));
}

// One step of LDI (+1) or LDD (-1); returns BC != 0.
template <int dir, class Bus> inline bool ld_step(CpuRegs& r, Bus& bus) {
    const uint16_t hl = r.hl(), de = r.de();
    bus.write(de, bus.read(hl));
    r.set_hl(uint16_t(hl + dir));
    r.set_de(uint16_t(de + dir));
    const uint16_t bc = uint16_t(r.bc() - 1);
    r.set_bc(bc);
    r.f = uint8_t((r.f & (FLAG_S | FLAG_Z | FLAG_C | FLAG_3 | FLAG_5)) | (bc ? FLAG_PV : 0));
    return bc != 0;
}

// One step of CPI / CPD; returns true while the search goes on (BC != 0 and
// no match).
template <int dir, class Bus> inline bool cp_step(CpuRegs& r, Bus& bus) {
    const uint16_t hl = r.hl();
    const uint8_t v = bus.read(hl);
    const uint8_t res = uint8_t(r.a - v);
    r.set_hl(uint16_t(hl + dir));
    const uint16_t bc = uint16_t(r.bc() - 1);
    r.set_bc(bc);
    r.f = uint8_t((r.f & FLAG_C) | flags_sz[res] | ((r.a ^ v ^ res) & FLAG_H) | FLAG_N |
                  (bc ? FLAG_PV : 0));
    return bc != 0 && res != 0;
}

// One step of INI / IND; returns B != 0.
template <int dir, class Bus> inline bool in_step(CpuRegs& r, Bus& bus) {
    const uint8_t v = bus.in(r.bc());
    const uint16_t hl = r.hl();
    bus.write(hl, v);
    r.set_hl(uint16_t(hl + dir));
    r.b--;
    r.f = r.b ? FLAG_N : uint8_t(FLAG_Z | FLAG_N);
    return r.b != 0;
}

// One step of OUTI / OUTD; returns B != 0.
template <int dir, class Bus> inline bool out_step(CpuRegs& r, Bus& bus) {
    r.b--;
    const uint16_t hl = r.hl();
    const uint8_t v = bus.read(hl);
    r.set_hl(uint16_t(hl + dir));
    bus.out(r.bc(), v);
    r.f = uint8_t(FLAG_N | (r.b ? 0 : FLAG_Z) | (v + r.l > 255 ? FLAG_H | FLAG_C : 0));
    return r.b != 0;
}

// Repeating form: steps run while the budget lasts. Each costs 21, the last
// 16; when the budget runs out first, PC goes back to the ED byte so that
// the next call carries on. The flags are those of the last single step.
template <class Bus, class Step> inline void repeat(CpuRegs& r, Bus& bus, Step step) {
    for (;;) {
        r.budget -= 21;
        if (!step(r, bus)) {
            r.budget += 5;
            return;
        }
        if (r.budget <= 0) {
            r.pc = uint16_t(r.pc - 2);
            return;
        }
    }
}

template <class Bus>
[[gnu::cold, gnu::noinline]] void ed_unrecognized(CpuRegs& r, Bus& bus, uint8_t op) {
    if (!r.diagnostics)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "[Z80 %lX] Unrecognized instruction: ED %02X at PC=%04X\n",
                  static_cast<unsigned long>(r.cpu_id), unsigned(op), unsigned(uint16_t(r.pc - 2)));
    report(bus, line);
}

template <class Bus> void exec_ed(CpuRegs& r, Bus& bus) {
    const uint8_t op = fetch(r, bus);
    r.budget -= cycles_ed[op];
    switch (op) {
    case 0x40:
        in_c<0>(r, bus);
        break;
    case 0x48:
        in_c<1>(r, bus);
        break;
    case 0x50:
        in_c<2>(r, bus);
        break;
    case 0x58:
        in_c<3>(r, bus);
        break;
    case 0x60:
        in_c<4>(r, bus);
        break;
    case 0x68:
        in_c<5>(r, bus);
        break;
    case 0x70: // IN F,(C): flags only
        in_c<6>(r, bus);
        break;
    case 0x78:
        in_c<7>(r, bus);
        break;
    case 0x41:
        bus.out(r.bc(), r.b);
        break;
    case 0x49:
        bus.out(r.bc(), r.c);
        break;
    case 0x51:
        bus.out(r.bc(), r.d);
        break;
    case 0x59:
        bus.out(r.bc(), r.e);
        break;
    case 0x61:
        bus.out(r.bc(), r.h);
        break;
    case 0x69:
        bus.out(r.bc(), r.l);
        break;
    case 0x79:
        bus.out(r.bc(), r.a);
        break;
    case 0x42:
        sbc16(r, r.bc());
        break;
    case 0x52:
        sbc16(r, r.de());
        break;
    case 0x62:
        sbc16(r, r.hl());
        break;
    case 0x72:
        sbc16(r, r.sp);
        break;
    case 0x4A:
        adc16(r, r.bc());
        break;
    case 0x5A:
        adc16(r, r.de());
        break;
    case 0x6A:
        adc16(r, r.hl());
        break;
    case 0x7A:
        adc16(r, r.sp);
        break;
    case 0x43:
        write16(bus, fetch16(r, bus), r.bc());
        break;
    case 0x53:
        write16(bus, fetch16(r, bus), r.de());
        break;
    case 0x63:
        write16(bus, fetch16(r, bus), r.hl());
        break;
    case 0x73:
        write16(bus, fetch16(r, bus), r.sp);
        break;
    case 0x4B:
        r.set_bc(read16(bus, fetch16(r, bus)));
        break;
    case 0x5B:
        r.set_de(read16(bus, fetch16(r, bus)));
        break;
    case 0x6B:
        r.set_hl(read16(bus, fetch16(r, bus)));
        break;
    case 0x7B:
        r.sp = read16(bus, fetch16(r, bus));
        break;
    case 0x44: { // NEG
        const uint8_t v = r.a;
        r.a = 0;
        r.a = sub8_flags(r, v, 0);
    } break;
    case 0x45: // RETN
    case 0x4D: // RETI
        r.state = uint8_t((r.state & ~IFF1) | ((r.state & IFF2) ? IFF1 : 0));
        r.pc = pop16(r, bus);
        break;
    case 0x46:
        r.state &= uint8_t(~(IM1 | IM2));
        break;
    case 0x56:
        r.state = uint8_t((r.state & ~IM2) | IM1);
        break;
    case 0x5E:
        r.state = uint8_t((r.state & ~IM1) | IM2);
        break;
    case 0x47:
        r.i = r.a;
        break;
    case 0x4F:
        r.r = r.a;
        break;
    case 0x57:
        ld_a_ir(r, r.i);
        break;
    case 0x5F: // the remaining budget stands in for the refresh counter
        r.r = uint8_t(((r.r - r.budget) & 0x7F) | (r.r & 0x80));
        ld_a_ir(r, r.r);
        break;
    case 0x67: { // RRD
        const uint16_t hl = r.hl();
        const uint8_t m = bus.read(hl);
        bus.write(hl, uint8_t((r.a << 4) | (m >> 4)));
        r.a = uint8_t((r.a & 0xF0) | (m & 0x0F));
        r.f = uint8_t((r.f & FLAG_C) | flags_szp[r.a]);
    } break;
    case 0x6F: { // RLD
        const uint16_t hl = r.hl();
        const uint8_t m = bus.read(hl);
        bus.write(hl, uint8_t((m << 4) | (r.a & 0x0F)));
        r.a = uint8_t((r.a & 0xF0) | (m >> 4));
        r.f = uint8_t((r.f & FLAG_C) | flags_szp[r.a]);
    } break;
    case 0xA0:
        ld_step<1>(r, bus);
        break;
    case 0xA8:
        ld_step<-1>(r, bus);
        break;
    case 0xA1:
        cp_step<1>(r, bus);
        break;
    case 0xA9:
        cp_step<-1>(r, bus);
        break;
    case 0xA2:
        in_step<1>(r, bus);
        break;
    case 0xAA:
        in_step<-1>(r, bus);
        break;
    case 0xA3:
        out_step<1>(r, bus);
        break;
    case 0xAB:
        out_step<-1>(r, bus);
        break;
    case 0xB0:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return ld_step<1>(q, b); });
        break;
    case 0xB8:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return ld_step<-1>(q, b); });
        break;
    case 0xB1:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return cp_step<1>(q, b); });
        break;
    case 0xB9:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return cp_step<-1>(q, b); });
        break;
    case 0xB2:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return in_step<1>(q, b); });
        break;
    case 0xBA:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return in_step<-1>(q, b); });
        break;
    case 0xB3:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return out_step<1>(q, b); });
        break;
    case 0xBB:
        repeat(r, bus, [](CpuRegs& q, Bus& b) { return out_step<-1>(q, b); });
        break;
    case 0xED: // the second ED starts afresh
        r.pc--;
        break;
    case 0xFE:
        bus.trap(r);
        break;
    default:
        ed_unrecognized(r, bus, op);
        break;
    }
}

} // namespace quibel::z80
