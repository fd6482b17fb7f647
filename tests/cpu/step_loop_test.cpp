// cpu_run_steps where it does more than one cpu_run(r, bus, 1) per step: a
// bus that moves the end of the run from inside a step (as the machine's
// busy countdown does on each port access), halted stretches taken at once,
// and steps that start halted away from a 76 byte or with EI_PENDING set (a
// loaded state). Each case runs against one cpu_run(r, bus, 1) per step
// over the same memory.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "cpu/z80_run.h"

namespace quibel {
namespace {

struct Bus {
    std::array<uint8_t, 65536> mem{};
    // When not 0, an OUT moves the end of the run to this many cycles past
    // the start of its step.
    int32_t end_after_out = 0;
    // When not 0, a step that starts halted ends the run this many cycles
    // after its start at the latest.
    int32_t halted_end = 0;
    int32_t step_start = 0;
    int32_t moved_end = -1;
    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint16_t port) { return uint8_t(port * 5 + 1); }
    void out(uint16_t port, uint8_t v) {
        mem[0xFF00 | (port & 0xFF)] ^= v;
        if (end_after_out)
            moved_end = step_start + end_after_out;
    }
    void trap(CpuRegs&) {}
};

// The bus of both sides (one instantiation of the core); the step notice
// and the moves of the end are cpu_run_steps' alone (`run` set).
struct LoopBus : Bus {
    CpuStepRun* run = nullptr;
    const CpuRegs* cpu = nullptr;
    void step_started(int32_t charged) {
        step_start = charged;
        if (halted_end && (cpu->state & HALTED))
            run->budget = std::min(run->budget, halted_end);
    }
    void out(uint16_t port, uint8_t v) {
        Bus::out(port, v);
        if (!run)
            return;
        if (moved_end >= 0)
            run->budget = moved_end;
        moved_end = -1;
    }
};

constexpr int RING = 32;

struct Side {
    CpuRegs r;
    std::array<uint16_t, RING> ring{};
    int32_t index = 0;
    void note_pc() {
        if (r.pc != ring[size_t(index)]) {
            index = (index + 1) % RING;
            ring[size_t(index)] = r.pc;
        }
    }
};

CpuStepRun reference(Side& s, LoopBus& bus, int32_t budget) {
    CpuStepRun out;
    while (out.total < budget) {
        bus.step_start = out.total;
        if (bus.halted_end && (s.r.state & HALTED))
            budget = std::min(budget, bus.halted_end);
        out.last = 2 - cpu_run(s.r, bus, 1);
        out.total += out.last;
        if (bus.moved_end >= 0)
            budget = bus.moved_end;
        bus.moved_end = -1;
        s.note_pc();
        ++out.steps;
    }
    return out;
}

// Runs `runs` runs of `budget` on both sides from `setup`.
void compare(const std::array<uint8_t, 65536>& memory, const CpuRegs& setup, int32_t budget,
             int32_t end_after_out, int runs, int32_t halted_end = 0) {
    LoopBus ref_bus;
    LoopBus bus;
    ref_bus.mem = bus.mem = memory;
    ref_bus.end_after_out = bus.end_after_out = end_after_out;
    ref_bus.halted_end = bus.halted_end = halted_end;
    Side want{setup}, got{setup};
    for (int k = 0; k < runs; ++k) {
        SCOPED_TRACE(testing::Message() << "run " << k);
        const CpuStepRun w = reference(want, ref_bus, budget);
        CpuStepRun run;
        run.budget = budget;
        run.history = got.ring.data();
        run.history_size = RING;
        run.history_index = got.index;
        bus.run = &run;
        bus.cpu = &got.r;
        cpu_run_steps(got.r, bus, run);
        got.index = run.history_index;
        ASSERT_EQ(run.total, w.total);
        ASSERT_EQ(run.last, w.last);
        ASSERT_EQ(run.steps, w.steps);
        uint8_t a[CPU_REG_BLOCK_SIZE], b[CPU_REG_BLOCK_SIZE];
        cpu_store_block(want.r, a);
        cpu_store_block(got.r, b);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "PC " << want.r.pc << " / " << got.r.pc;
        ASSERT_EQ(want.r.memptr, got.r.memptr);
        ASSERT_EQ(want.r.q_end, got.r.q_end);
        ASSERT_EQ(want.index, got.index);
        ASSERT_EQ(want.ring, got.ring);
        ASSERT_TRUE(ref_bus.mem == bus.mem);
        if (k % 8 == 7) { // wakes a HALT
            cpu_interrupt(want.r, ref_bus, 0xFF);
            cpu_interrupt(got.r, bus, 0xFF);
        }
    }
}

std::array<uint8_t, 65536> random_memory(uint32_t seed) {
    std::mt19937 rng(seed);
    std::array<uint8_t, 65536> memory;
    for (auto& b : memory)
        b = uint8_t(rng());
    return memory;
}

TEST(CpuStepLoop, ABusMovingTheEndOfTheRunShortensOrLengthensItExactly) {
    // OUT (n),A loops: every round moves the end, before or past the budget.
    std::array<uint8_t, 65536> memory{};
    const uint8_t code[] = {
        0xD3, 0x10, // OUT (10h),A
        0x3C,       // INC A
        0x10, 0xFB, // DJNZ -5
        0xED, 0xB3, // OTIR (one OUT per round)
        0x18, 0xF7, // JR -9
    };
    std::memcpy(memory.data() + 0x0200, code, sizeof code);
    CpuRegs r;
    cpu_reset(r);
    r.pc = 0x0200;
    r.set_hl(0x4000);
    for (const auto& [budget, end] : {std::pair{200, 30}, {20, 25}, {2, 9}, {500, 1}}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget << " end " << end);
        compare(memory, r, budget, end, 200);
    }
    // The same on random code, which reaches OUT now and then.
    for (uint32_t seed : {5u, 6u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        CpuRegs q;
        cpu_reset(q);
        q.pc = uint16_t(seed * 4099);
        q.state = IM1 | IFF1 | IFF2;
        compare(random_memory(seed), q, 200, 37, 300);
    }
}

TEST(CpuStepLoop, TheStepNoticeMayEndAHaltedStretchEarly) {
    // EI; HALT; JR back: a run that reaches the HALT ends at the bound its
    // first halted step sets, as the busy countdown of the keyboard
    // simulation's runs does.
    std::array<uint8_t, 65536> memory{};
    const uint8_t code[] = {0xFB, 0x76, 0x18, 0xFC}; // EI; HALT; JR -4
    std::memcpy(memory.data() + 0x0300, code, sizeof code);
    memory[0x0038] = 0xFB; // EI
    memory[0x0039] = 0xC9; // RET
    CpuRegs r;
    cpu_reset(r);
    r.pc = 0x0300;
    r.state = IM1;
    for (const auto& [budget, end] : {std::pair{200, 37}, {50, 1}, {100, 99}}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget << " end " << end);
        compare(memory, r, budget, 0, 40, end);
    }
}

TEST(CpuStepLoop, StepsStartingHaltedOffAHaltOrWithEiPendingRunAsCalls) {
    const auto memory = random_memory(11);
    for (uint8_t state : {uint8_t(HALTED | IM1 | IFF1 | IFF2), uint8_t(EI_PENDING | IM1 | IFF2)}) {
        for (uint16_t pc : {0x1234, 0x8765, 0xC001}) {
            SCOPED_TRACE(testing::Message() << "state " << int(state) << " pc " << pc);
            if (memory[pc] == 0x76)
                continue;
            CpuRegs r;
            cpu_reset(r);
            r.pc = pc;
            r.sp = 0x9000;
            r.state = state;
            r.ei_saved_budget = -7; // what a loaded state leaves there
            compare(memory, r, 50, 0, 20);
        }
    }
}

} // namespace
} // namespace quibel
