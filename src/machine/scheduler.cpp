#include "machine/scheduler.h"

#include <algorithm>

#include "machine/scheduler_run.h"

namespace quibel {

namespace {

// The machine bus of a budget run: a change of the sound level ends the run
// after the step that made it (by taking its budget away), so that each
// stretch of steps is summed at the level it ran at.
struct BudgetBus : MachineBus {
    CpuStepRun* run = nullptr;
    void out(uint16_t port, uint8_t v) {
        const uint8_t level = sys.machine.sound_level;
        io_out(sys, port, v);
        if (sys.machine.sound_level != level) [[unlikely]]
            run->budget = 0;
    }
};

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
        BudgetBus bus{{sys}};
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

} // namespace

// The events due after `total` cycles: each fires at most once, when its
// count goes past its period.
void scheduler_fire_events(System& sys, int32_t total) {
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
            frame_finished(sys);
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

void scheduler_run(System& sys, int cycles) {
    Scheduler& s = sys.sched;
    const int32_t budget = s.cycle_carry < cycles ? cycles - s.cycle_carry : cycles;
    CpuStepRun run = scheduler_step_run(s, 0, -1);
    int32_t sound = 0;
    const int32_t total = run_budget(sys, run, budget, sound);
    s.pc_index = run.history_index;
    s.sound_accumulator = sound;
    s.cycle_carry = total - budget;

    Ef9345& video = sys.video;
    if (video.busy > 0)
        video.busy -= total;
    scheduler_fire_events(sys, total);
}

void scheduler_run_samples(System& sys, int cycles, int count, int32_t* sound) {
    Scheduler& s = sys.sched;
    Ef9345& video = sys.video;
    CpuRegs& cpu = sys.cpu;
    int32_t& stall = sys.tape.stall_cycles;
    CpuStepRun run = scheduler_step_run(s, 0, -1);
    int32_t carry = s.cycle_carry;
    int32_t acc = s.sound_accumulator;
    // Cycles run since the event counts were last brought up to date, and
    // how many more may run before an event fires.
    int32_t pending = 0;
    int32_t slack = scheduler_event_slack(s);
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
            scheduler_catch_up(sys, run, carry, acc, pending, slack);
        }
    }
    scheduler_samples_end(sys, run, carry, acc, pending);
}

void scheduler_interrupt(System& sys, uint16_t value) {
    MachineBus bus{sys};
    const bool accepted = value == CPU_NMI || (sys.cpu.state & IFF1);
    cpu_interrupt(sys.cpu, bus, value);
    if (sys.interrupt_watch && accepted) [[unlikely]]
        sys.interrupts_seen |= value == CPU_NMI ? INTERRUPT_SEEN_NMI : INTERRUPT_SEEN_IRQ;
}

void set_line_period(System& sys) {
    sys.sched.line_period = sys.options.clock_khz * 20 / 31;
}

} // namespace quibel
