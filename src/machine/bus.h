// Memory hot path: bus_read and bus_write, and MachineBus, the bus the CPU
// core runs on. Included at the end of machine/system.h; include that.
#pragma once

#include "core/internal.h"

#include "machine/system.h"

namespace quibel {

// One load: the memory image holds what every address reads.
[[gnu::always_inline]] inline uint8_t bus_read(const System& sys, uint16_t addr) {
    return sys.machine.memory[addr];
}

// The ROM area takes a write only below the write floor (the debugger's),
// into the image in force and its copy in the memory image; the RAM pages
// take every write; the VxDOS window and the addresses above the RAM top
// none.
[[gnu::always_inline]] inline void bus_write(System& sys, uint16_t addr, uint8_t value) {
    Machine& m = sys.machine;
    if (addr < m.write_floor)
        return;
    if (addr < RAM_START) {
        m.rom[addr] = value;
        m.memory[addr] = value;
    } else if ((m.ram_pages >> (addr >> MEMORY_PAGE_BITS)) & 1) {
        m.memory[addr] = value;
    }
}

// The CPU core's view of the machine: reads from the memory image, writes
// into its RAM pages (the CPU never writes the ROM area: only the
// debugger's bus_write below the write floor does).
static_assert(MEMORY_PAGE_BITS == CPU_MEMORY_PAGE_BITS);

struct MachineBus {
    System& sys;
    [[gnu::always_inline]] uint8_t read(uint16_t addr) { return sys.machine.memory[addr]; }
    [[gnu::always_inline]] void write(uint16_t addr, uint8_t v) {
        if ((sys.machine.ram_pages >> (addr >> MEMORY_PAGE_BITS)) & 1)
            sys.machine.memory[addr] = v;
    }
    CpuMemoryMap memory_map() { return {sys.machine.memory.data(), sys.machine.ram_pages}; }
    uint8_t in(uint16_t port) { return io_in(sys, port); }
    void out(uint16_t port, uint8_t v) { io_out(sys, port, v); }
    void trap(CpuRegs& r) { rom_trap(sys, r); }
};

} // namespace quibel
