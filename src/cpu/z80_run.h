// The Z80's run loop and its two entry points.
//
// `cpu_run(r, bus, budget)` runs instructions against a budget of T-states
// (cpu/z80.h). `cpu_run_steps` is the machine scheduler's way of running
// the Z80: the scheduler charges each call of `cpu_run(r, bus, 1)` what
// that call consumed plus one (2 - its result: for an ordinary instruction
// its T-states plus one; an EI and the instruction after it form one call,
// a HALT call is charged 2, a block repeat runs one round per call), and
// `cpu_run_steps` runs such calls ("steps") back to back. Both are the one
// loop below: cpu_run on the budget, cpu_run_steps on a countdown that each
// step takes its charge off.
//
// cpu_run_steps runs steps while the cycles charged stay below `budget`
// (which the bus may lower during the run), and stops early after a step
// that ends on `stop_pc`, after `max_steps` steps, or after a step after
// which the bus asks to stop (an optional `bool stop_requested()` member).
// With an optional `void step_started(int32_t charged)` member the bus
// learns, before each step, the cycles charged by the steps before it in
// this run. With an optional `bool step_stop(uint16_t pc, uint32_t
// fetches)` member the bus is asked after each step, given the PC it ends
// on and the opcode fetches not yet counted in R, whether the run stops
// there (the debugger's breakpoints), with `stops` true or false.
#pragma once

#include "core/internal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/z80_exec.h"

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

// A step that runs as a call starts from its budget of 1 (plus the one the
// loop takes off every instruction) less CALL_MARK: the mark ends the
// loop's run of instructions after it, and tells that the step is charged
// as a call.
inline constexpr int32_t CALL_MARK = 2 * LOOP_MARK;

// What a step takes off the countdown for its opcode: its T-states plus
// one. Those that reach the bus's ports or the trap (IN A,(n), OUT (n),A
// and the ED group) take LOOP_MARK off as well, so that the loop looks at
// the run's end after them; a block repeat then sees a spent budget after
// one round, as in a call with a budget of 1.
inline constexpr std::array<int32_t, 256> cycles_step = [] {
    std::array<int32_t, 256> t{};
    for (std::size_t k = 0; k < t.size(); ++k)
        t[k] = cycles_main[k] + 1 + (k == 0xD3 || k == 0xDB || k == 0xED ? LOOP_MARK : 0);
    return t;
}();

// The bus's step notice, when it has one, before a step that starts with
// the countdown at `before`; it may move the end of the run too (the step
// runs all the same). Not a lambda: a closure holding the loop's LoopRegs by
// address would keep them out of host registers.
template <bool stops, class Bus>
QUIBEL_Z80_INLINE void step_notice(Bus& bus, CpuStepRun& run, LoopRegs& h, int32_t& limit,
                                   int32_t& before) {
    if constexpr (stops && requires { bus.step_started(limit); }) {
        bus.step_started(limit - before);
        if (run.budget != limit) [[unlikely]] {
            h.budget += run.budget - limit;
            limit = run.budget;
            before = h.budget;
        }
    }
}

// The bus's stop test after a step that ends on `pc`, when it has one;
// `fetches` are the opcode fetches not yet counted in R (R as the CPU has
// it is the record's plus these).
template <class Bus> QUIBEL_Z80_INLINE bool step_stop(Bus& bus, uint16_t pc, uint32_t fetches) {
    if constexpr (requires { bus.step_stop(pc, fetches); })
        return bus.step_stop(pc, fetches);
    else
        return false;
}

// The PC ring after a step: the PC is stored when it differs from the
// newest entry.
QUIBEL_Z80_INLINE void note_pc(uint16_t*& newest, uint16_t* first, uint16_t* last, uint16_t pc) {
    if (pc != *newest) {
        newest = newest < last ? newest + 1 : first;
        *newest = pc;
    }
}

