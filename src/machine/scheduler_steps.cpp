#include "machine/scheduler.h"

#include <algorithm>

#include "machine/scheduler_run.h"

namespace quibel {

namespace {

// The machine bus of a run that stands for one scheduler_run(sys, 1) per
// step, where the EF9345 busy count drops by each step's charge while it is
// above 0. While it is, `busy_end` is where it runs out: the count is
// `busy_end` less the cycles charged so far, and it stops at the end of the
// first step that reaches `busy_end` (the count then 0 or below). Port
// accesses bring `busy` up to date before they run and set `busy_end` from
// what they leave.
struct StepBus : MachineBus {
    static constexpr int32_t NO_END = INT32_MAX;
    int32_t charged_before = 0; // by the steps before the current one
    int32_t busy_end = NO_END;
    // The step that changed the sound level last, and the level before it.
    int32_t level_step = -1;
    uint8_t level_prior = 0;
    void step_started(int32_t charged) {
        if (charged >= busy_end) [[unlikely]] {
            sys.video.busy = busy_end - charged; // the step just ended ran it out
            busy_end = NO_END;
        }
        charged_before = charged;
    }
    // At the end of the run: the count after its steps (`charged` cycles),
    // the last of which was charged `last`. A halted CPU's steps of 2
    // cycles are run as one stretch, which ends a run (it takes all the
    // steps the run allows): the count stops at the first of them that
    // reaches `busy_end`.
    void sync(int32_t charged, int32_t last) {
        if (busy_end == NO_END)
            return;
        int32_t end = charged;
        if (charged >= busy_end && last == 2)
            end = charged_before + (busy_end - charged_before + 1) / 2 * 2;
        sys.video.busy = busy_end - std::min(end, charged);
    }
    void plan() {
        const int32_t busy = sys.video.busy;
        busy_end = busy > 0 ? charged_before + busy : NO_END;
    }
    // Only the EF9345's data port reads or sets the busy count.
    uint8_t in(uint16_t port) {
        if (uint8_t(port) != PORT_EF9345_DATA)
            return io_in(sys, port);
        if (busy_end != NO_END)
            sys.video.busy = busy_end - charged_before;
        const uint8_t v = io_in(sys, port);
        plan();
        return v;
    }
    void out(uint16_t port, uint8_t v) {
        switch (uint8_t(port)) {
        case PORT_EF9345_DATA:
            if (busy_end != NO_END)
                sys.video.busy = busy_end - charged_before;
            io_out(sys, port, v);
            plan();
            break;
        case PORT_SOUND: {
            const uint8_t level = sys.machine.sound_level;
            io_out(sys, port, v);
            if (sys.machine.sound_level != level && level_step != charged_before) {
                level_step = charged_before;
                level_prior = level;
            }
        } break;
        default:
            io_out(sys, port, v);
            break;
        }
    }
    // The sound level before the last step run.
    uint8_t level_before_last() const {
        return level_step == charged_before ? level_prior : sys.machine.sound_level;
    }
};

} // namespace

bool scheduler_run_to(System& sys, uint16_t pc, int32_t& steps_left) {
    Scheduler& s = sys.sched;
    while (sys.cpu.pc != pc) {
        if (steps_left <= 0)
            return false;
        // Run up to the step after which the first event fires: until then
        // every step would only have added its charge to the counts.
        int32_t limit = std::min({s.irq_period - s.irq_cycles, s.line_period - s.line_cycles,
                                  s.blink_period - s.blink_cycles});
        limit = std::max(limit, 0) + 1;

        CpuStepRun run = scheduler_step_run(s, limit, pc);
        run.max_steps = steps_left;
        StepBus bus{{sys}};
        bus.plan();
        cpu_run_steps(sys.cpu, bus, run);
        steps_left -= run.steps;
        s.pc_index = run.history_index;
        // What the last of the scheduler_run(sys, 1) calls leaves.
        s.sound_accumulator = bus.level_before_last() * run.last;
        s.cycle_carry = run.last - 1;
        bus.sync(run.total, run.last);
        scheduler_fire_events(sys, run.total);
    }
    return true;
}

} // namespace quibel
