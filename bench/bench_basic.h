// Shared set-up of the benchmarks that run BASIC 1.1.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "frontend/emulator.h"
#include "frontend/firmware_files.h"
#include "machine/system.h"

namespace quibel::bench {

// A machine with BASIC 1.1 from QUIBEL_FIRMWARE_DIR at `clock_khz`, ready
// for hard_reset; null (and the benchmark marked skipped) without the ROM.
inline std::unique_ptr<System> basic11_system(benchmark::State& state, int clock_khz = 4000) {
    const char* dir = std::getenv("QUIBEL_FIRMWARE_DIR");
    if (dir == nullptr || *dir == '\0') {
        state.SkipWithError("QUIBEL_FIRMWARE_DIR is unset: no BASIC ROM to run");
        return nullptr;
    }
    auto sys = std::make_unique<System>();
    std::vector<std::filesystem::path> folders = {dir};
    firmware_load(*sys, folders);
    if (!sys->firmware.has_basic11) {
        state.SkipWithError("basic11.rom not found in QUIBEL_FIRMWARE_DIR");
        return nullptr;
    }
    sys->options.clock_khz = clock_khz;
    set_line_period(*sys);
    machine_set_ram_bounds(*sys);
    return sys;
}

// The facade running BASIC 1.1 from QUIBEL_FIRMWARE_DIR at `clock_khz`,
// hard reset; null (and the benchmark marked skipped) without the ROM.
inline std::unique_ptr<Emulator> basic11_emulator(benchmark::State& state, int clock_khz = 4000) {
    const char* dir = std::getenv("QUIBEL_FIRMWARE_DIR");
    if (dir == nullptr || *dir == '\0') {
        state.SkipWithError("QUIBEL_FIRMWARE_DIR is unset: no BASIC ROM to run");
        return nullptr;
    }
    auto emu = std::make_unique<Emulator>();
    MachineConfig config = emu->config();
    config.basic_rom = BasicRom::basic_11;
    config.clock_khz = clock_khz;
    emu->configure(config);
    const std::filesystem::path folder = dir;
    emu->firmware_load(std::span<const std::filesystem::path>(&folder, 1));
    for (const MissingFirmware& m : emu->firmware_missing())
        if (m.file == "basic11.rom") {
            state.SkipWithError("basic11.rom not found in QUIBEL_FIRMWARE_DIR");
            return nullptr;
        }
    emu->hard_reset();
    return emu;
}

// Ten execution breakpoints and two write watchpoints in RAM that the
// BASIC benchmarks never run nor write: the debugger's cost alone.
inline void breaks_set(Emulator& emu) {
    Debugger& dbg = emu.debugger();
    for (uint16_t i = 0; i < 10; ++i) {
        BreakSpec spec;
        spec.first = uint16_t(0x6000 + 16 * i);
        dbg.break_add(spec);
    }
    for (uint16_t at : {0x6800, 0x6900}) {
        BreakSpec spec;
        spec.kind = BreakKind::mem_write;
        spec.first = at;
        spec.last = uint16_t(at + 1);
        dbg.break_add(spec);
    }
}

} // namespace quibel::bench
