#include "machine/machine.h"

#include "machine/system.h"

namespace quibel {

uint8_t io_in(System&, uint16_t) {
    return 0;
}
void io_out(System&, uint16_t, uint8_t) {}
void rom_trap(System&, CpuRegs&) {}
void load_rom(System&) {}
void clear_ram(System&) {}
void hard_reset(System&) {}
void program_reset(System&) {}
void machine_set_ram_bounds(System&) {}

} // namespace quibel
