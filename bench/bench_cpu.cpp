// Z80 core speed: a fixed slice of ZEXDOC (QUIBEL_TESTDATA_DIR/z80/zexdoc.com)
// under a minimal CP/M shim, run through cpu_run with a budget of 1 per call,
// and through cpu_run_steps as the scheduler runs it. With libz80ex
// installed, the same slice also runs on it in the same binary for
// comparison. Reports emulated T-states per second.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "cpu/z80_run.h"

#ifdef QUIBEL_HAVE_Z80EX
#include <z80ex/z80ex.h>
#endif

namespace {

using namespace quibel;

constexpr uint16_t BDOS = 0xFE00;
constexpr int64_t SLICE_TSTATES = 100'000'000;

// The program at 0x0100, CALL 5 reaching ED FE / RET at BDOS (output is
// dropped), HALT at 0.
bool load_zexdoc(std::array<uint8_t, 65536>& mem) {
    const char* dir = std::getenv("QUIBEL_TESTDATA_DIR");
    if (!dir)
        return false;
    std::ifstream f(std::filesystem::path(dir) / "z80" / "zexdoc.com", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), {});
    if (image.empty() || image.size() > BDOS - 0x100)
        return false;
    mem.fill(0);
    std::copy(image.begin(), image.end(), mem.begin() + 0x100);
    mem[0x0000] = 0x76;
    mem[0x0005] = 0xC3;
    mem[0x0006] = uint8_t(BDOS);
    mem[0x0007] = uint8_t(BDOS >> 8);
    mem[BDOS] = 0xED;
    mem[BDOS + 1] = 0xFE;
    mem[BDOS + 2] = 0xC9;
    return true;
}

// Loads ZEXDOC and resets the CPU to run it from 0x0100; marks the benchmark
// skipped when the program cannot be read.
bool zexdoc_start(benchmark::State& state, std::array<uint8_t, 65536>& mem, CpuRegs& r) {
    if (!load_zexdoc(mem)) {
        state.SkipWithError("QUIBEL_TESTDATA_DIR/z80/zexdoc.com not readable");
        return false;
    }
    cpu_reset(r);
    r.pc = 0x0100;
    r.sp = BDOS;
    return true;
}

struct FlatBus {
    std::array<uint8_t, 65536> mem{};
    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint16_t) { return 0xFF; }
    void out(uint16_t, uint8_t) {}
    void trap(CpuRegs&) {}
};

void BM_QuibelZexdoc(benchmark::State& state) {
    static FlatBus bus;
    int64_t tstates = 0, instructions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CpuRegs r;
        if (!zexdoc_start(state, bus.mem, r))
            return;
        state.ResumeTiming();
        int64_t t = 0, n = 0;
        while (t < SLICE_TSTATES) {
            t += 1 - cpu_run(r, bus, 1);
            ++n;
        }
        tstates += t;
        instructions += n;
        benchmark::DoNotOptimize(r.pc);
    }
    state.counters["Tstates/s"] = benchmark::Counter(double(tstates), benchmark::Counter::kIsRate);
    state.counters["calls/s"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuibelZexdoc)->Unit(benchmark::kMillisecond);

// The same slice as the machine runs it since the scheduler runs steps back
// to back: cpu_run_steps over 200-cycle budgets (one 20 kHz sample at
// 4000 kHz), each step charged one more than its T-states, with the
// program-counter ring. Tstates/s counts the Z80's own T-states.
void BM_QuibelZexdocSteps(benchmark::State& state) {
    static FlatBus bus;
    static std::array<uint16_t, 10000> history;
    int64_t tstates = 0, instructions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CpuRegs r;
        if (!zexdoc_start(state, bus.mem, r))
            return;
        CpuStepRun run;
        run.history = history.data();
        run.history_size = int32_t(history.size());
        state.ResumeTiming();
        int64_t t = 0, n = 0;
        while (t < SLICE_TSTATES) {
            run.budget = 200;
            cpu_run_steps<false>(r, bus, run);
            t += run.total - run.steps;
            n += run.steps;
        }
        tstates += t;
        instructions += n;
        benchmark::DoNotOptimize(r.pc);
    }
    state.counters["Tstates/s"] = benchmark::Counter(double(tstates), benchmark::Counter::kIsRate);
    state.counters["calls/s"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuibelZexdocSteps)->Unit(benchmark::kMillisecond);

#ifdef QUIBEL_HAVE_Z80EX
std::array<uint8_t, 65536> z80ex_mem;

Z80EX_BYTE z80ex_read(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void*) {
    return z80ex_mem[addr];
}
void z80ex_write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE v, void*) {
    z80ex_mem[addr] = v;
}
Z80EX_BYTE z80ex_in(Z80EX_CONTEXT*, Z80EX_WORD, void*) {
    return 0xFF;
}
void z80ex_out(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE z80ex_intread(Z80EX_CONTEXT*, void*) {
    return 0xFF;
}

void BM_Z80exZexdoc(benchmark::State& state) {
    Z80EX_CONTEXT* cpu = z80ex_create(z80ex_read, nullptr, z80ex_write, nullptr, z80ex_in, nullptr,
                                      z80ex_out, nullptr, z80ex_intread, nullptr);
    int64_t tstates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!load_zexdoc(z80ex_mem)) {
            state.SkipWithError("QUIBEL_TESTDATA_DIR/z80/zexdoc.com not readable");
            break;
        }
        z80ex_reset(cpu);
        z80ex_set_reg(cpu, regPC, 0x0100);
        z80ex_set_reg(cpu, regSP, BDOS);
        state.ResumeTiming();
        int64_t t = 0;
        while (t < SLICE_TSTATES)
            t += z80ex_step(cpu);
        tstates += t;
    }
    z80ex_destroy(cpu);
    state.counters["Tstates/s"] = benchmark::Counter(double(tstates), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80exZexdoc)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
