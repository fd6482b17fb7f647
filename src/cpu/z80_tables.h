// Constant tables of the Z80 core: T-states per opcode for each group, and
// the flag and decimal-adjust tables the instructions build F from.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>

#include "cpu/z80.h"

namespace quibel {

// Unprefixed opcodes, conditional instructions at their not-taken value;
// the prefixes CB, DD, ED, FD cost 0 here (their group charges its own).
inline constexpr std::array<uint8_t, 256> cycles_main = {
    4, 10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7, 4,  // 00
    8, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7, 4,  // 10
    7, 10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7, 4,  // 20
    7, 10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7, 4,  // 30
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 40
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 50
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 60
    7, 7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7, 4,  // 70
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 80
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 90
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // A0
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // B0
    5, 10, 10, 10, 10, 11, 7,  11, 5,  10, 10, 0,  10, 17, 7, 11, // C0
    5, 10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7, 11, // D0
    5, 10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7, 11, // E0
    5, 10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7, 11, // F0
};

namespace z80_tables_detail {

constexpr std::array<uint8_t, 256> make_cycles_cb() {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) {
        if ((op & 7) != 6)
            t[op] = 8;
        else
            t[op] = (op >= 0x40 && op < 0x80) ? 12 : 15;
    }
    return t;
}

constexpr std::array<uint8_t, 256> make_cycles_ed() {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op)
        t[op] = 8; // the holes: two opcode fetches and nothing else
    // 40-7F by column: IN r,(C); OUT (C),r; SBC/ADC HL; LD (nn)/rr; NEG;
    // RETN/RETI; IM; then LD I/R,A and A,I/R, RRD/RLD, and two no-ops.
    constexpr uint8_t column[8] = {12, 12, 15, 20, 8, 14, 8, 9};
    for (int op = 0x40; op < 0x80; ++op)
        t[op] = column[op & 7];
    t[0x67] = t[0x6F] = 18;
    t[0x77] = t[0x7F] = 8;
    for (int op : {0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB})
        t[op] = 16;
    for (int op : {0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB})
        t[op] = 0; // the repeating forms charge themselves
    return t;
}

constexpr std::array<uint8_t, 256> make_cycles_index() {
    std::array<uint8_t, 256> t{};
    auto set = [&t](std::initializer_list<int> ops, uint8_t n) {
        for (int op : ops)
            t[op] = n;
    };
    set({0x09, 0x19, 0x29, 0x39}, 15);
    set({0x21}, 14);
    set({0x22, 0x2A}, 20);
    set({0x23, 0x2B}, 10);
    set({0x24, 0x25, 0x2C, 0x2D}, 8);
    set({0x26, 0x2E}, 11);
    set({0x34, 0x35}, 23);
    set({0x36}, 19);
    set({0x44, 0x45, 0x4C, 0x4D, 0x54, 0x55, 0x5C, 0x5D, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65,
         0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x7C, 0x7D, 0x84, 0x85, 0x8C, 0x8D,
         0x94, 0x95, 0x9C, 0x9D, 0xA4, 0xA5, 0xAC, 0xAD, 0xB4, 0xB5, 0xBC, 0xBD},
        8);
    set({0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE},
        19);
    set({0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}, 19);
    set({0xE1}, 14);
    set({0xE5}, 15);
    set({0xE3}, 23);
    set({0xE9}, 8);
    set({0xF9}, 10);
    return t;
}

constexpr std::array<uint8_t, 256> make_cycles_index_cb() {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op)
        t[op] = (op >= 0x40 && op < 0x80) ? 20 : 23;
    return t;
}

constexpr std::array<uint8_t, 256> make_flags_szp() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int bits = 0;
        for (int k = 0; k < 8; ++k)
            bits += (v >> k) & 1;
        t[v] = uint8_t((v & (FLAG_S | FLAG_5 | FLAG_3)) | (v == 0 ? FLAG_Z : 0) |
                       ((bits & 1) == 0 ? FLAG_PV : 0));
    }
    return t;
}

constexpr std::array<uint8_t, 256> make_flags_sz() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = uint8_t((v & (FLAG_S | FLAG_5 | FLAG_3)) | (v == 0 ? FLAG_Z : 0));
    return t;
}

constexpr std::array<uint16_t, 2048> make_daa_table() {
    std::array<uint16_t, 2048> t{};
    const auto szp = make_flags_szp();
    for (int idx = 0; idx < 2048; ++idx) {
        const int a = idx & 0xFF;
        const bool c = idx & 0x100, h = idx & 0x200, n = idx & 0x400;
        int corr = 0;
        bool carry = c;
        if (h || (a & 0x0F) > 9)
            corr |= 0x06;
        if (c || a > 0x99) {
            corr |= 0x60;
            carry = true;
        }
        const int res = (n ? a - corr : a + corr) & 0xFF;
        const int f = szp[res] | (n ? FLAG_N : 0) | ((a ^ res) & FLAG_H) | (carry ? FLAG_C : 0);
        t[idx] = uint16_t(res << 8 | f);
    }
    return t;
}

} // namespace z80_tables_detail

// After CB, prefix included.
inline constexpr std::array<uint8_t, 256> cycles_cb = z80_tables_detail::make_cycles_cb();
// After ED, prefix included; the repeating block instructions charge
// themselves (21 per repeated step, 16 for the last) and are 0 here. The
// undefined opcodes are 8 T-state no-ops, as on the chip.
inline constexpr std::array<uint8_t, 256> cycles_ed = z80_tables_detail::make_cycles_ed();
// After DD or FD, prefix included; 0 for opcodes that use neither HL, H nor
// L (the prefix is then a 4 T-state step of its own). IXh, IXl, IYh and IYl
// forms cost the plain instruction's T-states plus 4.
inline constexpr std::array<uint8_t, 256> cycles_index = z80_tables_detail::make_cycles_index();
// Fourth byte of DD CB d op / FD CB d op, prefixes included.
inline constexpr std::array<uint8_t, 256> cycles_index_cb =
    z80_tables_detail::make_cycles_index_cb();

// S, Z, even parity (P/V) and bits 3 and 5 of a result.
inline constexpr std::array<uint8_t, 256> flags_szp = z80_tables_detail::make_flags_szp();
// S, Z and bits 3 and 5 of a result.
inline constexpr std::array<uint8_t, 256> flags_sz = z80_tables_detail::make_flags_sz();
// New AF after DAA, indexed by A + 256*C + 512*H + 1024*N.
inline constexpr std::array<uint16_t, 2048> daa_table = z80_tables_detail::make_daa_table();

} // namespace quibel
