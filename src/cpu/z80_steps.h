// Steps: the machine scheduler's way of running the Z80.
//
// The scheduler charges each call of `cpu_run(r, bus, 1)` what that call
// consumed plus one: 2 - its result, for an ordinary instruction its
// T-states plus one; an EI and the instruction after it form one call, a
// HALT call is charged 2, a block repeat runs one round per call.
// `cpu_run_steps` runs such calls ("steps") back to back without the cost of
// a call per instruction, and leaves the same registers, memory, charges and
// program-counter history as the calls would.
//
// It runs steps while the cycles charged stay below `budget` (which the bus
// may lower during the run), and stops early after a step that ends on
// `stop_pc`, after `max_steps` steps, or after a step after which the bus
// asks to stop (an optional `bool stop_requested()` member). With an
// optional `void step_started(int32_t charged)` member the bus learns,
// before each step, the cycles charged by the steps before it in this run.
//
// The instruction loop below is the one of `cpu_run` (z80_exec.h) run with
// a budget of 1: a change there must be made here too.
// tests/timing/steps_test.cpp runs both side by side.
#pragma once

#include "core/internal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/z80_exec.h"

// Every opcode byte, for the step loop's table of labels.
// clang-format off
#define QUIBEL_Z80_OPCODES(X) \
    X(00) X(01) X(02) X(03) X(04) X(05) X(06) X(07) X(08) X(09) X(0A) X(0B) X(0C) X(0D) X(0E) X(0F) \
    X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(1A) X(1B) X(1C) X(1D) X(1E) X(1F) \
    X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(2A) X(2B) X(2C) X(2D) X(2E) X(2F) \
    X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(3A) X(3B) X(3C) X(3D) X(3E) X(3F) \
    X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(4A) X(4B) X(4C) X(4D) X(4E) X(4F) \
    X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(5A) X(5B) X(5C) X(5D) X(5E) X(5F) \
    X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(6A) X(6B) X(6C) X(6D) X(6E) X(6F) \
    X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) X(78) X(79) X(7A) X(7B) X(7C) X(7D) X(7E) X(7F) \
    X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(8A) X(8B) X(8C) X(8D) X(8E) X(8F) \
    X(90) X(91) X(92) X(93) X(94) X(95) X(96) X(97) X(98) X(99) X(9A) X(9B) X(9C) X(9D) X(9E) X(9F) \
    X(A0) X(A1) X(A2) X(A3) X(A4) X(A5) X(A6) X(A7) X(A8) X(A9) X(AA) X(AB) X(AC) X(AD) X(AE) X(AF) \
    X(B0) X(B1) X(B2) X(B3) X(B4) X(B5) X(B6) X(B7) X(B8) X(B9) X(BA) X(BB) X(BC) X(BD) X(BE) X(BF) \
    X(C0) X(C1) X(C2) X(C3) X(C4) X(C5) X(C6) X(C7) X(C8) X(C9) X(CA) X(CB) X(CC) X(CD) X(CE) X(CF) \
    X(D0) X(D1) X(D2) X(D3) X(D4) X(D5) X(D6) X(D7) X(D8) X(D9) X(DA) X(DB) X(DC) X(DD) X(DE) X(DF) \
    X(E0) X(E1) X(E2) X(E3) X(E4) X(E5) X(E6) X(E7) X(E8) X(E9) X(EA) X(EB) X(EC) X(ED) X(EE) X(EF) \
    X(F0) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(FA) X(FB) X(FC) X(FD) X(FE) X(FF)
// clang-format on

