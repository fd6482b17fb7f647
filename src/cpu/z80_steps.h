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
#include <cstdint>

#include "cpu/z80_exec.h"

namespace quibel {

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

// The end of a step after whose instruction EI_PENDING is set: what cpu_run
// does once its budget is spent. Returns the budget left.
template <class Bus> [[gnu::noinline]] int32_t step_after_ei(CpuRegs& r, Bus& bus) {
    for (;;) {
        while (r.budget > 0) {
            const uint8_t op = bus.read(r.pc++);
            refresh(r);
            r.budget -= cycles_main[op];
            exec<MODE_HL>(r, bus, op);
        }
        if (!(r.state & EI_PENDING))
            return r.budget;
        // The instruction after EI has run: interrupts are accepted now.
        r.state = uint8_t((r.state & ~EI_PENDING) | IFF1);
        r.budget = r.budget + r.ei_saved_budget - 1;
        if (r.pending_irq != CPU_NO_IRQ && r.pending_irq != CPU_NO_IRQ_ALT)
            cpu_interrupt(r, bus, r.pending_irq);
    }
}

// R after `n` more opcode fetches.
inline void refresh_by(CpuRegs& r, uint32_t n) {
    r.r = uint8_t((r.r & 0x80) | ((r.r + n) & 0x7F));
}

} // namespace z80

template <class Bus> void cpu_run_steps(CpuRegs& r, Bus& bus, CpuStepRun& run) {
    uint16_t* const history = run.history;
    const int32_t history_size = run.history_size;
    int32_t index = run.history_index;
    uint16_t newest = history[index];
    int32_t total = 0;
    int32_t charged = 0;
    int32_t steps = 0;
    while (total < run.budget) {
        if constexpr (requires { bus.step_started(total); })
            bus.step_started(total);
        if ((r.state & (HALTED | EI_PENDING)) == HALTED && bus.read(r.pc) == 0x76) [[unlikely]] {
            // Halted: each step re-executes the HALT, is charged 2 and
            // changes nothing but R, so take all those the budget holds
            // (one when the run stops on this PC).
            const int32_t n = r.pc == run.stop_pc
                                  ? 1
                                  : std::min((run.budget - total + 1) / 2, run.max_steps - steps);
            z80::refresh_by(r, uint32_t(n));
            total += 2 * n;
            steps += n - 1;
            charged = 2;
        } else {
            // One call of cpu_run(r, bus, 1).
            r.budget = 1;
            const uint8_t op = bus.read(r.pc++);
            z80::refresh(r);
            r.budget -= cycles_main[op];
            z80::exec<z80::MODE_HL>(r, bus, op);
            if (r.budget > 0 || (r.state & EI_PENDING)) [[unlikely]]
                r.budget = z80::step_after_ei(r, bus);
            charged = 2 - r.budget;
            total += charged;
        }
        if (r.pc != newest) {
            newest = r.pc;
            index = index + 1 < history_size ? index + 1 : 0;
            history[index] = newest;
        }
        ++steps;
        if (r.pc == run.stop_pc || steps >= run.max_steps) [[unlikely]]
            break;
        if constexpr (requires { bus.stop_requested(); })
            if (bus.stop_requested()) [[unlikely]]
                break;
    }
    run.history_index = index;
    run.total = total;
    run.last = charged;
    run.steps = steps;
}

} // namespace quibel
