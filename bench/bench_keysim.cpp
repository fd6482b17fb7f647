// Keyboard simulation speed: host time to type a 100-line BASIC listing
// into BASIC 1.1 at 4000 kHz, calling sim_tick as the host timer would
// until the text is typed. The argument is chars_per_tick: 256 ("after
// every new line") or 1 ("after every keystroke"). The "ticks" counter is
// the number of timer ticks the listing takes.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_basic.h"
#include "machine/system.h"

namespace {

using namespace quibel;

constexpr int CLOCK_KHZ = 4000;
constexpr int SAMPLES_PER_SECOND = 20000;

std::string listing_100_lines() {
    std::string text;
    for (int n = 1; n <= 100; ++n)
        text += std::to_string(n * 10) + " A=A+" + std::to_string(n) + ":PRINT \"LINE\";" +
                std::to_string(n) + ";A*2\r\n";
    return text;
}

void BM_TypeListing(benchmark::State& state) {
    auto sys = bench::basic11_system(state, CLOCK_KHZ);
    if (!sys)
        return;
    const std::string text = listing_100_lines();
    uint64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hard_reset(*sys);
        for (int i = 0; i < 3 * SAMPLES_PER_SECOND; ++i) // start-up until "Ok"
            scheduler_run(*sys, CLOCK_KHZ / 20);
        sim_load_clipboard(*sys, text);
        sys->keysim.chars_per_tick = int32_t(state.range(0));
        sim_start(*sys);
        state.ResumeTiming();
        while (sys->keysim.sim_state == SIM_TYPING) {
            sim_tick(*sys);
            ++ticks;
        }
    }
    state.counters["ticks"] = benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
}
// Several listings per figure: one takes about half a second.
BENCHMARK(BM_TypeListing)
    ->Arg(SIM_CHARS_PER_LINE)
    ->Arg(SIM_CHARS_PER_KEYSTROKE)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