namespace quibel {

// The largest budget of a run (a larger one is lowered to it).
inline constexpr int32_t CPU_STEP_BUDGET_MAX = 1 << 28;

struct CpuStepRun {
    int32_t budget = 0;            // run steps while the charged total is below this
    int32_t stop_pc = -1;          // also stop after a step ending at this PC (-1: none)
    int32_t max_steps = INT32_MAX; // and after this many steps
    // Ring of program-counter values: after each step whose PC differs from
    // the newest entry, the index advances (wrapping) and the PC is stored.
    uint16_t* history = nullptr;
    int32_t history_size = 0;
    int32_t history_index = 0;
    int32_t total = 0; // out: cycles charged by the steps run
    int32_t last = 0;  // out: cycles charged by the last step
    int32_t steps = 0; // out: steps run
};

namespace z80 {

// The end of a step after whose instruction EI_PENDING is set (or whose
// budget is not spent): the rest of a cpu_run call from the budget left,
// which runs the instruction after EI. Returns the budget left.
template <class Bus> [[gnu::noinline]] int32_t step_after_ei(CpuRegs& r, Bus& bus) {
    return cpu_run(r, bus, r.budget);
}

// One call of cpu_run(r, bus, 1), for the steps the fast loop leaves out:
// one that starts halted away from a 76 byte, or with EI_PENDING already
// set (a loaded state). Returns its charge.
template <class Bus> [[gnu::noinline]] int32_t step_as_call(CpuRegs& r, Bus& bus) {
    r.budget = 1;
    const uint8_t op = bus.read(r.pc++);
    refresh(r);
    r.budget -= cycles_main[op];
    exec<MODE_HL>(r, bus, op);
    if (r.budget > 0 || (r.state & EI_PENDING))
        r.budget = step_after_ei(r, bus);
    return 2 - r.budget;
}

// The fast loop's step was an EI that set EI_PENDING: it saved the
// countdown and set the budget to 1. Saves what a budget of 1 would have
// left instead (`before` is the countdown before the step, which charged
// the EI one more than its T-states), runs the rest of the step as
// cpu_run does, and returns the step's charge.
template <class Bus>
[[gnu::noinline]] int32_t step_after_fast_ei(CpuRegs& r, Bus& bus, int32_t before) {
    r.ei_saved_budget = r.ei_saved_budget - before + 2;
    r.budget = 1;
    return 2 - step_after_ei(r, bus);
}

// The bus's step notice, when it has one; it may move the end of the run
// too (the step runs all the same). Not a lambda: a closure holding the
// loop's LoopRegs by address would keep them out of host registers.
template <class Bus>
QUIBEL_Z80_INLINE void step_notice(Bus& bus, CpuStepRun& run, LoopRegs& h, int32_t& limit,
                                   int32_t& before) {
    if constexpr (requires { bus.step_started(before); }) {
        bus.step_started(limit - before);
        if (run.budget != limit) [[unlikely]] {
            h.budget += run.budget - limit;
            limit = run.budget;
            before = h.budget;
        }
    }
}

// After a step in which the bus ran: it may have asked to stop, or moved
// the end of the run.
template <class Bus>
QUIBEL_Z80_INLINE void bus_changes(Bus& bus, CpuStepRun& run, LoopRegs& h, int32_t& limit,
                                   int32_t& before, bool& stop) {
    if constexpr (requires { bus.stop_requested(); })
        stop = bus.stop_requested();
    if (run.budget != limit) {
        h.budget += run.budget - limit;
        before += run.budget - limit;
        limit = run.budget;
    }
}

// The PC ring after a step: the PC is stored when it differs from the
// newest entry.
QUIBEL_Z80_INLINE void note_pc(uint16_t*& newest, uint16_t* first, uint16_t* last, uint16_t pc) {
    if (pc != *newest) {
        newest = newest < last ? newest + 1 : first;
        *newest = pc;
    }
}

} // namespace z80

// T-states plus one: what a step of the fast loop takes off the countdown
// for its opcode.
inline constexpr std::array<uint8_t, 256> cycles_step = [] {
    std::array<uint8_t, 256> t{};
    for (std::size_t k = 0; k < t.size(); ++k)
        t[k] = uint8_t(cycles_main[k] + 1);
    return t;
}();

// The loop keeps the run's countdown, with PC, in its LoopRegs: the budget
// less the cycles charged so far. Each ordinary step takes its T-states
// plus one off it, the instruction running on the core's StepLoopBus
// instantiation (one round per block repeat, HALT leaving the countdown to
// the loop). The steps that differ from that (EI and the instruction after
// it, HALT, halted stretches, and steps starting halted or with EI_PENDING
// set) are charged as cpu_run(r, bus, 1) charges them. R counts the loop's
// opcode fetches in a register, as in cpu_run. A trap must not set HALTED or
// EI_PENDING. The bus may move the run's end or ask to stop in its port
// accesses, its trap and its step notice only; the record's PC and budget
// are not up to date while the bus's memory and port calls run.
//
// With `stops` false the run ignores `stop_pc` and `max_steps` (the
// scheduler's budget runs), which spares two tests per step.
template <bool stops = true, class Bus> void cpu_run_steps(CpuRegs& r, Bus& bus, CpuStepRun& run) {
    // The newest entry of the PC ring, and its last slot.
    uint16_t* newest = run.history + run.history_index;
    uint16_t* const history_last = run.history + run.history_size - 1;
    const int32_t stop_pc = stops ? run.stop_pc : -1;
    z80::StepLoopBus<Bus> loop_bus{bus};
    run.budget = std::min(run.budget, CPU_STEP_BUDGET_MAX);
    int32_t limit = run.budget; // as the run last saw it
    int32_t before = limit;     // countdown before the last step
    int32_t steps_left = stops ? run.max_steps : INT32_MAX;
    int32_t steps = 0;
    uint32_t fetches = 0;
    z80::LoopRegs h(r);
    h.budget = limit;
    bool stop = false;
    while (h.budget > 0) {
        if (!(r.state & (HALTED | EI_PENDING))) [[likely]] {
            // Steps until one ends the run or was marked. One label per
            // opcode, each step ending with its own jump to the next
            // opcode's, so that the host predicts each from the one before.
#define QUIBEL_Z80_LABEL(n) &&op_##n,
            static const void* const labels[256] = {QUIBEL_Z80_OPCODES(QUIBEL_Z80_LABEL)};
#undef QUIBEL_Z80_LABEL
            uint8_t op;
#define QUIBEL_Z80_NEXT                                                                            \
    do {                                                                                           \
        before = h.budget;                                                                         \
        z80::step_notice(bus, run, h, limit, before);                                              \
        op = loop_bus.read(h.pc++);                                                                \
        ++fetches;                                                                                 \
        h.budget -= cycles_step[op];                                                               \
        goto* labels[op];                                                                          \
    } while (false)
            QUIBEL_Z80_NEXT;
#define QUIBEL_Z80_CASE(n)                                                                         \
    op_##n : fetches = z80::exec_inline<z80::MODE_HL>(h, loop_bus, uint8_t(0x##n), fetches);       \
    if (h.budget <= 0) [[unlikely]]                                                                \
        goto left;                                                                                 \
    z80::note_pc(newest, run.history, history_last, h.pc);                                         \
    ++steps;                                                                                       \
    if (stops && (h.pc == stop_pc || --steps_left <= 0)) [[unlikely]]                              \
        goto stopped;                                                                              \
    QUIBEL_Z80_NEXT;
            QUIBEL_Z80_OPCODES(QUIBEL_Z80_CASE)
#undef QUIBEL_Z80_CASE
#undef QUIBEL_Z80_NEXT
        stopped:
            stop = true;
        left:
            if (stop)
                break;
            if (h.budget < -(z80::LOOP_MARK / 2)) {
                h.budget += z80::LOOP_MARK;
                if (r.state & (HALTED | EI_PENDING)) {
                    z80::refresh_add(r, fetches);
                    fetches = 0;
                    if (r.state & HALTED) {
                        h.budget = before - 2; // HALT is charged 2
                    } else {
                        z80::record(h);
                        const int32_t charge = z80::step_after_fast_ei(r, bus, before);
                        z80::reload(h);
                        h.budget = before - charge;
                    }
                }
                z80::bus_changes(bus, run, h, limit, before, stop);
            }
        } else {
            before = h.budget;
            z80::step_notice(bus, run, h, limit, before);
            z80::refresh_add(r, fetches);
            fetches = 0;
            if ((r.state & (HALTED | EI_PENDING)) == HALTED && loop_bus.read(h.pc) == 0x76) {
                // Halted: each step re-executes the HALT, is charged 2 and
                // changes nothing but R, so take all those the budget holds
                // (one when the run stops on this PC, and at least one, as
                // the step has begun).
                const int32_t n =
                    h.pc == stop_pc ? 1 : std::max(1, std::min((before + 1) / 2, steps_left));
                z80::refresh_add(r, uint32_t(n));
                h.budget = before - 2 * n;
                before = h.budget + 2;
                steps += n - 1;
                if (stops)
                    steps_left -= n - 1;
            } else {
                z80::record(h);
                const int32_t charge = z80::step_as_call(r, bus);
                z80::reload(h);
                h.budget = before - charge;
                z80::bus_changes(bus, run, h, limit, before, stop);
            }
        }
        // The end of a step that left the fast loop.
        z80::note_pc(newest, run.history, history_last, h.pc);
        ++steps;
        if (stop || (stops && (h.pc == stop_pc || --steps_left <= 0)))
            break;
    }
    z80::refresh_add(r, fetches);
    r.pc = h.pc;
    run.history_index = int32_t(newest - run.history);
    run.total = limit - h.budget;
    run.last = before - h.budget;
    run.steps = steps;
    // What the last cpu_run(r, bus, 1) call would have left.
    r.budget = 2 - run.last;
}

} // namespace quibel

#undef QUIBEL_Z80_OPCODES
