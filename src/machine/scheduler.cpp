#include "machine/scheduler.h"

#include <algorithm>

#include "cpu/z80_run.h"
#include "machine/system.h"

namespace quibel {

namespace {

// The machine bus of both kinds of run (one type, so that the core is
// compiled once for the machine's two).
//
// A budget run (`per_step` false): a change of the sound level ends the
// run after the step that made it (by taking its budget away), so that
// each stretch of steps is summed at the level it ran at.
//
// A run that stands for one scheduler_run(sys, 1) per step (`per_step`),
// where the EF9345 busy count drops by each step's charge while it is above
// 0. While it is, `busy_end` is where it runs out: the count is `busy_end`
// less the cycles charged so far, and it stops at the end of the first step
// that reaches `busy_end` (the count then 0 or below). Port accesses bring
// `busy` up to date before they run and set `busy_end` from what they
// leave. Only these runs give step notices (cpu_run_steps with stops).
struct SchedulerBus : MachineBus {
    static constexpr int32_t NO_END = INT32_MAX;
    CpuStepRun* run = nullptr;
    bool per_step = false;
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
        if (!per_step || uint8_t(port) != PORT_EF9345_DATA)
            return io_in(sys, port);
        return in_busy(port);
    }
    [[gnu::noinline]] uint8_t in_busy(uint16_t port) {
        if (busy_end != NO_END)
            sys.video.busy = busy_end - charged_before;
        const uint8_t v = io_in(sys, port);
        plan();
        return v;
    }
    void out(uint16_t port, uint8_t v) {
        if (per_step) [[unlikely]] {
            out_step(port, v);
            return;
        }
        const uint8_t level = sys.machine.sound_level;
        io_out(sys, port, v);
        if (sys.machine.sound_level != level) [[unlikely]]
            run->budget = 0;
    }
    [[gnu::noinline]] void out_step(uint16_t port, uint8_t v) {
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

// The events due after `total` cycles: each fires at most once, when its
// count goes past its period.
void fire_events(System& sys, int32_t total) {
    Scheduler& s = sys.sched;
    CpuRegs& cpu = sys.cpu;
    s.elapsed += uint64_t(total);
    SchedulerProbe* probe = s.probe;

    s.irq_cycles += total;
    if (s.irq_cycles > s.irq_period) {
        s.irq_cycles -= s.irq_period;
        scheduler_interrupt(sys, 0xFF);
        if (probe) [[unlikely]]
            probe->on_event(SchedulerEvent::interrupt, s.elapsed, cpu.pc);
    }

    s.line_cycles += total;
    if (s.line_cycles > s.line_period) {
        s.line_cycles -= s.line_period;
        draw_line(sys); // draws line s.line_number
        if (probe) [[unlikely]]
            probe->on_event(SchedulerEvent::display_line, s.elapsed, s.line_number);
        if (++s.line_number > LINES_PER_FRAME - 1) {
            s.line_number = 0;
            sys.host->frame_ready();
            if (probe) [[unlikely]]
                probe->on_event(SchedulerEvent::refresh, s.elapsed, 0);
        }
    }

    s.blink_cycles += total;
    if (s.blink_cycles > s.blink_period) {
        s.blink_cycles -= s.blink_period;
        Ef9345& video = sys.video;
        video.blink_phase = uint8_t(1 - video.blink_phase);
        if (probe) [[unlikely]]
            probe->on_event(SchedulerEvent::blink, s.elapsed, video.blink_phase);
    }
}

CpuStepRun step_run(Scheduler& s, int32_t budget, int32_t stop_pc) {
    CpuStepRun run;
    run.budget = budget;
    run.stop_pc = stop_pc;
    run.history = s.pc_history.data();
    run.history_size = PC_HISTORY_SIZE;
    run.history_index = s.pc_index;
    return run;
}

// One scheduler_run call's running, without its events: runs the machine
// for `budget` cycles or a little more and returns the cycles charged;
// `sound` gets the sum of sound_level x cycles.
[[gnu::noinline]] int32_t run_budget(System& sys, CpuStepRun& run, int32_t budget, int32_t& sound) {
    Scheduler& s = sys.sched;
    const Machine& m = sys.machine;
    CpuRegs& cpu = sys.cpu;
    int32_t total = 0;
    int32_t acc = 0;
    if ((cpu.state & (HALTED | EI_PENDING)) == HALTED && bus_read(sys, cpu.pc) == 0x76) {
        // Halted for the whole call (the idle machine's usual case): the
        // steps cpu_run_steps would take, without setting up a run.
        const int32_t n = (budget + 1) / 2;
        z80::refresh_add(cpu, uint32_t(n));
        total = 2 * n;
        acc = m.sound_level * total;
        if (cpu.pc != s.pc_history[size_t(run.history_index)]) {
            run.history_index = run.history_index + 1 < PC_HISTORY_SIZE ? run.history_index + 1 : 0;
            s.pc_history[size_t(run.history_index)] = cpu.pc;
        }
    } else {
        SchedulerBus bus{{sys}};
        bus.run = &run;
        while (total < budget) {
            const int32_t level = m.sound_level;
            run.budget = budget - total;
            cpu_run_steps<false>(cpu, bus, run);
            total += run.total;
            acc += level * run.total;
        }
    }
    sound = acc;
    return total;
}

// The cycles after which the first of the periodic events fires: an event
// fires when a call takes its count past its period.
inline int32_t event_slack(const Scheduler& s) {
    return std::min({s.irq_period - s.irq_cycles, s.line_period - s.line_cycles,
                     s.blink_period - s.blink_cycles});
}

} // namespace

void scheduler_run(System& sys, int cycles) {
    Scheduler& s = sys.sched;
    const int32_t budget = s.cycle_carry < cycles ? cycles - s.cycle_carry : cycles;
    CpuStepRun run = step_run(s, 0, -1);
    int32_t sound = 0;
    const int32_t total = run_budget(sys, run, budget, sound);
    s.pc_index = run.history_index;
    s.sound_accumulator = sound;
    s.cycle_carry = total - budget;

    Ef9345& video = sys.video;
    if (video.busy > 0)
        video.busy -= total;
    fire_events(sys, total);
}

void scheduler_run_samples(System& sys, int cycles, int count, int32_t* sound) {
    Scheduler& s = sys.sched;
    Ef9345& video = sys.video;
    CpuRegs& cpu = sys.cpu;
    int32_t& stall = sys.tape.stall_cycles;
    CpuStepRun run = step_run(s, 0, -1);
    int32_t carry = s.cycle_carry;
    int32_t acc = s.sound_accumulator;
    // Cycles run since the event counts were last brought up to date, and
    // how many more may run before an event fires.
    int32_t pending = 0;
    int32_t slack = event_slack(s);
    for (int i = 0; i < count;) {
        if (stall > 0) {
            stall -= cycles; // the tape holds the machine; the level repeats
            sound[i++] = acc;
            continue;
        }
        if ((cpu.state & (HALTED | EI_PENDING)) == HALTED && bus_read(sys, cpu.pc) == 0x76) {
            // Halted: run_budget's halted case for each sample up to the
            // next event (only the interrupt ends a halt).
            if (cpu.pc != s.pc_history[size_t(run.history_index)]) {
                run.history_index =
                    run.history_index + 1 < PC_HISTORY_SIZE ? run.history_index + 1 : 0;
                s.pc_history[size_t(run.history_index)] = cpu.pc;
            }
            const int32_t level = sys.machine.sound_level;
            uint32_t fetches = 0;
            do {
                if (carry < 2 && cycles % 2 == 0) {
                    // With an even sample and a carry of 0 or 1, every
                    // sample takes cycles / 2 steps and keeps the carry:
                    // take at once all those up to the one that fires an
                    // event.
                    const int32_t room = slack - pending;
                    const int32_t k = std::min(count - i, room < 0 ? 1 : room / cycles + 1);
                    acc = level * cycles;
                    std::fill(sound + i, sound + i + k, acc);
                    i += k;
                    fetches += uint32_t(k) * uint32_t(cycles / 2);
                    if (video.busy > 0)
                        video.busy -= std::min(k, (video.busy + cycles - 1) / cycles) * cycles;
                    pending += k * cycles;
                    break;
                }
                const int32_t budget = carry < cycles ? cycles - carry : cycles;
                const int32_t n = (budget + 1) / 2;
                fetches += uint32_t(n);
                acc = level * 2 * n;
                sound[i++] = acc;
                carry = 2 * n - budget;
                if (video.busy > 0)
                    video.busy -= 2 * n;
                pending += 2 * n;
            } while (i < count && pending <= slack);
            z80::refresh_add(cpu, fetches);
        } else {
            const int32_t budget = carry < cycles ? cycles - carry : cycles;
            const int32_t total = run_budget(sys, run, budget, acc);
            sound[i++] = acc;
            carry = total - budget;
            if (video.busy > 0)
                video.busy -= total;
            pending += total;
        }
        if (pending > slack) [[unlikely]] {
            // The calls before this one fired nothing: one call with their
            // total and this one's fires what this one would have.
            s.pc_index = run.history_index;
            s.cycle_carry = carry;
            s.sound_accumulator = acc;
            fire_events(sys, pending);
            pending = 0;
            slack = event_slack(s);
        }
    }
    s.pc_index = run.history_index;
    s.cycle_carry = carry;
    s.sound_accumulator = acc;
    s.elapsed += uint64_t(pending);
    s.irq_cycles += pending;
    s.line_cycles += pending;
    s.blink_cycles += pending;
}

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

        CpuStepRun run = step_run(s, limit, pc);
        run.max_steps = steps_left;
        SchedulerBus bus{{sys}};
        bus.per_step = true;
        bus.plan();
        cpu_run_steps(sys.cpu, bus, run);
        steps_left -= run.steps;
        s.pc_index = run.history_index;
        // What the last of the scheduler_run(sys, 1) calls leaves.
        s.sound_accumulator = bus.level_before_last() * run.last;
        s.cycle_carry = run.last - 1;
        bus.sync(run.total, run.last);
        fire_events(sys, run.total);
    }
    return true;
}

void scheduler_interrupt(System& sys, uint16_t value) {
    MachineBus bus{sys};
    cpu_interrupt(sys.cpu, bus, value);
}

void set_line_period(System& sys) {
    sys.sched.line_period = sys.settings.clock_khz * 20 / 31;
}

} // namespace quibel
