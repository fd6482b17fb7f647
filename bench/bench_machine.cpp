// Whole-machine speed: BASIC 1.1 sitting at its prompt (the keyboard-scan
// idle loop) at 4000 kHz, driven as the sound output drives it: one
// scheduler_run of clock/20 cycles per 20 kHz sample. One iteration is one
// emulated second; the "emulated_s_per_s" counter is the speed-up over real
// time.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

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
    state.counters["emulated_s_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineIdleLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
