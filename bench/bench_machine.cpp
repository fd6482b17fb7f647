// Whole-machine speed on BASIC 1.1 at 4000 kHz, driven as the sound output
// drives it: one scheduler_run of clock/20 cycles per 20 kHz sample. One
// iteration is one emulated second; the "emulated_s_per_s" counter is the
// speed-up over real time.
//   BM_MachineIdleLoop: BASIC at its prompt (the keyboard-scan idle loop).
//   BM_MachineBusy/print: a BASIC loop printing at a fixed place on the screen.
//   BM_MachineBusy/scroll: a BASIC loop printing line after line, so that
//   every line scrolls the screen.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_basic.h"
#include "machine/system.h"

namespace {

using namespace quibel;

constexpr int CLOCK_KHZ = 4000;
constexpr int SAMPLES_PER_SECOND = 20000;

void run_seconds(System& sys, int seconds) {
    for (int i = 0; i < seconds * SAMPLES_PER_SECOND; ++i)
        scheduler_run(sys, CLOCK_KHZ / 20);
}

void report(benchmark::State& state) {
    state.counters["emulated_s_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MachineIdleLoop(benchmark::State& state) {
    auto sys = bench::basic11_system(state, CLOCK_KHZ);
    if (!sys)
        return;
    hard_reset(*sys);
    run_seconds(*sys, 3); // start-up until the "Ok" prompt
    for (auto _ : state) {
        run_seconds(*sys, 1);
        benchmark::DoNotOptimize(sys->cpu.pc);
    }
    report(state);
}
BENCHMARK(BM_MachineIdleLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr const char* BUSY_PROGRAMS[] = {
    "10 CURSORX 5:CURSORY 8:PRINT I;\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\":I=I+1:GOTO 10\rRUN\r",
    "10 PRINT I;\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\":I=I+1:GOTO 10\rRUN\r",
};

void BM_MachineBusy(benchmark::State& state, int program) {
    auto sys = bench::basic11_system(state, CLOCK_KHZ);
    if (!sys)
        return;
    hard_reset(*sys);
    run_seconds(*sys, 3);
    sim_load_clipboard(*sys, BUSY_PROGRAMS[program]);
    sim_start(*sys);
    while (sys->keysim.sim_state == SIM_TYPING)
        sim_tick(*sys);
    run_seconds(*sys, 1); // the program is running
    for (auto _ : state) {
        run_seconds(*sys, 1);
        benchmark::DoNotOptimize(sys->cpu.pc);
    }
    report(state);
}
BENCHMARK_CAPTURE(BM_MachineBusy, print, 0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MachineBusy, scroll, 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
