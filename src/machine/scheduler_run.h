// The scheduler's own: what its two files share (scheduler.cpp runs the
// budget runs, scheduler_steps.cpp the runs that stand for one
// scheduler_run(sys, 1) per step, each file instantiating the Z80's run
// loop for its own bus so that neither takes long to compile).
#pragma once

#include "core/internal.h"

#include <algorithm>

#include "cpu/z80_run.h"
#include "machine/system.h"

namespace quibel {

// The events due after `total` cycles: each fires at most once, when its
// count goes past its period.
void scheduler_fire_events(System& sys, int32_t total);

// The cycles after which the first of the periodic events fires: an event
// fires when a call takes its count past its period.
inline int32_t scheduler_event_slack(const Scheduler& s) {
    return std::min({s.irq_period - s.irq_cycles, s.line_period - s.line_cycles,
                     s.blink_period - s.blink_cycles});
}

// Stores a run's state in the scheduler, then fires the events of the
// `pending` cycles run since the last ones at once, and gives the cycles
// left before the next event can fall due.
inline void scheduler_catch_up(System& sys, const CpuStepRun& run, int32_t carry,
                               int32_t accumulator, int32_t& pending, int32_t& slack) {
    Scheduler& s = sys.sched;
    s.pc_index = run.history_index;
    s.cycle_carry = carry;
    s.sound_accumulator = accumulator;
    scheduler_fire_events(sys, pending);
    pending = 0;
    slack = scheduler_event_slack(s);
}

// The end of a run of samples: its state stored in the scheduler, and the
// `pending` cycles that fired no event yet added to the event counts.
inline void scheduler_samples_end(System& sys, const CpuStepRun& run, int32_t carry,
                                  int32_t accumulator, int32_t pending) {
    Scheduler& s = sys.sched;
    s.pc_index = run.history_index;
    s.cycle_carry = carry;
    s.sound_accumulator = accumulator;
    s.elapsed += uint64_t(pending);
    s.irq_cycles += pending;
    s.line_cycles += pending;
    s.blink_cycles += pending;
}

// A run of steps over the scheduler's PC ring.
inline CpuStepRun scheduler_step_run(Scheduler& s, int32_t budget, int32_t stop_pc) {
    CpuStepRun run;
    run.budget = budget;
    run.stop_pc = stop_pc;
    run.history = s.pc_history.data();
    run.history_size = PC_HISTORY_SIZE;
    run.history_index = s.pc_index;
    return run;
}

} // namespace quibel
