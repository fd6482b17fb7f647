// Z80 processor: the register record, its run-control fields and the three
// operations on it.
//
// The core is a template on a Bus type so that memory and port accesses are
// direct, inlinable member calls. Include "cpu/z80_run.h" where `cpu_run` and
// `cpu_interrupt` are instantiated (the scheduler, the debugger, tests).
//
// Bus contract (all calls on the emulation thread, none may fail):
//
//   struct Bus {
//       uint8_t read(uint16_t addr);          // every memory read, opcode fetches included
//       void write(uint16_t addr, uint8_t v); // every memory write
//       uint8_t in(uint16_t port);            // full 16-bit port: A*256+n for IN A,(n),
//                                             // BC for the (C) forms and block I/O
//       void out(uint16_t port, uint8_t v);   // same port convention as in()
//       void trap(CpuRegs& r);                // ED FE, PC just past FE; may set any
//                                             // register, PC included
//       // Optional: the memory that read() and write() stand for, as one
//       // 64 KB image and the 4 KB pages of it that take writes, unchanged
//       // during a run. The run then reads and writes memory through it.
//       CpuMemoryMap memory_map();
//   };
//
// Timing: `cpu_run` charges each instruction its T-states against a budget
// and returns what is left (zero or negative). Called with a budget of 1 it
// runs one instruction, returning 1 - T (two when the first is an EI). Every
// instruction costs at least 4 T-states: a DD/FD prefix in front of an
// opcode that uses neither HL, H nor L is a 4 T-state step of its own (an
// interrupt may come before the opcode), the ED holes cost 8.
//
// R counts opcode fetches (M1 cycles, prefixes and interrupt acknowledges
// included) in its low seven bits; bit 7 changes only through LD R,A.
#pragma once

#include "core/internal.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quibel {

// Bits of CpuRegs::state.
inline constexpr uint8_t IFF1 = 0x01;       // maskable interrupts accepted
inline constexpr uint8_t IM1 = 0x02;        // interrupt mode 1
inline constexpr uint8_t IM2 = 0x04;        // interrupt mode 2 (neither: mode 0)
inline constexpr uint8_t IFF2 = 0x08;       // copy of IFF1 kept across an NMI
inline constexpr uint8_t EI_PENDING = 0x20; // IFF1 is set after the next instruction
inline constexpr uint8_t HALTED = 0x80;     // executing HALT

// Flag bits of F.
inline constexpr uint8_t FLAG_C = 0x01;
inline constexpr uint8_t FLAG_N = 0x02;
inline constexpr uint8_t FLAG_PV = 0x04;
inline constexpr uint8_t FLAG_3 = 0x08;
inline constexpr uint8_t FLAG_H = 0x10;
inline constexpr uint8_t FLAG_5 = 0x20;
inline constexpr uint8_t FLAG_Z = 0x40;
inline constexpr uint8_t FLAG_S = 0x80;

// `cpu_interrupt` value of the non-maskable interrupt; any other value is a
// maskable request whose low byte is the data-bus byte.
inline constexpr uint16_t CPU_NMI = 0xFFFD;
inline constexpr uint16_t CPU_NMI_ADDRESS = 0x0066;
inline constexpr uint16_t CPU_IM1_ADDRESS = 0x0038;
inline constexpr uint16_t CPU_RESET_SP = 0xF000;
// `q_end` value: the last instruction did not write F.
inline constexpr uint32_t CPU_NO_Q = 0xFFFFFFFFu;

// A bus's memory: memory[a] is what address a reads, and takes the writes
// to a when bit a / CPU_MEMORY_PAGE_SIZE of `writable` is set (the others
// are ignored).
inline constexpr int CPU_MEMORY_PAGE_BITS = 12;
inline constexpr int CPU_MEMORY_PAGE_SIZE = 1 << CPU_MEMORY_PAGE_BITS;
struct CpuMemoryMap {
    uint8_t* memory = nullptr;
    uint32_t writable = 0;
};

// Size of the stored register block at the start of CpuRegs (snapshots).
inline constexpr std::size_t CPU_REG_BLOCK_SIZE = 27;

// Zero-initialised, as at power-on; cpu_reset gives the reset values.
struct CpuRegs {
    // Stored register block: 27 bytes, this exact layout, words little-endian.
    uint8_t f = 0;       // 0
    uint8_t a = 0;       // 1
    uint8_t c = 0;       // 2
    uint8_t b = 0;       // 3
    uint8_t e = 0;       // 4
    uint8_t d = 0;       // 5
    uint8_t l = 0;       // 6
    uint8_t h = 0;       // 7
    uint16_t ix = 0;     // 8
    uint16_t iy = 0;     // 10
    uint16_t pc = 0;     // 12
    uint16_t sp = 0;     // 14
    uint16_t af_alt = 0; // 16: F' low, A' high
    uint16_t bc_alt = 0; // 18
    uint16_t de_alt = 0; // 20
    uint16_t hl_alt = 0; // 22
    uint8_t state = 0;   // 24: IFF1, IM1, IM2, IFF2, EI_PENDING, HALTED
    uint8_t i = 0;       // 25
    uint8_t r = 0;       // 26

