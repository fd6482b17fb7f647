// The machine as it is built: its ROM, RAM, clock and controller (the
// settings and snapshot files keep them). ROM, RAM and VY5040 changes take
// effect at the next hard reset. A public header of the core: a plain
// record, which the frontend's firmware search reads as well.
#pragma once

#include <cstdint>

namespace quibel {

struct MachineOptions {
    int32_t basic_rom = 1;      // BASIC_ROM_10, BASIC_ROM_11 or BASIC_ROM_USER
    int32_t ram_expansion = 0;  // 0 16K, 1 16K + 16K, 2 16K + 32K
    int32_t clock_khz = 4000;   // 400..40000
    int32_t vy5040_enabled = 0; // VY5040 SD card controller present
};
inline constexpr int32_t BASIC_ROM_10 = 0;
inline constexpr int32_t BASIC_ROM_11 = 1;
inline constexpr int32_t BASIC_ROM_USER = 2; // the user ROM, custom_rom

} // namespace quibel
