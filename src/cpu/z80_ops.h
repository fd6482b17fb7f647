// Building blocks of the Z80 execution core: bus access, register operands
// of the three HL modes (HL, IX, IY), the ALU and the rotates. Included by
// cpu/z80_exec.h; nothing here is called from outside the core.
#pragma once

#include "core/internal.h"

#include <concepts>

#include "cpu/z80.h"
#include "cpu/z80_tables.h"

namespace quibel::z80 {

// The small helpers of the dispatch: always inlined, since the switch bodies
// are too large for the compiler to inline them on its own.
#define QUIBEL_Z80_INLINE [[gnu::always_inline]] inline

// Which register stands for HL: unprefixed, after DD, after FD.
inline constexpr int MODE_HL = 0;
inline constexpr int MODE_IX = 1;
inline constexpr int MODE_IY = 2;

// The bus the run loop (z80_run.h) runs on: forwards every port access and
// trap to `bus`. With a bus that offers its memory map, memory is read from
// its image (one load) and written through its pages: the loop keeps the
// two addresses in host registers. Such a bus with `read_seen(addr, v)` or
// `write_seen(addr, v)` members is told of each memory access after it
// (the debugger's watchpoints).
template <class Bus> inline constexpr bool mapped_bus = requires(Bus& bus) {
    { bus.memory_map() } -> std::same_as<CpuMemoryMap>;
};

template <class Bus> struct LoopBus {
    Bus& bus;
    CpuMemoryMap map{};
    explicit LoopBus(Bus& b) : bus(b) {
        if constexpr (mapped_bus<Bus>)
            map = b.memory_map();
    }
    [[gnu::always_inline]] uint8_t read(uint16_t addr) {
        if constexpr (mapped_bus<Bus>) {
            const uint8_t v = map.memory[addr];
            if constexpr (requires { bus.read_seen(addr, v); })
                bus.read_seen(addr, v);
            return v;
        } else
            return bus.read(addr);
    }
    [[gnu::always_inline]] void write(uint16_t addr, uint8_t v) {
        if constexpr (mapped_bus<Bus>) {
            if ((map.writable >> (addr >> CPU_MEMORY_PAGE_BITS)) & 1)
                map.memory[addr] = v;
            if constexpr (requires { bus.write_seen(addr, v); })
                bus.write_seen(addr, v);
        } else
            bus.write(addr, v);
    }
    [[gnu::always_inline]] uint8_t in(uint16_t port) { return bus.in(port); }
    [[gnu::always_inline]] void out(uint16_t port, uint8_t v) { bus.out(port, v); }
    void trap(CpuRegs& r) { bus.trap(r); }
};

// The bus the parts of the core that the loop does not inline get: a copy
// of the loop's own, whose address then stays in the loop.
template <class Bus> QUIBEL_Z80_INLINE LoopBus<Bus> cold_bus(LoopBus<Bus>& bus) {
    return bus;
}

// The registers as the run loop holds them: PC and the budget are values of
// the loop, which the compiler keeps in host registers (in the record they
// would be stored and loaded again by every instruction, since any memory
// write may alias them as far as it knows); every other field is the
// record's own. The core's functions take either this or the record
// itself, and reach the other fields through `->`. The parts of the core
// the loop does not inline (the CB, ED and index groups, the interrupt)
// run on the record: `record` brings its PC and budget up to date before
// them, `reload` takes back what they left.
struct LoopRegs {
    CpuRegs* m;
    uint16_t pc;
    int32_t budget;
    explicit LoopRegs(CpuRegs& regs) : m(&regs), pc(regs.pc), budget(regs.budget) {}
    CpuRegs* operator->() const { return m; }
};

QUIBEL_Z80_INLINE CpuRegs& record(CpuRegs& r) {
    return r;
}
QUIBEL_Z80_INLINE CpuRegs& record(LoopRegs& r) {
    r.m->pc = r.pc;
    r.m->budget = r.budget;
    return *r.m;
}
QUIBEL_Z80_INLINE void reload(CpuRegs&) {}
QUIBEL_Z80_INLINE void reload(LoopRegs& r) {
    r.pc = r.m->pc;
    r.budget = r.m->budget;
}

// Flag bits the rotates of A, SCF and CCF keep.
inline constexpr uint8_t FLAGS_KEPT = FLAG_S | FLAG_Z | FLAG_PV;

// R: seven bits counting opcode fetches, bit 7 left alone.
template <class R> QUIBEL_Z80_INLINE void refresh(R& r) {
    r->r = uint8_t((r->r & 0x80) | ((r->r + 1) & 0x7F));
}

// R after `n` more opcode fetches.
template <class R> QUIBEL_Z80_INLINE void refresh_add(R& r, uint32_t n) {
    r->r = uint8_t((r->r & 0x80) | ((r->r + n) & 0x7F));
}

template <class Bus, class R> QUIBEL_Z80_INLINE uint8_t fetch(R& r, Bus& bus) {
    return bus.read(r.pc++);
}

template <class Bus, class R> QUIBEL_Z80_INLINE uint16_t fetch16(R& r, Bus& bus) {
    const uint16_t pc = r.pc;
    r.pc = uint16_t(pc + 2);
    const uint8_t lo = bus.read(pc);
    const uint8_t hi = bus.read(uint16_t(pc + 1));
    return uint16_t(lo | hi << 8);
}

template <class Bus> QUIBEL_Z80_INLINE uint16_t read16(Bus& bus, uint16_t addr) {
    const uint8_t lo = bus.read(addr);
    const uint8_t hi = bus.read(uint16_t(addr + 1));
    return uint16_t(lo | hi << 8);
}

template <class Bus> QUIBEL_Z80_INLINE void write16(Bus& bus, uint16_t addr, uint16_t v) {
    bus.write(addr, uint8_t(v));
    bus.write(uint16_t(addr + 1), uint8_t(v >> 8));
}

// High byte at SP-1, then low byte at SP-2. SP is read and set once: a
// memory write could change the record as far as the compiler knows.
template <class Bus, class R> QUIBEL_Z80_INLINE void push16(R& r, Bus& bus, uint16_t v) {
    const uint16_t sp = uint16_t(r->sp - 2);
    r->sp = sp;
    bus.write(uint16_t(sp + 1), uint8_t(v >> 8));
    bus.write(sp, uint8_t(v));
}

template <class Bus, class R> QUIBEL_Z80_INLINE uint16_t pop16(R& r, Bus& bus) {
    const uint16_t sp = r->sp;
    r->sp = uint16_t(sp + 2);
    const uint8_t lo = bus.read(sp);
    const uint8_t hi = bus.read(uint16_t(sp + 1));
    return uint16_t(lo | hi << 8);
}

// ---- HL in the three modes -------------------------------------------------

template <int M, class R> QUIBEL_Z80_INLINE uint16_t& index_reg(R& r) {
    static_assert(M == MODE_IX || M == MODE_IY);
    if constexpr (M == MODE_IX)
        return r->ix;
    else
        return r->iy;
}

template <int M, class R> QUIBEL_Z80_INLINE uint16_t get_hl(R& r) {
    if constexpr (M == MODE_HL)
        return r->hl();
    else
        return index_reg<M>(r);
}

template <int M, class R> QUIBEL_Z80_INLINE void set_hl(R& r, uint16_t v) {
    if constexpr (M == MODE_HL)
        r->set_hl(v);
    else
        index_reg<M>(r) = v;
}

// Address of the (HL) operand: HL, or IX/IY plus the displacement byte
// that follows the opcode (which WZ then holds).
template <int M, class Bus, class R> QUIBEL_Z80_INLINE uint16_t mem_addr(R& r, Bus& bus) {
    if constexpr (M == MODE_HL)
        return r->hl();
    else {
        const uint16_t addr = uint16_t(index_reg<M>(r) + int8_t(fetch(r, bus)));
        r->memptr = addr;
        return addr;
    }
}

// Register operand k (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A; 6 is memory and
// handled by the callers). In the index modes H and L are the halves of IX/IY.
template <int M, int k, class R> QUIBEL_Z80_INLINE uint8_t get_r(R& r) {
    static_assert(k >= 0 && k < 8 && k != 6);
    if constexpr (k == 0)
        return r->b;
    else if constexpr (k == 1)
        return r->c;
    else if constexpr (k == 2)
        return r->d;
    else if constexpr (k == 3)
        return r->e;
    else if constexpr (k == 4 && M == MODE_HL)
        return r->h;
    else if constexpr (k == 5 && M == MODE_HL)
        return r->l;
    else if constexpr (k == 4)
        return uint8_t(index_reg<M>(r) >> 8);
    else if constexpr (k == 5)
        return uint8_t(index_reg<M>(r));
    else
        return r->a;
}

template <int M, int k, class R> QUIBEL_Z80_INLINE void set_r(R& r, uint8_t v) {
    static_assert(k >= 0 && k < 8 && k != 6);
    if constexpr (k == 0)
        r->b = v;
    else if constexpr (k == 1)
        r->c = v;
    else if constexpr (k == 2)
        r->d = v;
    else if constexpr (k == 3)
        r->e = v;
    else if constexpr (k == 4 && M == MODE_HL)
        r->h = v;
    else if constexpr (k == 5 && M == MODE_HL)
        r->l = v;
    else if constexpr (k == 4)
        index_reg<M>(r) = uint16_t((index_reg<M>(r) & 0x00FF) | v << 8);
    else if constexpr (k == 5)
        index_reg<M>(r) = uint16_t((index_reg<M>(r) & 0xFF00) | v);
    else
        r->a = v;
}

// ---- Flags -------------------------------------------------------------------

inline constexpr uint8_t FLAGS_35 = FLAG_3 | FLAG_5;

// F written by an instruction ending at PC: remembered for SCF / CCF.
template <class R> QUIBEL_Z80_INLINE void set_f(R& r, uint8_t f) {
    r->f = f;
    r->q_end = r.pc;
}

// ---- Eight-bit arithmetic and logic ----------------------------------------

template <class R> QUIBEL_Z80_INLINE void add8(R& r, uint8_t v, int carry) {
    const int a = r->a;
    const int res = a + v + carry;
    set_f(r, uint8_t(flags_sz[res & 0xFF] | ((a ^ v ^ res) & FLAG_H) | ((res >> 8) & FLAG_C) |
                     (((a ^ ~v) & (a ^ res) & 0x80) >> 5)));
    r->a = uint8_t(res);
}

// A - v - carry; F from the result, except bits 3 and 5 taken from `f35`
// (the result for SUB and SBC, the operand for CP).
template <class R>
QUIBEL_Z80_INLINE uint8_t sub8_flags(R& r, uint8_t v, int carry, bool cp = false) {
    const int a = r->a;
    const int res = a - v - carry;
    const uint8_t sz =
        cp ? uint8_t((flags_sz[res & 0xFF] & ~FLAGS_35) | (v & FLAGS_35)) : flags_sz[res & 0xFF];
    set_f(r, uint8_t(sz | ((a ^ v ^ res) & FLAG_H) | ((res >> 8) & FLAG_C) | FLAG_N |
                     (((a ^ v) & (a ^ res) & 0x80) >> 5)));
    return uint8_t(res);
}

// ALU operation by its opcode bits 3-5: ADD ADC SUB SBC AND XOR OR CP.
template <int op, class R> QUIBEL_Z80_INLINE void alu(R& r, uint8_t v) {
    if constexpr (op == 0)
        add8(r, v, 0);
    else if constexpr (op == 1)
        add8(r, v, r->f & FLAG_C);
    else if constexpr (op == 2)
        r->a = sub8_flags(r, v, 0);
    else if constexpr (op == 3)
        r->a = sub8_flags(r, v, r->f & FLAG_C);
    else if constexpr (op == 4) {
        r->a &= v;
        set_f(r, uint8_t(flags_szp[r->a] | FLAG_H));
    } else if constexpr (op == 5) {
        r->a ^= v;
        set_f(r, flags_szp[r->a]);
    } else if constexpr (op == 6) {
        r->a |= v;
        set_f(r, flags_szp[r->a]);
    } else
        sub8_flags(r, v, 0, true);
}

template <class R> QUIBEL_Z80_INLINE uint8_t inc8(R& r, uint8_t v) {
    const uint8_t res = uint8_t(v + 1);
    set_f(r, uint8_t((r->f & FLAG_C) | flags_sz[res] | ((res & 0x0F) == 0 ? FLAG_H : 0) |
                     (res == 0x80 ? FLAG_PV : 0)));
    return res;
}

template <class R> QUIBEL_Z80_INLINE uint8_t dec8(R& r, uint8_t v) {
    const uint8_t res = uint8_t(v - 1);
    set_f(r, uint8_t((r->f & FLAG_C) | FLAG_N | flags_sz[res] |
                     ((res & 0x0F) == 0x0F ? FLAG_H : 0) | (res == 0x7F ? FLAG_PV : 0)));
    return res;
}

// ---- Sixteen-bit arithmetic --------------------------------------------------

// ADD HL,rr (and IX, IY): S, Z and P/V kept, bits 3 and 5 from the high
// byte of the sum. WZ takes the first operand plus one.
template <class R> QUIBEL_Z80_INLINE uint16_t add16(R& r, uint16_t a, uint16_t v) {
    const uint32_t res = uint32_t(a) + v;
    r->memptr = uint16_t(a + 1);
    set_f(r, uint8_t((r->f & (FLAG_S | FLAG_Z | FLAG_PV)) | (((a ^ v ^ res) >> 8) & FLAG_H) |
                     ((res >> 8) & FLAGS_35) | ((res >> 16) & FLAG_C)));
    return uint16_t(res);
}

template <class R> QUIBEL_Z80_INLINE void adc16(R& r, uint16_t v) {
    const uint32_t a = r->hl();
    const uint32_t res = a + v + (r->f & FLAG_C);
    r->memptr = uint16_t(a + 1);
    set_f(r, uint8_t(((res >> 8) & (FLAG_S | FLAGS_35)) | ((res & 0xFFFF) == 0 ? FLAG_Z : 0) |
                     (((a ^ v ^ res) >> 8) & FLAG_H) | ((res >> 16) & FLAG_C) |
                     (((a ^ ~uint32_t(v)) & (a ^ res) & 0x8000) >> 13)));
    r->set_hl(uint16_t(res));
}

template <class R> QUIBEL_Z80_INLINE void sbc16(R& r, uint16_t v) {
    const uint32_t a = r->hl();
    const uint32_t res = a - v - (r->f & FLAG_C);
    r->memptr = uint16_t(a + 1);
    set_f(r, uint8_t(((res >> 8) & (FLAG_S | FLAGS_35)) | ((res & 0xFFFF) == 0 ? FLAG_Z : 0) |
                     (((a ^ v ^ res) >> 8) & FLAG_H) | ((res >> 16) & FLAG_C) | FLAG_N |
                     (((a ^ v) & (a ^ res) & 0x8000) >> 13)));
    r->set_hl(uint16_t(res));
}

// ---- Rotates and shifts of the CB group (bits 3-5 of the opcode) ------------

template <int op, class R> inline uint8_t rot(R& r, uint8_t v) {
    uint8_t res;
    uint8_t carry;
    if constexpr (op == 0) { // RLC
        res = uint8_t(v << 1 | v >> 7);
        carry = v >> 7;
    } else if constexpr (op == 1) { // RRC
        res = uint8_t(v >> 1 | v << 7);
        carry = v & 1;
    } else if constexpr (op == 2) { // RL
        res = uint8_t(v << 1 | (r->f & FLAG_C));
        carry = v >> 7;
    } else if constexpr (op == 3) { // RR
        res = uint8_t(v >> 1 | (r->f & FLAG_C) << 7);
        carry = v & 1;
    } else if constexpr (op == 4) { // SLA
        res = uint8_t(v << 1);
        carry = v >> 7;
    } else if constexpr (op == 5) { // SRA
        res = uint8_t((v >> 1) | (v & 0x80));
        carry = v & 1;
    } else if constexpr (op == 6) { // SLL: shift left, bit 0 set
        res = uint8_t(v << 1 | 1);
        carry = v >> 7;
    } else { // SRL
        res = uint8_t(v >> 1);
        carry = v & 1;
    }
    set_f(r, uint8_t(flags_szp[res] | carry));
    return res;
}

// BIT b: C kept, H set, S/Z/P from the operand masked by the bit, bits 3
// and 5 from `f35` (the register itself, or WZ's high byte for the memory
// forms).
template <int b, class R> inline void bit(R& r, uint8_t v, uint8_t f35) {
    set_f(r, uint8_t((r->f & FLAG_C) | FLAG_H | (flags_szp[v & (1 << b)] & ~FLAGS_35) |
                     (f35 & FLAGS_35)));
}

// CB-group operation by opcode row (0-7 rotates, 8-15 BIT, 16-23 RES,
// 24-31 SET); BIT rows only set flags and return v.
template <int row, class R> inline uint8_t cb_op(R& r, uint8_t v, uint8_t f35) {
    if constexpr (row < 8)
        return rot<row>(r, v);
    else if constexpr (row < 16) {
        bit<row - 8>(r, v, f35);
        return v;
    } else if constexpr (row < 24)
        return uint8_t(v & ~(1 << (row - 16)));
    else
        return uint8_t(v | 1 << (row - 24));
}

// Expands BODY for the eight operands of an opcode row; BODY sees the
// operand number as the constant `k`.
#define QUIBEL_Z80_ROW(base, ...)                                                                  \
    case (base) + 0: {                                                                             \
        constexpr int k = 0;                                                                       \
        __VA_ARGS__;                                                                               \
    } break;                                                                                       \
    case (base) + 1: {                                                                             \
        constexpr int k = 1;                                                                       \
        __VA_ARGS__;                                                                               \
    } break;                                                                                       \
    case (base) + 2: {                                                                             \
        constexpr int k = 2;                                                                       \
        __VA_ARGS__;                                                                               \
    } break;                                                                                       \
    case (base) + 3: {                                                                             \
        constexpr int k = 3;                                                                       \
        __VA_ARGS__;                                                                               \
    } break;                                                                                       \
    case (base) + 4: {                                                                             \
        constexpr int k = 4;                                                                       \
        __VA_ARGS__;                                                                               \
    } break;                                                                                       \
    case (base) + 5: {                                                                             \
        constexpr int k = 5;                                                                       \
        __VA_ARGS__;                                                                               \
    } break;                                                                                       \
    case (base) + 6: {                                                                             \
        constexpr int k = 6;                                                                       \
        __VA_ARGS__;                                                                               \
    } break;                                                                                       \
    case (base) + 7: {                                                                             \
        constexpr int k = 7;                                                                       \
        __VA_ARGS__;                                                                               \
    } break

} // namespace quibel::z80