// The end of an EI's delay: interrupts are accepted now, and the budget the
// EI parked comes back.
QUIBEL_Z80_INLINE void ei_complete(LoopRegs& h) {
    h->state = uint8_t((h->state & ~EI_PENDING) | IFF1);
    h.budget = h.budget + h->ei_saved_budget - 1;
}

// The run loop. Without `steps`, one cpu_run call: instructions while
// h.budget is positive, and EI_PENDING completed when they stop (at once
// after the instruction after an EI). With `steps`, cpu_run_steps: h.budget
// is the run's countdown, and the steps that do not simply take their
// T-states plus one off it (EI and the instruction after it, a step that
// starts with EI_PENDING set, HALT, a halted stretch) leave the inner loop
// and are charged as a call charges them. `stops` tests `stop_pc` and
// `max_steps`. Returns the opcode fetches not yet counted in R.
template <bool steps, bool stops, class LB, class Bus>
QUIBEL_Z80_INLINE uint32_t run(LoopRegs& h, LB& bus, Bus& outer, CpuStepRun& run) {
    [[maybe_unused]] constexpr int32_t charge_extra = steps ? 1 : 0;
    uint32_t fetches = 0;
    // Set in the slow path: the step that stopped the inner loop runs as a
    // call (with `steps`), the budget had a mark taken off it.
    bool call;
    bool marked;
    // For `steps`: the newest entry of the PC ring and its last slot, the
    // end of the run as last seen, the countdown before the current step.
    // (A budget run has no ring: no pointer is formed from its null.)
    [[maybe_unused]] uint16_t* newest = steps ? run.history + run.history_index : nullptr;
    [[maybe_unused]] uint16_t* const history_last =
        steps ? run.history + run.history_size - 1 : nullptr;
    [[maybe_unused]] int32_t limit = run.budget;
    [[maybe_unused]] int32_t before = h.budget;
    [[maybe_unused]] int32_t steps_run = 0;
    [[maybe_unused]] int32_t steps_left = stops ? run.max_steps : 0;
    [[maybe_unused]] const int32_t stop_pc = stops ? run.stop_pc : -1;
    // Every way into the loop from outside goes to one place (step_begin
    // with `steps`, execute without), and the instruction loop is entered
    // at execute only: WebAssembly has structured loops alone, and a loop
    // with two entries costs it a dispatch on every instruction.
    if (steps) {
        goto step_begin;
    } else if (h.budget <= 0) {
        // As the slow path would find it (a caller's budget is never
        // marked).
        if (!(h->state & EI_PENDING))
            return fetches;
        ei_complete(h);
        if (h.budget <= 0)
            return fetches;
    }
    for (;;) {
    execute : {
        const uint8_t op = bus.read(h.pc++);
        ++fetches;
        if constexpr (steps)
            h.budget -= cycles_step[op];
        else
            h.budget -= cycles_main[op];
        fetches = exec_inline<MODE_HL>(h, bus, op, fetches);
    }
        if (h.budget <= 0) [[unlikely]]
            goto slow;
        if constexpr (steps) {
            note_pc(newest, run.history, history_last, h.pc);
            ++steps_run;
            if (step_stop(outer, h.pc, fetches) ||
                (stops && (h.pc == stop_pc || --steps_left <= 0))) [[unlikely]]
                goto out;
            before = h.budget;
            step_notice<stops>(outer, run, h, limit, before);
        }
        continue;

    slow:
        // HALT leaves 0 in a call (which it ends only after an EI); a step
        // of its own is charged 2.
        if (h.budget == HALT_BUDGET) {
            call = steps && (h->state & EI_PENDING);
            h.budget = steps && !call ? before - 2 : 0;
        } else {
            call = steps && h.budget < -(CALL_MARK - LOOP_MARK / 2);
            if (call)
                h.budget += CALL_MARK;
        }
        marked = h.budget < -(LOOP_MARK / 2);
        if (marked) [[unlikely]]
            h.budget += LOOP_MARK;
        if (h->state & EI_PENDING) {
            if (steps ? !call : marked) {
                // EI has just run: the instruction after it runs too, in
                // the same call (with `steps`, a call with a budget of 1).
                if (!steps)
                    continue;
                h->ei_saved_budget = h->ei_saved_budget - before + 2;
                h.budget = 1 + charge_extra - CALL_MARK;
                goto execute;
            }
            ei_complete(h);
        }
        // (Not `if constexpr`: the steps' labels are jumped to from outside.)
        if (!steps) {
            if (h.budget > 0)
                continue;
            return fetches;
        } else {
            if (call)
                h.budget = before - (2 - h.budget); // what the call consumed, plus one
        step_end:
            note_pc(newest, run.history, history_last, h.pc);
            ++steps_run;
            if (step_stop(outer, h.pc, fetches) ||
                (stops && (h.pc == stop_pc || --steps_left <= 0)))
                goto out;
            if constexpr (requires { outer.stop_requested(); })
                if (outer.stop_requested())
                    goto out;
            if (run.budget != limit) {
                h.budget += run.budget - limit;
                before += run.budget - limit;
                limit = run.budget;
            }
        step_begin:
            if (h.budget <= 0)
                goto out;
            if ((h->state & (HALTED | EI_PENDING)) == HALTED && bus.read(h.pc) == 0x76) {
                // Halted: each step re-executes the HALT, is charged 2 and
                // changes nothing but R, so take all those the run holds
                // (one when it stops on this PC, and at least one, as the
                // step has begun).
                before = h.budget;
                step_notice<stops>(outer, run, h, limit, before);
                int32_t n = (before + 1) / 2;
                if (stops)
                    n = h.pc == stop_pc ? 1 : std::max(1, std::min(n, steps_left));
                fetches += uint32_t(n);
                h.budget = before - 2 * n;
                before = h.budget + 2;
                steps_run += n - 1;
                if (stops)
                    steps_left -= n - 1;
                goto step_end;
            }
            if (h->state & EI_PENDING) {
                // A loaded state: the step is the instruction after an EI.
                before = h.budget;
                step_notice<stops>(outer, run, h, limit, before);
                h.budget = 1 + charge_extra - CALL_MARK;
                goto execute;
            }
            before = h.budget;
            step_notice<stops>(outer, run, h, limit, before);
        }
    }
out:
    if constexpr (steps) {
        run.history_index = int32_t(newest - run.history);
        run.total = limit - h.budget;
        run.last = before - h.budget;
        run.steps = steps_run;
    }
    return fetches;
}

} // namespace z80

template <class Bus> int32_t cpu_run(CpuRegs& r, Bus& bus, int32_t budget) {
    z80::LoopBus<Bus> loop_bus{bus};
    z80::LoopRegs h(r);
    h.budget = budget;
    CpuStepRun none;
    z80::refresh_add(r, z80::run<false, false>(h, loop_bus, bus, none));
    z80::record(h);
    return h.budget;
}

// The record's PC and budget are not up to date while the bus's memory and
// port calls of the unprefixed group run. A trap must not set HALTED or
// EI_PENDING. With `stops` false the run ignores `stop_pc`, `max_steps`
// and the step notice (the scheduler's budget runs), which spares their
// tests per step.
template <bool stops = true, class Bus> void cpu_run_steps(CpuRegs& r, Bus& bus, CpuStepRun& run) {
    z80::LoopBus<Bus> loop_bus{bus};
    z80::LoopRegs h(r);
    run.budget = std::min(run.budget, CPU_STEP_BUDGET_MAX);
    h.budget = run.budget;
    z80::refresh_add(r, z80::run<true, stops>(h, loop_bus, bus, run));
    r.pc = h.pc;
    // What the last cpu_run(r, bus, 1) call would have left.
    r.budget = 2 - run.last;
}

} // namespace quibel
