// Memory hot path: bus_read and bus_write, and MachineBus, the bus the CPU
// core runs on. Included at the end of machine/system.h; include that.
#pragma once

#include "core/internal.h"

#include "machine/system.h"

namespace quibel {

[[gnu::always_inline]] inline uint8_t bus_read(System& sys, uint16_t addr) {
    Machine& m = sys.machine;
    if (addr < RAM_START)
        return m.rom[addr];
    if (sys.settings.vy5040_enabled) {
        if (addr >= VXDOS_START && addr <= VXDOS_END)
            return sys.firmware.vxdos[addr - VXDOS_START];
        return m.ram[addr - RAM_START];
    }
    if (addr > m.ram_top)
        return 0;
    return m.ram[addr - RAM_START];
}

[[gnu::always_inline]] inline void bus_write(System& sys, uint16_t addr, uint8_t value) {
    Machine& m = sys.machine;
    if (addr < m.write_floor)
        return;
    if (sys.settings.vy5040_enabled) {
        if (addr >= VXDOS_START && addr <= VXDOS_END)
            return;
    } else if (addr > m.ram_top) {
        return;
    }
    if (addr < RAM_START)
        m.rom[addr] = value;
    else
        m.ram[addr - RAM_START] = value;
}

// The CPU core's view of the machine.
struct MachineBus {
    System& sys;
    [[gnu::always_inline]] uint8_t read(uint16_t addr) { return bus_read(sys, addr); }
    [[gnu::always_inline]] void write(uint16_t addr, uint8_t v) { bus_write(sys, addr, v); }
    uint8_t in(uint16_t port) { return io_in(sys, port); }
    void out(uint16_t port, uint8_t v) { io_out(sys, port, v); }
    void trap(CpuRegs& r) { rom_trap(sys, r); }
    // Reports of unrecognized instructions are not wanted in normal running.
    void diagnostic(const char*) {}
};

} // namespace quibel
