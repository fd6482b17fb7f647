#include "machine/scheduler.h"

#include "cpu/z80_exec.h"
#include "machine/system.h"

namespace quibel {

void scheduler_run(System& sys, int cycles) {
    Scheduler& s = sys.sched;
    CpuRegs& cpu = sys.cpu;
    const Machine& m = sys.machine;
    MachineBus bus{sys};

    s.sound_accumulator = 0;
    const int budget = s.cycle_carry < cycles ? cycles - s.cycle_carry : cycles;
    int total = 0;
    int sound = 0;
    int index = s.pc_index;
    while (total < budget) {
        const int level = m.sound_level;
        if ((cpu.state & (HALTED | EI_PENDING)) == HALTED && bus.read(cpu.pc) == 0x76) {
            // Halted: every remaining call re-executes the HALT, is charged 2
            // cycles and changes nothing but R (one opcode fetch each), so
            // run them all at once. Events only fire after the loop, so
            // nothing can wake the CPU.
            const uint32_t n = uint32_t(budget - total + 1) / 2;
            cpu.r = uint8_t((cpu.r & 0x80) | ((cpu.r + n) & 0x7F));
            total += int(2 * n);
            sound += level * int(2 * n);
            break;
        }
        // Each call is charged the instruction's T-states plus one.
        const int charged = 2 - cpu_run(cpu, bus, 1);
        total += charged;
        sound += level * charged;
        if (cpu.pc != s.pc_history[index]) {
            index = index + 1 < PC_HISTORY_SIZE ? index + 1 : 0;
            s.pc_history[index] = cpu.pc;
        }
    }
    s.pc_index = index;
    s.sound_accumulator = sound;
    s.cycle_carry = total - budget;
    s.elapsed += uint64_t(total);
    SchedulerProbe* probe = s.probe;

    Ef9345& video = sys.video;
    if (video.busy > 0)
        video.busy -= total;

    s.irq_cycles += total;
    if (s.irq_cycles > s.irq_period) {
        s.irq_cycles -= s.irq_period;
        cpu_interrupt(cpu, bus, 0xFF);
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
        video.blink_phase = uint8_t(1 - video.blink_phase);
        if (probe) [[unlikely]]
            probe->on_event(SchedulerEvent::blink, s.elapsed, video.blink_phase);
    }
}

void set_line_period(System& sys) {
    sys.sched.line_period = sys.settings.clock_khz * 20 / 31;
}

} // namespace quibel
