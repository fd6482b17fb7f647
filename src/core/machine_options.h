// The machine as it is built: its ROM, RAM, clock and controller (the
// settings and snapshot files keep them). ROM, RAM and VY5040 changes take
// effect at the next hard reset. A public header of the core: a plain
// record, which the frontend's firmware search reads as well.
#pragma once

#include <cstdint>

namespace quibel {

// The BASIC ROM in force: BASIC 1.0, BASIC 1.1, or the user's ROM image
// (custom_rom). The files keep it as 0, 1, 2.
enum class BasicRom : int32_t { basic_10, basic_11, user };

// The RAM beside the base machine's 16K: none, 16K or 32K more (RAM top
// 0x7FFF, 0xBFFF, 0xFFFF). The files keep it as 0, 1, 2.
enum class RamExpansion : int32_t { none, plus_16k, plus_32k };

struct MachineOptions {
    BasicRom basic_rom = BasicRom::basic_11;
    RamExpansion ram_expansion = RamExpansion::none;
    int32_t clock_khz = 4000;   // 400..40000
    int32_t vy5040_enabled = 0; // VY5040 SD card controller present
};

} // namespace quibel
