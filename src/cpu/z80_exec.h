// Z80 execution core: the dispatch and `cpu_interrupt`, templates on the
// Bus type described in cpu/z80.h. The run loop and its two entry points
// are in cpu/z80_run.h, which includes this header; the Bus member
// functions are inlined into the dispatch.
//
// Per instruction: fetch, one T-state table lookup, one 256-way switch. The
// unprefixed group and the DD/FD groups share one switch body, instantiated
// for HL, IX and IY.
#pragma once

#include "core/internal.h"

#include "cpu/z80.h"
#include "cpu/z80_groups.h"
#include "cpu/z80_ops.h"
#include "cpu/z80_tables.h"

namespace quibel {

namespace z80 {

// Budgets the run loop (z80_run.h) tells apart from a count of T-states
// (which stays within 2^28 either way): LOOP_MARK taken off (after EI, and
// by the steps that reach the ports) ends the loop's run of instructions
// without losing the count; HALT leaves HALT_BUDGET.
inline constexpr int32_t LOOP_MARK = 1 << 29;
inline constexpr int32_t HALT_BUDGET = INT32_MIN;

// HALT: PC back on the 76 byte, the rest of the budget discarded (the loop
// reads HALT_BUDGET as 0).
template <class R> QUIBEL_Z80_INLINE void halt(R& r) {
    r.pc--;
    r->state |= HALTED;
    r->ei_saved_budget = 0;
    r.budget = HALT_BUDGET;
}

// LD r,r' / LD r,(HL) / LD (HL),r. With (IX+d) the register stays H or L.
template <int M, int dst, int src, class Bus, class R>
QUIBEL_Z80_INLINE void ld_rr(R& r, Bus& bus) {
    if constexpr (dst == 6 && src == 6)
        halt(r);
    else if constexpr (src == 6)
        set_r<MODE_HL, dst>(r, bus.read(mem_addr<M>(r, bus)));
    else if constexpr (dst == 6)
        bus.write(mem_addr<M>(r, bus), get_r<MODE_HL, src>(r));
    else
        set_r<M, dst>(r, get_r<M, src>(r));
}

template <int M, int op, int src, class Bus, class R> QUIBEL_Z80_INLINE void alu_r(R& r, Bus& bus) {
    if constexpr (src == 6)
        alu<op>(r, bus.read(mem_addr<M>(r, bus)));
    else
        alu<op>(r, get_r<M, src>(r));
}

template <int M, int k, class Bus, class R> QUIBEL_Z80_INLINE void inc_r(R& r, Bus& bus) {
    if constexpr (k == 6) {
        const uint16_t addr = mem_addr<M>(r, bus);
        bus.write(addr, inc8(r, bus.read(addr)));
    } else
        set_r<M, k>(r, inc8(r, get_r<M, k>(r)));
}

template <int M, int k, class Bus, class R> QUIBEL_Z80_INLINE void dec_r(R& r, Bus& bus) {
    if constexpr (k == 6) {
        const uint16_t addr = mem_addr<M>(r, bus);
        bus.write(addr, dec8(r, bus.read(addr)));
    } else
        set_r<M, k>(r, dec8(r, get_r<M, k>(r)));
}

template <int M, int k, class Bus, class R> QUIBEL_Z80_INLINE void ld_r_n(R& r, Bus& bus) {
    if constexpr (k == 6) {
        const uint16_t addr = mem_addr<M>(r, bus); // displacement before n
        bus.write(addr, fetch(r, bus));
    } else
        set_r<M, k>(r, fetch(r, bus));
}

// Condition codes by opcode bits 3-5: NZ Z NC C PO PE P M.
template <int cc, class R> QUIBEL_Z80_INLINE bool cond(const R& r) {
    constexpr uint8_t masks[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
    const bool set = r->f & masks[cc >> 1];
    return (cc & 1) ? set : !set;
}

// JR e and the taken JR cc / DJNZ: WZ holds the destination.
template <class Bus, class R> QUIBEL_Z80_INLINE void jr(R& r, Bus& bus) {
    const int8_t e = int8_t(fetch(r, bus));
    r.pc = uint16_t(r.pc + e);
    r->memptr = r.pc;
}

template <int cc, class Bus, class R> QUIBEL_Z80_INLINE void jr_cc(R& r, Bus& bus) {
    if (cond<cc>(r)) {
        r.budget -= 5;
        jr(r, bus);
    } else
        r.pc++;
}

// JP, CALL: WZ takes the operand whether or not the condition holds.
template <int cc, class Bus, class R> QUIBEL_Z80_INLINE void jp_cc(R& r, Bus& bus) {
    const uint16_t nn = fetch16(r, bus);
    r->memptr = nn;
    if (cond<cc>(r)) {
        // A branch, not a conditional move: with PC computed from F, every
        // following opcode fetch would wait for the flags (a third slower).
        asm volatile("");
        r.pc = nn;
    }
}

template <int cc, class Bus, class R> QUIBEL_Z80_INLINE void call_cc(R& r, Bus& bus) {
    const uint16_t nn = fetch16(r, bus);
    r->memptr = nn;
    if (cond<cc>(r)) {
        r.budget -= 7;
        push16(r, bus, r.pc);
        r.pc = nn;
    }
}

template <class Bus, class R> QUIBEL_Z80_INLINE void ret(R& r, Bus& bus) {
    r.pc = pop16(r, bus);
    r->memptr = r.pc;
}

template <int cc, class Bus, class R> QUIBEL_Z80_INLINE void ret_cc(R& r, Bus& bus) {
    if (cond<cc>(r)) {
        r.budget -= 6;
        ret(r, bus);
    }
}

// RST p (a constant: the opcode is not needed once dispatched).
template <uint16_t p, class Bus, class R> QUIBEL_Z80_INLINE void rst(R& r, Bus& bus) {
    push16(r, bus, r.pc);
    r.pc = p;
    r->memptr = p;
}

// SCF / CCF: bits 3 and 5 from A when the instruction before wrote F,
// from A OR F when it did not.
template <class R> QUIBEL_Z80_INLINE uint8_t scf_ccf_35(const R& r) {
    const bool q = r->q_end == uint16_t(r.pc - 1);
    return uint8_t((q ? r->a : (r->a | r->f)) & FLAGS_35);
}

template <class R> QUIBEL_Z80_INLINE void ei(R& r) {
    if (r->state & (IFF1 | EI_PENDING))
        return;
    r->state |= EI_PENDING | IFF2;
    r->ei_saved_budget = r.budget;
    r.budget = 1 - LOOP_MARK;
}

template <class R> QUIBEL_Z80_INLINE void di(R& r) {
    if (r->state & EI_PENDING)
        r.budget = r.budget + r->ei_saved_budget - 1;
    r->state &= uint8_t(~(IFF1 | IFF2 | EI_PENDING));
}

template <class R> QUIBEL_Z80_INLINE void exx(R& r) {
    const uint16_t bc = r->bc(), de = r->de(), hl = r->hl();
    r->set_bc(r->bc_alt);
    r->set_de(r->de_alt);
    r->set_hl(r->hl_alt);
    r->bc_alt = bc;
    r->de_alt = de;
    r->hl_alt = hl;
}

// The dispatch, out of line, for the index groups (which run on the
// record): R already counts every fetch.
template <int M, class Bus, class R> void exec(R& r, Bus& bus, uint8_t op);

// DD or FD seen: the next byte selects an instruction of the index group.
// When it uses neither HL, H nor L, the prefix was a 4 T-state step of its
// own and the byte is fetched again as a fresh opcode.
template <int M, class Bus, class R> inline void exec_index(R& r, Bus& bus) {
    const uint8_t op = bus.read(r.pc);
    const uint8_t t = cycles_index[op];
    if (t == 0 && op != 0xCB) [[unlikely]] {
        r.budget -= 4;
        return;
    }
    r.pc++;
    refresh(r);
    r.budget -= t;
    exec<M>(r, bus, op);
}

// One instruction whose opcode `op` has been fetched and charged. M selects
// what HL stands for (the unprefixed group, or the DD / FD groups).
// `fetches`: opcode fetches the loop has made but not yet counted in R
// (it keeps that count in a register and adds it when it returns); returns
// what is still not counted. The ED group reads and writes R, so R is
// brought up to date before it. Always inlined: the run loop holds its
// LoopRegs in host registers only if nothing takes it out of the loop.
template <int M, class Bus, class R>
QUIBEL_Z80_INLINE uint32_t exec_inline(R& r, Bus& bus, uint8_t op, uint32_t fetches) {
    switch (op) {
    case 0x00: // NOP
        break;
    case 0x01:
        r->set_bc(fetch16(r, bus));
        break;
    case 0x02:
        bus.write(r->bc(), r->a);
        r->memptr = uint16_t(r->a << 8 | uint8_t(r->c + 1));
        break;
    case 0x03:
        r->set_bc(uint16_t(r->bc() + 1));
        break;
    case 0x07: // RLCA
        r->a = uint8_t(r->a << 1 | r->a >> 7);
        set_f(r, uint8_t((r->f & FLAGS_KEPT) | (r->a & (FLAG_C | FLAGS_35))));
        break;
    case 0x08: { // EX AF,AF'
        const uint16_t af = r->af();
        r->set_af(r->af_alt);
        r->af_alt = af;
    } break;
    case 0x09:
        set_hl<M>(r, add16(r, get_hl<M>(r), r->bc()));
        break;
    case 0x0A:
        r->a = bus.read(r->bc());
        r->memptr = uint16_t(r->bc() + 1);
        break;
    case 0x0B:
        r->set_bc(uint16_t(r->bc() - 1));
        break;
    case 0x0F: { // RRCA
        const uint8_t carry = r->a & 1;
        r->a = uint8_t(r->a >> 1 | r->a << 7);
        set_f(r, uint8_t((r->f & FLAGS_KEPT) | (r->a & FLAGS_35) | carry));
    } break;
    case 0x10: // DJNZ
        if (--r->b) {
            r.budget -= 5;
            jr(r, bus);
        } else
            r.pc++;
        break;
    case 0x11:
        r->set_de(fetch16(r, bus));
        break;
    case 0x12:
        bus.write(r->de(), r->a);
        r->memptr = uint16_t(r->a << 8 | uint8_t(r->e + 1));
        break;
    case 0x13:
        r->set_de(uint16_t(r->de() + 1));
        break;
    case 0x17: { // RLA
        const uint8_t carry = r->a >> 7;
        r->a = uint8_t(r->a << 1 | (r->f & FLAG_C));
        set_f(r, uint8_t((r->f & FLAGS_KEPT) | (r->a & FLAGS_35) | carry));
    } break;
    case 0x18:
        jr(r, bus);
        break;
    case 0x19:
        set_hl<M>(r, add16(r, get_hl<M>(r), r->de()));
        break;
    case 0x1A:
        r->a = bus.read(r->de());
        r->memptr = uint16_t(r->de() + 1);
        break;
    case 0x1B:
        r->set_de(uint16_t(r->de() - 1));
        break;
    case 0x1F: { // RRA
        const uint8_t carry = r->a & 1;
        r->a = uint8_t(r->a >> 1 | (r->f & FLAG_C) << 7);
        set_f(r, uint8_t((r->f & FLAGS_KEPT) | (r->a & FLAGS_35) | carry));
    } break;
    case 0x20:
        jr_cc<0>(r, bus);
        break;
    case 0x21:
        set_hl<M>(r, fetch16(r, bus));
        break;
    case 0x22: {
        const uint16_t nn = fetch16(r, bus);
        write16(bus, nn, get_hl<M>(r));
        r->memptr = uint16_t(nn + 1);
    } break;
    case 0x23:
        set_hl<M>(r, uint16_t(get_hl<M>(r) + 1));
        break;
    case 0x27: { // DAA
        const uint16_t af =
            daa_table[r->a | (r->f & FLAG_C) << 8 | (r->f & FLAG_H) << 5 | (r->f & FLAG_N) << 9];
        r->a = uint8_t(af >> 8);
        set_f(r, uint8_t(af));
    } break;
    case 0x28:
        jr_cc<1>(r, bus);
        break;
    case 0x29: {
        const uint16_t hl = get_hl<M>(r);
        set_hl<M>(r, add16(r, hl, hl));
    } break;
    case 0x2A: {
        const uint16_t nn = fetch16(r, bus);
        set_hl<M>(r, read16(bus, nn));
        r->memptr = uint16_t(nn + 1);
    } break;
    case 0x2B:
        set_hl<M>(r, uint16_t(get_hl<M>(r) - 1));
        break;
    case 0x2F: // CPL
        r->a = uint8_t(~r->a);
        set_f(r, uint8_t((r->f & (FLAGS_KEPT | FLAG_C)) | (r->a & FLAGS_35) | FLAG_H | FLAG_N));
        break;
    case 0x30:
        jr_cc<2>(r, bus);
        break;
    case 0x31:
        r->sp = fetch16(r, bus);
        break;
    case 0x32: {
        const uint16_t nn = fetch16(r, bus);
        bus.write(nn, r->a);
        r->memptr = uint16_t(r->a << 8 | uint8_t(nn + 1));
    } break;
    case 0x33:
        r->sp++;
        break;
    case 0x37: // SCF
        set_f(r, uint8_t((r->f & FLAGS_KEPT) | scf_ccf_35(r) | FLAG_C));
        break;
    case 0x38:
        jr_cc<3>(r, bus);
        break;
    case 0x39:
        set_hl<M>(r, add16(r, get_hl<M>(r), r->sp));
        break;
    case 0x3A: {
        const uint16_t nn = fetch16(r, bus);
        r->a = bus.read(nn);
        r->memptr = uint16_t(nn + 1);
    } break;
    case 0x3B:
        r->sp--;
        break;
    case 0x3F: // CCF
        set_f(r, uint8_t((r->f & FLAGS_KEPT) | scf_ccf_35(r) | ((r->f & FLAG_C) << 4) |
                         ((r->f & FLAG_C) ^ FLAG_C)));
        break;

    case 0x04:
        inc_r<M, 0>(r, bus);
        break;
    case 0x0C:
        inc_r<M, 1>(r, bus);
        break;
    case 0x14:
        inc_r<M, 2>(r, bus);
        break;
    case 0x1C:
        inc_r<M, 3>(r, bus);
        break;
    case 0x24:
        inc_r<M, 4>(r, bus);
        break;
    case 0x2C:
        inc_r<M, 5>(r, bus);
        break;
    case 0x34:
        inc_r<M, 6>(r, bus);
        break;
    case 0x3C:
        inc_r<M, 7>(r, bus);
        break;
    case 0x05:
        dec_r<M, 0>(r, bus);
        break;
    case 0x0D:
        dec_r<M, 1>(r, bus);
        break;
    case 0x15:
        dec_r<M, 2>(r, bus);
        break;
    case 0x1D:
        dec_r<M, 3>(r, bus);
        break;
    case 0x25:
        dec_r<M, 4>(r, bus);
        break;
    case 0x2D:
        dec_r<M, 5>(r, bus);
        break;
    case 0x35:
        dec_r<M, 6>(r, bus);
        break;
    case 0x3D:
        dec_r<M, 7>(r, bus);
        break;
    case 0x06:
        ld_r_n<M, 0>(r, bus);
        break;
    case 0x0E:
        ld_r_n<M, 1>(r, bus);
        break;
    case 0x16:
        ld_r_n<M, 2>(r, bus);
        break;
    case 0x1E:
        ld_r_n<M, 3>(r, bus);
        break;
    case 0x26:
        ld_r_n<M, 4>(r, bus);
        break;
    case 0x2E:
        ld_r_n<M, 5>(r, bus);
        break;
    case 0x36:
        ld_r_n<M, 6>(r, bus);
        break;
    case 0x3E:
        ld_r_n<M, 7>(r, bus);
        break;

        QUIBEL_Z80_ROW(0x40, ld_rr<M, 0, k>(r, bus));
        QUIBEL_Z80_ROW(0x48, ld_rr<M, 1, k>(r, bus));
        QUIBEL_Z80_ROW(0x50, ld_rr<M, 2, k>(r, bus));
        QUIBEL_Z80_ROW(0x58, ld_rr<M, 3, k>(r, bus));
        QUIBEL_Z80_ROW(0x60, ld_rr<M, 4, k>(r, bus));
        QUIBEL_Z80_ROW(0x68, ld_rr<M, 5, k>(r, bus));
        QUIBEL_Z80_ROW(0x70, ld_rr<M, 6, k>(r, bus));
        QUIBEL_Z80_ROW(0x78, ld_rr<M, 7, k>(r, bus));
        QUIBEL_Z80_ROW(0x80, alu_r<M, 0, k>(r, bus));
        QUIBEL_Z80_ROW(0x88, alu_r<M, 1, k>(r, bus));
        QUIBEL_Z80_ROW(0x90, alu_r<M, 2, k>(r, bus));
        QUIBEL_Z80_ROW(0x98, alu_r<M, 3, k>(r, bus));
        QUIBEL_Z80_ROW(0xA0, alu_r<M, 4, k>(r, bus));
        QUIBEL_Z80_ROW(0xA8, alu_r<M, 5, k>(r, bus));
        QUIBEL_Z80_ROW(0xB0, alu_r<M, 6, k>(r, bus));
        QUIBEL_Z80_ROW(0xB8, alu_r<M, 7, k>(r, bus));

    case 0xC0:
        ret_cc<0>(r, bus);
        break;
    case 0xC8:
        ret_cc<1>(r, bus);
        break;
    case 0xD0:
        ret_cc<2>(r, bus);
        break;
    case 0xD8:
        ret_cc<3>(r, bus);
        break;
    case 0xE0:
        ret_cc<4>(r, bus);
        break;
    case 0xE8:
        ret_cc<5>(r, bus);
        break;
    case 0xF0:
        ret_cc<6>(r, bus);
        break;
    case 0xF8:
        ret_cc<7>(r, bus);
        break;
    case 0xC2:
        jp_cc<0>(r, bus);
        break;
    case 0xCA:
        jp_cc<1>(r, bus);
        break;
    case 0xD2:
        jp_cc<2>(r, bus);
        break;
    case 0xDA:
        jp_cc<3>(r, bus);
        break;
    case 0xE2:
        jp_cc<4>(r, bus);
        break;
    case 0xEA:
        jp_cc<5>(r, bus);
        break;
    case 0xF2:
        jp_cc<6>(r, bus);
        break;
    case 0xFA:
        jp_cc<7>(r, bus);
        break;
    case 0xC4:
        call_cc<0>(r, bus);
        break;
    case 0xCC:
        call_cc<1>(r, bus);
        break;
    case 0xD4:
        call_cc<2>(r, bus);
        break;
    case 0xDC:
        call_cc<3>(r, bus);
        break;
    case 0xE4:
        call_cc<4>(r, bus);
        break;
    case 0xEC:
        call_cc<5>(r, bus);
        break;
    case 0xF4:
        call_cc<6>(r, bus);
        break;
    case 0xFC:
        call_cc<7>(r, bus);
        break;
    case 0xC7:
        rst<0x00>(r, bus);
        break;
    case 0xCF:
        rst<0x08>(r, bus);
        break;
    case 0xD7:
        rst<0x10>(r, bus);
        break;
    case 0xDF:
        rst<0x18>(r, bus);
        break;
    case 0xE7:
        rst<0x20>(r, bus);
        break;
    case 0xEF:
        rst<0x28>(r, bus);
        break;
    case 0xF7:
        rst<0x30>(r, bus);
        break;
    case 0xFF:
        rst<0x38>(r, bus);
        break;
    case 0xC6:
        alu<0>(r, fetch(r, bus));
        break;
    case 0xCE:
        alu<1>(r, fetch(r, bus));
        break;
    case 0xD6:
        alu<2>(r, fetch(r, bus));
        break;
    case 0xDE:
        alu<3>(r, fetch(r, bus));
        break;
    case 0xE6:
        alu<4>(r, fetch(r, bus));
        break;
    case 0xEE:
        alu<5>(r, fetch(r, bus));
        break;
    case 0xF6:
        alu<6>(r, fetch(r, bus));
        break;
    case 0xFE:
        alu<7>(r, fetch(r, bus));
        break;

    case 0xC1:
        r->set_bc(pop16(r, bus));
        break;
    case 0xD1:
        r->set_de(pop16(r, bus));
        break;
    case 0xE1:
        set_hl<M>(r, pop16(r, bus));
        break;
    case 0xF1:
        r->set_af(pop16(r, bus));
        break;
    case 0xC5:
        push16(r, bus, r->bc());
        break;
    case 0xD5:
        push16(r, bus, r->de());
        break;
    case 0xE5:
        push16(r, bus, get_hl<M>(r));
        break;
    case 0xF5:
        push16(r, bus, r->af());
        break;
    case 0xC3:
        r.pc = fetch16(r, bus);
        r->memptr = r.pc;
        break;
    case 0xC9:
        ret(r, bus);
        break;
    case 0xCD: {
        const uint16_t nn = fetch16(r, bus);
        r->memptr = nn;
        push16(r, bus, r.pc);
        r.pc = nn;
    } break;
    case 0xD3: { // OUT (n),A
        const uint8_t n = fetch(r, bus);
        bus.out(uint16_t(r->a << 8 | n), r->a);
        r->memptr = uint16_t(r->a << 8 | uint8_t(n + 1));
    } break;
    case 0xDB: { // IN A,(n)
        const uint8_t n = fetch(r, bus);
        const uint16_t port = uint16_t(r->a << 8 | n);
        r->a = bus.in(port);
        r->memptr = uint16_t(port + 1);
    } break;
    case 0xD9:
        exx(r);
        break;
    case 0xE3: { // EX (SP),HL
        const uint16_t v = read16(bus, r->sp);
        write16(bus, r->sp, get_hl<M>(r));
        set_hl<M>(r, v);
        r->memptr = v;
    } break;
    case 0xE9: // JP (HL)
        r.pc = get_hl<M>(r);
        break;
    case 0xEB: { // EX DE,HL: never the index register
        const uint16_t de = r->de();
        r->set_de(r->hl());
        r->set_hl(de);
    } break;
    case 0xF3:
        di(r);
        break;
    case 0xF9:
        r->sp = get_hl<M>(r);
        break;
    case 0xFB:
        ei(r);
        break;

    // The prefixed groups run on the record, and on a bus of their own.
    case 0xCB: {
        auto&& cold = cold_bus(bus);
        if constexpr (M == MODE_HL)
            exec_cb(record(r), cold);
        else
            exec_index_cb<M>(record(r), cold);
        reload(r);
    } break;
    case 0xED:
        if constexpr (M == MODE_HL) {
            refresh_add(r, fetches);
            fetches = 0;
            auto&& cold = cold_bus(bus);
            exec_ed(record(r), cold);
            reload(r);
        }
        break;
    case 0xDD:
        if constexpr (M == MODE_HL) {
            auto&& cold = cold_bus(bus);
            exec_index<MODE_IX>(record(r), cold);
            reload(r);
        }
        break;
    case 0xFD:
        if constexpr (M == MODE_HL) {
            auto&& cold = cold_bus(bus);
            exec_index<MODE_IY>(record(r), cold);
            reload(r);
        }
        break;
    }
    return fetches;
}

template <int M, class Bus, class R> void exec(R& r, Bus& bus, uint8_t op) {
    exec_inline<M>(r, bus, op, 0u);
}

} // namespace z80

template <class Bus> void cpu_interrupt(CpuRegs& r, Bus& bus, uint16_t value) {
    if (r->state & HALTED) {
        r->state &= uint8_t(~HALTED);
        r.pc++;
    }
    if (value != CPU_NMI && !(r->state & IFF1))
        return;
    z80::refresh(r); // the acknowledge is an opcode fetch cycle
    r->q_end = CPU_NO_Q;
    z80::push16(r, bus, r.pc);
    if (value == CPU_NMI) {
        r->state &= uint8_t(~(IFF1 | EI_PENDING));
        r.pc = CPU_NMI_ADDRESS;
        r->memptr = r.pc;
        return;
    }
    r->state &= uint8_t(~(IFF1 | IFF2 | EI_PENDING));
    if (r->state & IM2) {
        const uint16_t vector = uint16_t(r->i << 8 | (value & 0xFF));
        r.pc = z80::read16(bus, vector);
    } else if (r->state & IM1) {
        r.pc = CPU_IM1_ADDRESS;
    } else if ((value & 0xC7) == 0xC7) { // mode 0: only RST is understood
        r.pc = uint16_t(value & 0x38);
    }
    r->memptr = r.pc;
}

} // namespace quibel
