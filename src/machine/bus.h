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

inline MemoryMapKey memory_map_key(const System& sys) {
    const Machine& m = sys.machine;
    return {m.rom, m.ram.data(), m.ram_top, m.write_floor, sys.settings.vy5040_enabled};
}

// The CPU core's view of the machine: bus_read and bus_write through the
// memory map, which is made again when the bounds, the ROM or the VY5040
// option have changed since it was made (they do not change while a bus
// is in use).
static_assert(MEMORY_PAGE_BITS == CPU_MEMORY_PAGE_BITS);

struct MachineBus {
    System& sys;
    MachineBus(System& s) : sys(s) {
        if (!(s.machine.map_key == memory_map_key(s))) [[unlikely]]
            machine_map_memory(s);
    }
    [[gnu::always_inline]] uint8_t read(uint16_t addr) {
        return sys.machine.read_pages[addr >> MEMORY_PAGE_BITS][addr & (MEMORY_PAGE_SIZE - 1)];
    }
    [[gnu::always_inline]] void write(uint16_t addr, uint8_t v) {
        sys.machine.write_pages[addr >> MEMORY_PAGE_BITS][addr & (MEMORY_PAGE_SIZE - 1)] = v;
    }
    CpuMemoryPages memory_pages() {
        return {sys.machine.read_pages.data(), sys.machine.write_pages.data()};
    }
    uint8_t in(uint16_t port) { return io_in(sys, port); }
    void out(uint16_t port, uint8_t v) { io_out(sys, port, v); }
    void trap(CpuRegs& r) { rom_trap(sys, r); }
    // Reports of unrecognized instructions are not wanted in normal running.
    void diagnostic(const char*) {}
};

} // namespace quibel
