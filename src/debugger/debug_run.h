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

// scheduler_run_to(sys, pc, steps_left) with the breaks checked (the
// keyboard simulation's run to the key scan while the debugger watches):
// the same steps and events. False when PC is not `pc` yet, the steps run
// out or the machine stopped on the way.
bool debug_run_to(System& sys, uint16_t pc, int32_t& steps_left);

// Lets the stopped machine go on. With `breaks_here`, a breakpoint on the
// instruction at PC that the stop has not looked at yet stops it again at
// once (one it reported is gone past).
void debug_resume(System& sys, bool breaks_here);

// Stops the machine: the debugger is stopped with `stop`, a temporary break
// that caused it removed, any step under way ended; the host is told.
void debug_stop(System& sys, const DebugStop& stop);

// Whether the condition of a break holds, with the CPU as it is, PC at `pc`,
// R at `r` and the access of a watchpoint as VALUE and ADDR.
bool debug_condition_true(System& sys, const Expr& condition, uint16_t pc, uint8_t r, uint8_t value,
                          uint16_t address);

// After a change of breaks, event breaks or steps: the address bits, the
// checks the run loop makes, and whether the debugging path is taken.
void debug_core_update(System& sys, DebuggerCore& core);

} // namespace quibel
