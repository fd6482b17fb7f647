// What a snapshot file (.mrx) carries of the machine itself: the ROM
// choice, the clock and the RAM top, the RAM, the video memory, the Z80's
// stored register block, the EF9345's registers and status, the palette.
// A public header of the core: the frontend lays these out in its file,
// beside what it keeps itself (language, zoom, the tape and its paths).
//
// Restoring goes in three steps: machine_snapshot_configure, the hard reset
// (the frontend's, which reads its files around the machine's own), then
// machine_snapshot_put.
#pragma once

#include <array>
#include <cstdint>

#include "core/machine_options.h"

namespace quibel {

struct System;

inline constexpr int SNAPSHOT_RAM_SIZE = 0xC000;  // 0x4000-0xFFFF, whatever the RAM size
inline constexpr int SNAPSHOT_VRAM_SIZE = 0x4000; // the EF9345's video memory
inline constexpr int SNAPSHOT_CPU_SIZE = 27; // AF BC DE HL IX IY PC SP AF' BC' DE' HL', state, I, R
inline constexpr int SNAPSHOT_EF9345_SIZE = 13; // R0-R7, TGS, MAT, PAT, DOR, ROR

struct MachineSnapshot {
    BasicRom basic_rom = BasicRom::basic_11;
    int32_t clock_khz = 4000; // 400..40000
    int32_t ram_top = 0x7FFF; // 0x7FFF, 0xBFFF or 0xFFFF
    std::array<uint8_t, SNAPSHOT_RAM_SIZE> ram{};
    std::array<uint8_t, SNAPSHOT_VRAM_SIZE> vram{};
    // Words little-endian: byte 0 is F, byte 1 A.
    std::array<uint8_t, SNAPSHOT_CPU_SIZE> cpu{};
    std::array<uint8_t, SNAPSHOT_EF9345_SIZE> ef9345{};
    uint8_t ef9345_status = 0;
    std::array<uint32_t, 16> palette{}; // 0x00RRGGBB
};

void machine_snapshot_get(const System& sys, MachineSnapshot& out);
// Before the hard reset: the ROM choice and the clock, the RAM expansion
// of the RAM top (a top out of range counts as 16 KB), the RAM bounds and
// the display-line period at once.
void machine_snapshot_configure(System& sys, const MachineSnapshot& snapshot);
// After it: the contents. The EF9345's derived state follows its
// registers, the picture is drawn afresh, and the EF9345's address latch
// is left on the status register, where the ROM polls between commands
// (the file keeps no port latches).
void machine_snapshot_put(System& sys, const MachineSnapshot& snapshot);

} // namespace quibel
