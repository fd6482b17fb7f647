// A user ROM file "quibel.rom" of any content and length: 16384 bytes of
// ROM, then up to five big-endian trap and patch addresses.
//   byte 0 even: the file is 16384 bytes of a fixed pattern followed by
//                the rest of the input (the trap words and beyond);
//   byte 0 odd:  the rest of the input is the whole file.
// The chosen ROM is then patched, its traps entered, and run briefly.
#include <vector>

#include "fuzz_support.h"

using namespace quibel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    std::vector<uint8_t> file;
    if (size > 0 && (data[0] & 1)) {
        file.assign(data + 1, data + size);
    } else {
        file.resize(ROM_SIZE);
        fuzz::fill_pattern(file.data(), file.size(), 1);
        if (size > 1)
            file.insert(file.end(), data + 1, data + size);
    }
    fuzz::write_scratch("quibel.rom", file.data(), file.size());

    System* sys = &fuzz::fresh_system().core;
    sys->options.basic_rom = BasicRom::user;
    hard_reset(*sys); // load_rom reads "quibel.rom" from the current folder
    load_rom(*sys);   // and again over the patched image, as a second reset does

    const Machine& m = sys->machine;
    for (int32_t trap : {m.trap_read_byte, m.trap_write_byte, m.trap_find_leader}) {
        if (trap == 0)
            continue;
        sys->cpu.pc = uint16_t(trap + 2);
        rom_trap(*sys, sys->cpu);
    }
    for (int i = 0; i < 10; ++i)
        scheduler_run(*sys, 200);
    fuzz::remove_scratch("quibel.rom");
    return 0;
}
