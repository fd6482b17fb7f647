// Steps: the machine scheduler's way of running the Z80.
//
// The scheduler charges each call of `cpu_run(r, bus, 1)` what that call
// consumed plus one: 2 - its result, for an ordinary instruction its
// T-states plus one; an EI and the instruction after it form one call, a
// HALT call is charged 2, a block repeat runs one round per call.
// `cpu_run_steps` runs such calls ("steps") back to back: each is the run
// loop of cpu_run (z80_exec.h) with a budget of 1, inlined, so that PC and
// the fetch count stay in host registers from one step to the next.
//
// It runs steps while the cycles charged stay below `budget` (which the bus
// may lower during the run), and stops early after a step that ends on
// `stop_pc`, after `max_steps` steps, or after a step after which the bus
// asks to stop (an optional `bool stop_requested()` member). With an
// optional `void step_started(int32_t charged)` member the bus learns,
// before each step, the cycles charged by the steps before it in this run.
#pragma once

#include "core/internal.h"

#include <algorithm>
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

// The steps of a halted CPU on a 76 byte each re-execute the HALT, are
// charged 2 and change nothing but R: they are taken as one stretch, with
// one step notice. The bus may move the run's end or ask to stop in its
// port accesses, its trap and its step notice; the record's PC and budget
// are not up to date while the bus's memory and port calls of the
// unprefixed group run.
template <bool stops = true, class Bus> void cpu_run_steps(CpuRegs& r, Bus& bus, CpuStepRun& run) {
    // The newest entry of the PC ring, and its last slot.
    uint16_t* newest = run.history + run.history_index;
    uint16_t* const history_last = run.history + run.history_size - 1;
    z80::LoopBus<Bus> loop_bus{bus};
    run.budget = std::min(run.budget, CPU_STEP_BUDGET_MAX);
    int32_t total = 0;
    int32_t steps = 0;
    int32_t steps_left = stops ? run.max_steps : INT32_MAX;
    const int32_t stop_pc = stops ? run.stop_pc : -1;
    uint32_t fetches = 0;
    z80::LoopRegs h(r);
    // What the last step's call left: 0 or -1 only after a HALT (or when
    // no step has run), the one case in which the CPU may be halted.
    h.budget = 2;
    // A loaded state may start with EI_PENDING set; only an EI sets it
    // after that, and the step that runs it clears it.
    bool ei_pending = r.state & EI_PENDING;
    while (total < run.budget) {
        if constexpr (requires { bus.step_started(total); })
            bus.step_started(total);
        if (h.budget >= -1 && (r.state & (HALTED | EI_PENDING)) == HALTED &&
            loop_bus.read(h.pc) == 0x76) [[unlikely]] {
            // Take at once all the halted steps the run holds (one when it
            // stops on this PC, and at least one, as the step has begun).
            const int32_t n = h.pc == stop_pc
                                  ? 1
                                  : std::max(1, std::min((run.budget - total + 1) / 2, steps_left));
            fetches += uint32_t(n);
            steps += n - 1;
            steps_left -= n - 1;
            total += 2 * (n - 1);
            h.budget = 0;
        } else {
            h.budget = 1;
            fetches = z80::run(h, loop_bus, fetches, ei_pending);
            ei_pending = false;
        }
        total += 2 - h.budget;
        if (h.pc != *newest) {
            newest = newest < history_last ? newest + 1 : run.history;
            *newest = h.pc;
        }
        ++steps;
        if (stops && (h.pc == stop_pc || --steps_left <= 0))
            break;
        if constexpr (requires { bus.stop_requested(); })
            if (bus.stop_requested())
                break;
    }
    z80::refresh_add(r, fetches);
    z80::record(h);
    run.history_index = int32_t(newest - run.history);
    run.total = total;
    run.last = 2 - h.budget;
    run.steps = steps;
}

} // namespace quibel