    // Run control, never stored.
    int32_t budget = 0;          // T-states left in the current cpu_run call
    int32_t ei_saved_budget = 0; // real budget parked during an EI's delay
    // Internal address latch (WZ): its high byte shows in F bits 3 and 5
    // after BIT n,(HL). Not stored in snapshots.
    uint16_t memptr = 0;
    // Address just past the last instruction that wrote F, or CPU_NO_Q when
    // the last one did not: SCF and CCF take F bits 3 and 5 from A alone
    // after a flag-writing instruction, from A OR F otherwise (Zilog's Q
    // latch). Comparing addresses costs nothing on instructions that leave
    // F alone; an interrupt clears it.
    uint32_t q_end = CPU_NO_Q;

    // The record itself: the execution core reaches registers as r->a,
    // whether it runs on the record or on a view that holds PC and the
    // budget elsewhere (see z80_ops.h).
    CpuRegs* operator->() { return this; }
    const CpuRegs* operator->() const { return this; }

    // Register pairs as words (high register in the high byte).
    uint16_t af() const { return pair(0); }
    uint16_t bc() const { return pair(2); }
    uint16_t de() const { return pair(4); }
    uint16_t hl() const { return pair(6); }
    void set_af(uint16_t v) { set_pair(0, v); }
    void set_bc(uint16_t v) { set_pair(2, v); }
    void set_de(uint16_t v) { set_pair(4, v); }
    void set_hl(uint16_t v) { set_pair(6, v); }

  private:
    uint16_t pair(std::size_t off) const {
        const auto* p = reinterpret_cast<const unsigned char*>(this) + off;
        if constexpr (std::endian::native == std::endian::little) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        } else {
            return uint16_t(p[0] | p[1] << 8);
        }
    }
    void set_pair(std::size_t off, uint16_t v) {
        auto* p = reinterpret_cast<unsigned char*>(this) + off;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &v, 2);
        } else {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        }
    }
};

static_assert(offsetof(CpuRegs, f) == 0 && offsetof(CpuRegs, a) == 1);
static_assert(offsetof(CpuRegs, c) == 2 && offsetof(CpuRegs, b) == 3);
static_assert(offsetof(CpuRegs, e) == 4 && offsetof(CpuRegs, d) == 5);
static_assert(offsetof(CpuRegs, l) == 6 && offsetof(CpuRegs, h) == 7);
static_assert(offsetof(CpuRegs, ix) == 8 && offsetof(CpuRegs, iy) == 10);
static_assert(offsetof(CpuRegs, pc) == 12 && offsetof(CpuRegs, sp) == 14);
static_assert(offsetof(CpuRegs, af_alt) == 16 && offsetof(CpuRegs, bc_alt) == 18);
static_assert(offsetof(CpuRegs, de_alt) == 20 && offsetof(CpuRegs, hl_alt) == 22);
static_assert(offsetof(CpuRegs, state) == 24 && offsetof(CpuRegs, i) == 25);
static_assert(offsetof(CpuRegs, r) == 26 && offsetof(CpuRegs, r) + 1 == CPU_REG_BLOCK_SIZE);
static_assert(offsetof(CpuRegs, budget) >= CPU_REG_BLOCK_SIZE);

// Copies the 27-byte register block out of / into the record in its stored
// little-endian layout, whatever the host byte order. Loading resets memptr
// and q_end, which the block does not hold; other run control is untouched.
void cpu_store_block(const CpuRegs& r, uint8_t out[CPU_REG_BLOCK_SIZE]);
void cpu_load_block(CpuRegs& r, const uint8_t in[CPU_REG_BLOCK_SIZE]);

// Reset values: PC 0, SP 0xF000, every other register and state 0,
// budget 0, ei_saved_budget 0, memptr 0,
// q_end CPU_NO_Q.
void cpu_reset(CpuRegs& r);

// Runs instructions while the budget (at most 2^28 either way) is positive;
// returns the budget left (<= 0). HALT discards the rest and returns 0 (-1
// right after an EI).
template <class Bus> int32_t cpu_run(CpuRegs& r, Bus& bus, int32_t budget);

// Presents an interrupt: CPU_NMI, or a maskable request whose low byte is the
// data-bus byte. Leaves HALT in every case; charges no T-states.
template <class Bus> void cpu_interrupt(CpuRegs& r, Bus& bus, uint16_t value);

} // namespace quibel
