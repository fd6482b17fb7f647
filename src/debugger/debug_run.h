// The machine's run with the debugger's breaks checked: the Z80's run loop
// on a bus that checks breakpoints after each step and watchpoints at each
// access, in slices that stand for the scheduler's own (the same cycles,
// sound and events), so that a run whose breaks are never hit is the run
// without them. Used by Emulator::run while the debugger is active, and by
// the debugger's steps.
#pragma once

#include "core/internal.h"

#include <cstdint>

#include "core/events.h"
#include "debugger/debug_expr.h"

namespace quibel {

struct System;
struct DebuggerCore;

// Whether the machine runs through debug_run_samples: a break, an event
// break or a step is set, or a trace runs.
bool debug_run_wanted(const DebuggerCore& core);

// scheduler_run_samples(sys, cycles, count, sound) with the breaks of
// sys.debug checked. Returns the samples run: all `count`, or up to and
// including the one in which the machine stopped (the debugger is then
// stopped and the host told).
int debug_run_samples(System& sys, int32_t cycles, int32_t count, int32_t* sound);

// One step, as scheduler_run(sys, 1) runs it (the events due after it fire),
// with the breaks checked; then the machine is stopped (the step's end, or
// a break hit on the way).
void debug_run_step(System& sys);

// Stops the machine: the debugger is stopped with `stop`, a temporary break
// that caused it removed, any step under way ended; the host is told.
void debug_stop(System& sys, const DebugStop& stop);

// Whether the condition of a break holds, with the CPU as it is, PC at `pc`
// and the access of a watchpoint as VALUE and ADDR.
bool debug_condition_true(System& sys, const Expr& condition, uint16_t pc, uint8_t value,
                          uint16_t address);

// After a change of breaks, event breaks or steps: the address bits, the
// checks the run loop makes, and whether the debugging path is taken.
void debug_core_update(System& sys, DebuggerCore& core);

} // namespace quibel
