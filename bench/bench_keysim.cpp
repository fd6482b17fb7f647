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
#include "frontend/emulator.h"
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

// The same listing typed through Emulator::run, as a frontend types it;
// with the argument 1, while the debugger watches (10 execution
// breakpoints and 2 write watchpoints, never hit), which types through
// the debugger's checked run.
void BM_TypeListingThroughRun(benchmark::State& state) {
    auto emu = bench::basic11_emulator(state, CLOCK_KHZ);
    if (!emu)
        return;
    const std::string text = listing_100_lines();
    emu->run(3 * SAMPLES_PER_SECOND); // start-up until "Ok" (which clears the RAM)
    if (state.range(0) != 0) {
        Debugger& dbg = emu->debugger();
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
    for (auto _ : state) {
        emu->type_text("NEW\r");
        while (emu->typing())
            emu->run(BUFFER_SAMPLES);
        emu->type_text(text);
        while (emu->typing())
            emu->run(BUFFER_SAMPLES);
    }
}
BENCHMARK(BM_TypeListingThroughRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
