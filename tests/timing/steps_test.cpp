// cpu_run_steps against what it stands for: cpu_run(r, bus, 1) called again
// and again, each call charged 2 - its result, the PC ring updated after each
// call, and the same stops. Both run from the same state over the same
// memory; registers, memory, charges, step counts and the ring must agree.
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_run.h"

namespace quibel {
namespace {

struct FlatBus {
    std::array<uint8_t, 65536> mem{};
    bool stop_on_out = false;
    bool stopped = false;
    int32_t steps_seen = 0;
    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint16_t port) { return uint8_t(port * 7 + 3); }
    void out(uint16_t port, uint8_t v) {
        mem[0xFF00 | (port & 0xFF)] ^= v; // seen by the program, so order matters
        stopped = stopped || stop_on_out;
    }
    void trap(CpuRegs&) {}
};

// The bus of both sides (one instantiation of the core): the same machine,
// plus the stop request and the step notice, which only cpu_run_steps
// calls.
struct StepsBus : FlatBus {
    std::vector<int32_t> starts;
    bool stop_requested() const { return stopped; }
    void step_started(int32_t charged) { starts.push_back(charged); }
};

constexpr int RING = 64;

struct Ring {
    std::array<uint16_t, RING> pcs{};
    int32_t index = 0;
};

// The reference: one cpu_run(r, bus, 1) per step.
CpuStepRun reference(CpuRegs& r, StepsBus& bus, Ring& ring, int32_t budget, int32_t stop_pc,
                     int32_t max_steps, std::vector<int32_t>& starts) {
    CpuStepRun out;
    while (out.total < budget) {
        starts.push_back(out.total);
        out.last = 2 - cpu_run(r, bus, 1);
        out.total += out.last;
        if (r.pc != ring.pcs[ring.index]) {
            ring.index = (ring.index + 1) % RING;
            ring.pcs[ring.index] = r.pc;
        }
        ++out.steps;
        if (r.pc == stop_pc || out.steps >= max_steps || bus.stopped)
            break;
    }
    return out;
}

void expect_same(const CpuRegs& a, const CpuRegs& b, const char* where) {
    uint8_t ra[CPU_REG_BLOCK_SIZE], rb[CPU_REG_BLOCK_SIZE];
    cpu_store_block(a, ra);
    cpu_store_block(b, rb);
    ASSERT_EQ(0, std::memcmp(ra, rb, sizeof ra))
        << where << ": registers differ, PC " << a.pc << " / " << b.pc;
    ASSERT_EQ(a.memptr, b.memptr) << where;
    ASSERT_EQ(a.q_end, b.q_end) << where;
}

struct Case {
    int32_t budget;
    bool stop_at_pc;
    int32_t max_steps;
    bool stop_on_out;
};

// Runs both sides from `setup` for `runs` runs of each case, presenting an
// interrupt to both now and then (it wakes a HALT, and takes the CPU into
// RST 38h code of the same memory).
void run_side_by_side(const std::array<uint8_t, 65536>& memory, const CpuRegs& setup, int runs,
                      uint32_t seed) {
    const Case cases[] = {
        {1, false, INT32_MAX, false},  {2, false, INT32_MAX, false}, {200, false, INT32_MAX, false},
        {200, true, INT32_MAX, false}, {200, false, 3, false},       {2000, false, INT32_MAX, true},
        {20, true, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "budget " << c.budget << " stop_pc " << c.stop_at_pc << " max_steps "
                     << c.max_steps << " stop_on_out " << c.stop_on_out);
        StepsBus ref_bus;
        StepsBus bus;
        ref_bus.mem = memory;
        bus.mem = memory;
        ref_bus.stop_on_out = bus.stop_on_out = c.stop_on_out;
        CpuRegs ref = setup, r = setup;
        Ring ref_ring, ring;
        std::mt19937 rng(seed);
        for (int k = 0; k < runs; ++k) {
            // Stop on a PC that the next run is likely to reach: one it just
            // passed through.
            const int32_t stop_pc =
                c.stop_at_pc ? ring.pcs[(ring.index + RING - int(rng() % 8)) % RING] : -1;
            ref_bus.stopped = bus.stopped = false;
            std::vector<int32_t> ref_starts;
            const CpuStepRun want =
                reference(ref, ref_bus, ref_ring, c.budget, stop_pc, c.max_steps, ref_starts);

            CpuStepRun run;
            run.budget = c.budget;
            run.stop_pc = stop_pc;
            run.max_steps = c.max_steps;
            run.history = ring.pcs.data();
            run.history_size = RING;
            run.history_index = ring.index;
            bus.starts.clear();
            // Without a stop PC or a step limit, every other run takes the
            // form without those tests (the scheduler's budget runs).
            if (!c.stop_at_pc && c.max_steps == INT32_MAX && k % 2)
                cpu_run_steps<false>(r, bus, run);
            else
                cpu_run_steps(r, bus, run);
            ring.index = run.history_index;

            ASSERT_EQ(run.total, want.total) << "run " << k;
            ASSERT_EQ(run.last, want.last) << "run " << k;
            ASSERT_EQ(run.steps, want.steps) << "run " << k;
            expect_same(ref, r, "after a run");
            ASSERT_EQ(ring.index, ref_ring.index) << "run " << k;
            ASSERT_EQ(ring.pcs, ref_ring.pcs) << "run " << k;
            ASSERT_TRUE(ref_bus.mem == bus.mem) << "run " << k;
            // A halted stretch is one notice for all its steps.
            if (bus.starts.size() == ref_starts.size()) {
                ASSERT_EQ(bus.starts, ref_starts) << "run " << k;
            }
            if (rng() % 16 == 0) {
                cpu_interrupt(ref, ref_bus, 0xFF);
                cpu_interrupt(r, bus, 0xFF);
            }
        }
    }
}

TEST(CpuSteps, RandomMemoryRunsAsOneCallPerStep) {
    // Random bytes reach every opcode, prefix chains, EI and HALT, block
    // repeats and traps; IM 1 so that interrupts land on code.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::array<uint8_t, 65536> memory;
        for (auto& b : memory)
            b = uint8_t(rng());
        CpuRegs r;
        cpu_reset(r);
        r.pc = uint16_t(rng());
        r.sp = uint16_t(rng());
        r.set_bc(uint16_t(rng()));
        r.set_hl(uint16_t(rng()));
        r.state = IM1 | IFF1 | IFF2;
        run_side_by_side(memory, r, 400, seed);
    }
}

