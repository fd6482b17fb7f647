// Whole-machine speed on BASIC 1.1 at 4000 kHz. One iteration is one
// emulated second; the "emulated_s_per_s" counter is the speed-up over real
// time. Each case runs two ways:
//   (no suffix)  as the desktop's sound pump and the headless tool run it,
//                through Emulator::run in buffers of BUFFER_SAMPLES samples
//                with PCM output;
//   per_sample   one scheduler_run of clock/20 cycles per 20 kHz sample, the
//                call pattern of the debugger and of the older sound pump.
// Cases:
//   BM_MachineIdleLoop: BASIC at its prompt (the keyboard-scan idle loop).
//   BM_MachineBusy/print: a BASIC loop printing at a fixed place on the screen.
//   BM_MachineBusy/scroll: a BASIC loop printing line after line, so that
//   every line scrolls the screen.
//   BM_MachineBusy/print_breaks, scroll_breaks: the same with the debugger
//   watching (10 execution breakpoints and 2 write watchpoints, never hit),
//   which takes the debugger's run.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>

#include <benchmark/benchmark.h>

#include "bench_basic.h"
#include "frontend/emulator.h"
#include "frontend/emulator_internal.h"
#include "machine/system.h"

namespace {

using namespace quibel;

constexpr int CLOCK_KHZ = 4000;
constexpr int SAMPLES_PER_SECOND = 20000;

std::unique_ptr<Emulator> basic11(benchmark::State& state) {
    return bench::basic11_emulator(state, CLOCK_KHZ);
}

void run_seconds(Emulator& emu, bool per_sample, int seconds) {
    if (per_sample) {
        System& sys = emulator_system(emu).core;
        for (int i = 0; i < seconds * SAMPLES_PER_SECOND; ++i)
            scheduler_run(sys, CLOCK_KHZ / 20);
        return;
    }
    std::array<uint8_t, BUFFER_SAMPLES> pcm;
    int left = seconds * SAMPLES_PER_SECOND;
    while (left > 0) {
        const int n = std::min(left, BUFFER_SAMPLES);
        emu.run(n, pcm.data());
        left -= n;
    }
    benchmark::DoNotOptimize(pcm);
}

void measure(benchmark::State& state, Emulator& emu, bool per_sample) {
    for (auto _ : state) {
        run_seconds(emu, per_sample, 1);
        benchmark::DoNotOptimize(emulator_system(emu).core.cpu.pc);
    }
    state.counters["emulated_s_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MachineIdleLoop(benchmark::State& state, bool per_sample) {
    auto emu = basic11(state);
    if (!emu)
        return;
    run_seconds(*emu, per_sample, 3); // start-up until the "Ok" prompt
    measure(state, *emu, per_sample);
}
BENCHMARK_CAPTURE(BM_MachineIdleLoop, , false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MachineIdleLoop, per_sample, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

constexpr const char* BUSY_PROGRAMS[] = {
    "10 CURSORX 5:CURSORY 8:PRINT I;\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\":I=I+1:GOTO 10\rRUN\r",
    "10 PRINT I;\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\":I=I+1:GOTO 10\rRUN\r",
};

void BM_MachineBusy(benchmark::State& state, int program, bool per_sample, bool breaks = false) {
    auto emu = basic11(state);
    if (!emu)
        return;

    run_seconds(*emu, per_sample, 3);
    System& sys = emulator_system(*emu).core;
    sim_load_clipboard(sys, BUSY_PROGRAMS[program]);
    sim_start(sys);
    while (sys.keysim.sim_state == SIM_TYPING)
        sim_tick(sys);
    run_seconds(*emu, per_sample, 1); // the program is running
    if (breaks)
        bench::breaks_set(*emu);
    run_seconds(*emu, per_sample, 1);
    if (emu->debugger().stopped()) {
        state.SkipWithError("a break was hit: the breaks are where the program goes");
        return;
    }
    measure(state, *emu, per_sample);
}
BENCHMARK_CAPTURE(BM_MachineBusy, print, 0, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MachineBusy, scroll, 1, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MachineBusy, print_breaks, 0, false, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MachineBusy, scroll_breaks, 1, false, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MachineBusy, print_per_sample, 0, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MachineBusy, scroll_per_sample, 1, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
