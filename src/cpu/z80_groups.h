// The prefixed groups of the Z80 core: CB, DD CB / FD CB, and ED with its
// block instructions. Included by cpu/z80_exec.h.
#pragma once

#include "core/internal.h"

#include "cpu/z80.h"
#include "cpu/z80_ops.h"
#include "cpu/z80_tables.h"

namespace quibel::z80 {

// CB group: the operand k is a register or (HL).
// BIT b,(HL) shows WZ's high byte in F bits 3 and 5; BIT b,r the register.
template <int row, int k, class Bus, class R> inline void cb_r(R& r, Bus& bus) {
    if constexpr (k == 6) {
        const uint16_t addr = r->hl();
        const uint8_t v = bus.read(addr);
        const uint8_t res = cb_op<row>(r, v, uint8_t(r->memptr >> 8));
        if constexpr (row < 8 || row >= 16)
            bus.write(addr, res);
    } else {
        const uint8_t v = get_r<MODE_HL, k>(r);
        const uint8_t res = cb_op<row>(r, v, v);
        if constexpr (row < 8 || row >= 16)
            set_r<MODE_HL, k>(r, res);
    }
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

template <class Bus, class R> void exec_cb(R& r, Bus& bus) {
    const uint8_t op = fetch(r, bus);
    refresh(r);
    r.budget -= cycles_cb[op];
    switch (op) { QUIBEL_Z80_CB_ROWS(cb_r); }
}

// DD CB d op / FD CB d op on the byte at IX+d / IY+d (WZ holds it). The
// rotates, shifts, RES and SET write the result back to memory and, when
// the operand bits name a register, copy it there too; BIT tests the byte
// whatever the operand bits, bits 3 and 5 coming from the address.
template <int M, int row, int k, class Bus, class R>
inline void index_cb_r(R& r, Bus& bus, uint16_t addr) {
    const uint8_t res = cb_op<row>(r, bus.read(addr), uint8_t(addr >> 8));
    if constexpr (row < 8 || row >= 16) {
        bus.write(addr, res);
        if constexpr (k != 6)
            set_r<MODE_HL, k>(r, res);
    }
}

template <int M, class Bus, class R> void exec_index_cb(R& r, Bus& bus) {
    const uint16_t addr = uint16_t(index_reg<M>(r) + int8_t(fetch(r, bus)));
    r->memptr = addr;
    const uint8_t op = fetch(r, bus);
    r.budget -= cycles_index_cb[op];
    switch (op) {
        QUIBEL_Z80_ROW(0x00, index_cb_r<M, 0, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x08, index_cb_r<M, 1, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x10, index_cb_r<M, 2, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x18, index_cb_r<M, 3, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x20, index_cb_r<M, 4, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x28, index_cb_r<M, 5, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x30, index_cb_r<M, 6, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x38, index_cb_r<M, 7, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x40, index_cb_r<M, 8, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x48, index_cb_r<M, 9, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x50, index_cb_r<M, 10, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x58, index_cb_r<M, 11, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x60, index_cb_r<M, 12, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x68, index_cb_r<M, 13, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x70, index_cb_r<M, 14, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x78, index_cb_r<M, 15, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x80, index_cb_r<M, 16, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x88, index_cb_r<M, 17, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x90, index_cb_r<M, 18, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0x98, index_cb_r<M, 19, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xA0, index_cb_r<M, 20, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xA8, index_cb_r<M, 21, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xB0, index_cb_r<M, 22, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xB8, index_cb_r<M, 23, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xC0, index_cb_r<M, 24, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xC8, index_cb_r<M, 25, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xD0, index_cb_r<M, 26, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xD8, index_cb_r<M, 27, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xE0, index_cb_r<M, 28, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xE8, index_cb_r<M, 29, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xF0, index_cb_r<M, 30, k>(r, bus, addr));
        QUIBEL_Z80_ROW(0xF8, index_cb_r<M, 31, k>(r, bus, addr));
    }
}

// ---- ED group -----------------------------------------------------------------

template <int k, class Bus, class R> inline void in_c(R& r, Bus& bus) {
    const uint16_t port = r->bc();
    const uint8_t v = bus.in(port);
    r->memptr = uint16_t(port + 1);
    set_f(r, uint8_t((r->f & FLAG_C) | flags_szp[v]));
    if constexpr (k != 6)
        set_r<MODE_HL, k>(r, v);
}

// OUT (C),r; ED 71 sends 0.
template <class Bus, class R> inline void out_c(R& r, Bus& bus, uint8_t v) {
    const uint16_t port = r->bc();
    bus.out(port, v);
    r->memptr = uint16_t(port + 1);
}

template <class R> inline void ld_a_ir(R& r, uint8_t v) {
    r->a = v;
    set_f(r, uint8_t((r->f & FLAG_C) | flags_sz[v] | ((r->state & IFF2) ? FLAG_PV : 0)));
}

// LD (nn),rr / LD rr,(nn): WZ takes nn + 1.
template <class Bus, class R> inline void store16(R& r, Bus& bus, uint16_t v) {
    const uint16_t nn = fetch16(r, bus);
    write16(bus, nn, v);
    r->memptr = uint16_t(nn + 1);
}

template <class Bus, class R> inline uint16_t load16(R& r, Bus& bus) {
    const uint16_t nn = fetch16(r, bus);
    r->memptr = uint16_t(nn + 1);
    return read16(bus, nn);
}

// RETN and RETI alike: IFF1 takes IFF2, then PC is popped.
template <class Bus, class R> inline void retn(R& r, Bus& bus) {
    r->state = uint8_t((r->state & ~IFF1) | ((r->state & IFF2) ? IFF1 : 0));
    r.pc = pop16(r, bus);
    r->memptr = r.pc;
}

template <class R> inline void neg(R& r) {
    const uint8_t v = r->a;
    r->a = 0;
    r->a = sub8_flags(r, v, 0);
}

// The block instructions: each step returns whether a repeating form goes
// on (counter nonzero, and for the compares no match).

// LDI / LDD: bits 3 and 5 from bits 3 and 1 of A + the byte copied.
template <int dir, class Bus, class R> inline bool ld_step(R& r, Bus& bus) {
    const uint16_t hl = r->hl(), de = r->de();
    const uint8_t v = bus.read(hl);
    bus.write(de, v);
    r->set_hl(uint16_t(hl + dir));
    r->set_de(uint16_t(de + dir));
    const uint16_t bc = uint16_t(r->bc() - 1);
    r->set_bc(bc);
    const uint8_t n = uint8_t(r->a + v);
    set_f(r, uint8_t((r->f & (FLAG_S | FLAG_Z | FLAG_C)) | (n & FLAG_3) | ((n << 4) & FLAG_5) |
                     (bc ? FLAG_PV : 0)));
    return bc != 0;
}

// CPI / CPD: bits 3 and 5 from bits 3 and 1 of A - (HL) - H. WZ steps
// with HL.
template <int dir, class Bus, class R> inline bool cp_step(R& r, Bus& bus) {
    const uint16_t hl = r->hl();
    const uint8_t v = bus.read(hl);
    const uint8_t res = uint8_t(r->a - v);
    r->set_hl(uint16_t(hl + dir));
    r->memptr = uint16_t(r->memptr + dir);
    const uint16_t bc = uint16_t(r->bc() - 1);
    r->set_bc(bc);
    const uint8_t h = (r->a ^ v ^ res) & FLAG_H;
    const uint8_t n = uint8_t(res - (h >> 4));
    set_f(r, uint8_t((r->f & FLAG_C) | (flags_sz[res] & ~FLAGS_35) | h | FLAG_N | (n & FLAG_3) |
                     ((n << 4) & FLAG_5) | (bc ? FLAG_PV : 0)));
    return bc != 0 && res != 0;
}

// Flags of the block I/O steps, from the byte moved, the decremented B and
// k: the byte plus C +/- 1 (input) or plus the new L (output).
template <class R> inline void io_step_flags(R& r, uint8_t v, unsigned k) {
    set_f(r, uint8_t(flags_sz[r->b] | ((v >> 6) & FLAG_N) | (k > 255 ? FLAG_H | FLAG_C : 0) |
                     (flags_szp[uint8_t((k & 7) ^ r->b)] & FLAG_PV)));
}

// INI / IND: WZ takes BC +/- 1 with B before the decrement.
template <int dir, class Bus, class R> inline bool in_step(R& r, Bus& bus) {
    const uint16_t bc = r->bc();
    const uint8_t v = bus.in(bc);
    r->memptr = uint16_t(bc + dir);
    const uint16_t hl = r->hl();
    bus.write(hl, v);
    r->set_hl(uint16_t(hl + dir));
    r->b--;
    io_step_flags(r, v, unsigned(v) + uint8_t(r->c + dir));
    return r->b != 0;
}

// OUTI / OUTD: B is decremented first; WZ takes the new BC +/- 1.
// BC is taken as a word once, B decremented in it: reading the word back
// just after a byte store to B would stall the host's store forwarding.
template <int dir, class Bus, class R> inline bool out_step(R& r, Bus& bus) {
    const uint16_t bc = uint16_t(r->bc() - 0x100);
    r->set_bc(bc);
    const uint16_t hl = r->hl();
    const uint8_t v = bus.read(hl);
    r->set_hl(uint16_t(hl + dir));
    bus.out(bc, v);
    r->memptr = uint16_t(bc + dir);
    io_step_flags(r, v, unsigned(v) + r->l);
    return r->b != 0;
}

// Repeating form: steps run while the budget lasts. Each costs 21, the last
// 16; when the budget runs out first, PC goes back to the ED byte so that
// the next call carries on. The flags are those of the last single step.
// A repeating LDxR or CPxR leaves WZ on the instruction's second byte.
template <bool wz_at_pc, class Bus, class Step, class R>
inline void repeat(R& r, Bus& bus, Step step) {
    for (;;) {
        r.budget -= 21;
        if (!step(r, bus)) {
            r.budget += 5;
            break;
        }
        if constexpr (wz_at_pc)
            r->memptr = uint16_t(r.pc - 1);
        if (r.budget <= 0) {
            r.pc = uint16_t(r.pc - 2);
            break;
        }
        // The chip fetches ED and the opcode again for every step.
        r->r = uint8_t((r->r & 0x80) | ((r->r + 2) & 0x7F));
    }
    r->q_end = r.pc;
}

template <class Bus, class R> void exec_ed(R& r, Bus& bus) {
    const uint8_t op = fetch(r, bus);
    refresh(r);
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
        out_c(r, bus, r->b);
        break;
    case 0x49:
        out_c(r, bus, r->c);
        break;
    case 0x51:
        out_c(r, bus, r->d);
        break;
    case 0x59:
        out_c(r, bus, r->e);
        break;
    case 0x61:
        out_c(r, bus, r->h);
        break;
    case 0x69:
        out_c(r, bus, r->l);
        break;
    case 0x71: // OUT (C),0
        out_c(r, bus, 0);
        break;
    case 0x79:
        out_c(r, bus, r->a);
        break;
    case 0x42:
        sbc16(r, r->bc());
        break;
    case 0x52:
        sbc16(r, r->de());
        break;
    case 0x62:
        sbc16(r, r->hl());
        break;
    case 0x72:
        sbc16(r, r->sp);
        break;
    case 0x4A:
        adc16(r, r->bc());
        break;
    case 0x5A:
        adc16(r, r->de());
        break;
    case 0x6A:
        adc16(r, r->hl());
        break;
    case 0x7A:
        adc16(r, r->sp);
        break;
    case 0x43:
        store16(r, bus, r->bc());
        break;
    case 0x53:
        store16(r, bus, r->de());
        break;
    case 0x63:
        store16(r, bus, r->hl());
        break;
    case 0x73:
        store16(r, bus, r->sp);
        break;
    case 0x4B:
        r->set_bc(load16(r, bus));
        break;
    case 0x5B:
        r->set_de(load16(r, bus));
        break;
    case 0x6B:
        r->set_hl(load16(r, bus));
        break;
    case 0x7B:
        r->sp = load16(r, bus);
        break;
    case 0x44: // NEG and its mirrors
    case 0x4C:
    case 0x54:
    case 0x5C:
    case 0x64:
    case 0x6C:
    case 0x74:
    case 0x7C:
        neg(r);
        break;
    case 0x45: // RETN, RETI and their mirrors
    case 0x4D:
    case 0x55:
    case 0x5D:
    case 0x65:
    case 0x6D:
    case 0x75:
    case 0x7D:
        retn(r, bus);
        break;
    case 0x46: // IM 0, also 4E, 66 and 6E
    case 0x4E:
    case 0x66:
    case 0x6E:
        r->state &= uint8_t(~(IM1 | IM2));
        break;
    case 0x56:
    case 0x76:
        r->state = uint8_t((r->state & ~IM2) | IM1);
        break;
    case 0x5E:
    case 0x7E:
        r->state = uint8_t((r->state & ~IM1) | IM2);
        break;
    case 0x47:
        r->i = r->a;
        break;
    case 0x4F:
        r->r = r->a;
        break;
    case 0x57:
        ld_a_ir(r, r->i);
        break;
    case 0x5F:
        ld_a_ir(r, r->r);
        break;
    case 0x67: { // RRD
        const uint16_t hl = r->hl();
        const uint8_t m = bus.read(hl);
        bus.write(hl, uint8_t((r->a << 4) | (m >> 4)));
        r->a = uint8_t((r->a & 0xF0) | (m & 0x0F));
        r->memptr = uint16_t(hl + 1);
        set_f(r, uint8_t((r->f & FLAG_C) | flags_szp[r->a]));
    } break;
    case 0x6F: { // RLD
        const uint16_t hl = r->hl();
        const uint8_t m = bus.read(hl);
        bus.write(hl, uint8_t((m << 4) | (r->a & 0x0F)));
        r->a = uint8_t((r->a & 0xF0) | (m >> 4));
        r->memptr = uint16_t(hl + 1);
        set_f(r, uint8_t((r->f & FLAG_C) | flags_szp[r->a]));
    } break;
    case 0x77: // no-ops
    case 0x7F:
        break;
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
        repeat<true>(r, bus, [](auto& q, Bus& b) { return ld_step<1>(q, b); });
        break;
    case 0xB8:
        repeat<true>(r, bus, [](auto& q, Bus& b) { return ld_step<-1>(q, b); });
        break;
    case 0xB1:
        repeat<true>(r, bus, [](auto& q, Bus& b) { return cp_step<1>(q, b); });
        break;
    case 0xB9:
        repeat<true>(r, bus, [](auto& q, Bus& b) { return cp_step<-1>(q, b); });
        break;
    case 0xB2:
        repeat<false>(r, bus, [](auto& q, Bus& b) { return in_step<1>(q, b); });
        break;
    case 0xBA:
        repeat<false>(r, bus, [](auto& q, Bus& b) { return in_step<-1>(q, b); });
        break;
    case 0xB3:
        repeat<false>(r, bus, [](auto& q, Bus& b) { return out_step<1>(q, b); });
        break;
    case 0xBB:
        repeat<false>(r, bus, [](auto& q, Bus& b) { return out_step<-1>(q, b); });
        break;
    case 0xFE: // the machine's trap; an 8 T-state no-op where none is set
        bus.trap(r);
        break;
    default: // the holes: 8 T-state no-ops
        break;
    }
}

} // namespace quibel::z80