TEST(CpuSteps, HaltEiAndBlockRepeatsKeepTheirPerCallCharges) {
    // EI; HALT waiting for the interrupt, whose handler runs a long LDIR
    // (one round per call) and an OUT, then EI; RETI back to a DJNZ loop.
    std::array<uint8_t, 65536> memory{};
    const uint8_t main_code[] = {
        0xED, 0x56, // IM 1
        0xFB,       // EI
        0x76,       // HALT
        0x10, 0xFD, // DJNZ -3 (back to HALT)
        0x18, 0xFA, // JR -6 (back to EI)
    };
    const uint8_t handler[] = {
        0x21, 0x00, 0x80, // LD HL,8000h
        0x11, 0x00, 0x90, // LD DE,9000h
        0x01, 0x40, 0x00, // LD BC,64
        0xED, 0xB0,       // LDIR
        0xD3, 0xAF,       // OUT (AFh),A
        0xFB,             // EI
        0xED, 0x4D,       // RETI
    };
    std::memcpy(memory.data() + 0x0100, main_code, sizeof main_code);
    std::memcpy(memory.data() + 0x0038, handler, sizeof handler);
    for (int i = 0; i < 64; ++i)
        memory[0x8000 + i] = uint8_t(i * 3);
    CpuRegs r;
    cpu_reset(r);
    r.pc = 0x0100;
    r.sp = 0xF000;
    r.b = 3;
    run_side_by_side(memory, r, 3000, 7);
}

} // namespace
} // namespace quibel
