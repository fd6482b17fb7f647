// The Z80 running arbitrary memory through the whole machine: every port,
// the EF9345, the printer, the SD card, the tape traps, interrupts; and the
// disassembler over the same bytes.
//   byte 0: bits 0-1 RAM expansion (3 = none), bit 2 VY5040 fitted, bit 3
//           BASIC 1.0 instead of 1.1, bit 4 tape mounted, bit 5 tape
//           writable, bit 6 actual speed, bit 7 an NMI half-way
//   byte 1: bits 0-2 running time in 12000-cycle slices (1-8; the 50 Hz
//           interrupt comes after 80000), bits 3-4 clock choice, bit 5 a
//           card mounted
//   rest:   the ROM image (repeated to fill 16 KB, then patched by the
//           reset), RAM from 0x4000, the tape image and the VxDOS image.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu/disasm.h"
#include "frontend/sd_file.h"
#include "frontend/tape_file.h"
#include "fuzz_support.h"

using namespace quibel;

namespace {

void fill_cyclic(uint8_t* out, size_t n, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < n; ++i)
        out[i] = size ? data[i % size] : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    fuzz::Input in{data, size};
    const uint8_t config = in.byte();
    const uint8_t run = in.byte();
    const uint8_t* mem = in.rest();
    const size_t mem_size = in.left();

    FrontendSystem& files = fuzz::fresh_system();
    System* sys = &files.core;
    MachineOptions& s = sys->options;
    s.ram_expansion = RamExpansion((config & 3) == 3 ? 0 : config & 3);
    s.vy5040_enabled = (config >> 2) & 1;
    s.basic_rom = BasicRom((config & 8) ? 0 : 1);
    static constexpr int32_t CLOCKS[4] = {4000, 400, 13333, 40000};
    s.clock_khz = CLOCKS[(run >> 3) & 3];
    set_line_period(*sys);
    machine_set_ram_bounds(*sys);

    Firmware& fw = sys->firmware;
    fill_cyclic(fw.basic10.data(), fw.basic10.size(), mem, mem_size);
    fw.basic11 = fw.basic10;
    fill_cyclic(fw.vxdos.data(), fw.vxdos.size(), mem, mem_size);
    fuzz::fill_pattern(fw.charset.data(), fw.charset.size(), 3);
    if (config & 0x10)
        fuzz::write_scratch("cpu.k7", mem, std::min<size_t>(mem_size, 4096));
    if (run & 0x20) {
        std::vector<uint8_t> card(4096);
        fuzz::fill_pattern(card.data(), card.size(), run);
        fuzz::write_scratch("cpu.sd", card.data(), card.size());
    }

    // The debugger's view of the same bytes: every instruction 1-4 bytes,
    // its text within the documented size.
    for (size_t i = 0; i < mem_size && i < 256; ++i) {
        uint8_t code[4] = {};
        for (size_t k = 0; k < 4 && i + k < mem_size; ++k)
            code[k] = mem[i + k];
        char text[DISASM_TEXT_SIZE];
        const int length = disassemble(text, code);
        if (length < 1 || length > 4 || std::strlen(text) >= sizeof text)
            std::abort();
    }

    hard_reset(*sys);
    if (config & 0x10) {
        tape_mount(files, fuzz::scratch_path("cpu.k7"));
        sys->tape.write_protected = !(config & 0x20);
        sys->tape.actual_speed = config & 0x40;
    }
    if (run & 0x20)
        sd_mount(files, fuzz::scratch_path("cpu.sd"));
    std::array<uint8_t, RAM_SIZE> ram;
    fill_cyclic(ram.data(), ram.size(), mem, mem_size);
    machine_ram_load(sys->machine, ram);

    const int slices = 1 + (run & 7);
    for (int slice = 0; slice < slices; ++slice) {
        for (int i = 0; i < 60; ++i) {
            // The sound pump's rule: no CPU while the tape holds the machine.
            if (sys->tape.stall_cycles > 0) {
                sys->tape.stall_cycles -= 200;
                continue;
            }
            scheduler_run(*sys, 200);
        }
        if ((config & 0x80) && slice == slices / 2)
            scheduler_interrupt(*sys, CPU_NMI);
    }
    redraw_screen(*sys);
    // Nothing is written back from here.
    sys->tape.modified = false;
    sys->sd.modified = false;
    return 0;
}
