#include "debugger/debug_run.h"

#include <algorithm>

#include "cpu/disasm.h"
#include "debugger/debug_bus.h"
#include "debugger/debug_core.h"
#include "machine/scheduler_run.h"

namespace quibel {

namespace {

struct ConditionContext {
    System* sys;
    uint16_t pc;
    uint8_t r;
    uint8_t value;
    uint16_t address;
};

uint16_t condition_reg(const void* context, ExprReg reg) {
    const auto& c = *static_cast<const ConditionContext*>(context);
    const CpuRegs& r = c.sys->cpu;
    switch (reg) {
    case ExprReg::a:
        return r.a;
    case ExprReg::f:
        return r.f;
    case ExprReg::b:
        return r.b;
    case ExprReg::c:
        return r.c;
    case ExprReg::d:
        return r.d;
    case ExprReg::e:
        return r.e;
    case ExprReg::h:
        return r.h;
    case ExprReg::l:
        return r.l;
    case ExprReg::i:
        return r.i;
    case ExprReg::r:
        return c.r;
    case ExprReg::af:
        return r.af();
    case ExprReg::bc:
        return r.bc();
    case ExprReg::de:
        return r.de();
    case ExprReg::hl:
        return r.hl();
    case ExprReg::ix:
        return r.ix;
    case ExprReg::iy:
        return r.iy;
    case ExprReg::sp:
        return r.sp;
    case ExprReg::pc:
        return c.pc;
    case ExprReg::af2:
        return r.af_alt;
    case ExprReg::bc2:
        return r.bc_alt;
    case ExprReg::de2:
        return r.de_alt;
    case ExprReg::hl2:
        return r.hl_alt;
    case ExprReg::value:
        return c.value;
    case ExprReg::addr:
        return c.address;
    default: // the flags, which the evaluator takes from F
        return 0;
    }
}

uint8_t condition_byte(const void* context, uint16_t address) {
    return bus_read(*static_cast<const ConditionContext*>(context)->sys, address);
}

// Whether `address` is one of the bytes of the instruction that starts at
// `pc` (of the one after it too, after an EI: they run as one step), so
// that reading it is an opcode or operand fetch.
bool instruction_covers(System& sys, uint16_t pc, uint16_t address) {
    for (int n = 0; n < 2; ++n) {
        uint8_t code[4];
        for (int i = 0; i < 4; ++i)
            code[i] = bus_read(sys, uint16_t(pc + i));
        char text[DISASM_TEXT_SIZE];
        const int length = std::clamp(disassemble(text, code), 1, 4);
        if (uint16_t(address - pc) < length)
            return true;
        if (code[0] != 0xFB)
            return false;
        pc = uint16_t(pc + 1);
    }
    return false;
}

// Whether the step that began at `pc` returned: RET, RET cc, RETI, RETN
// (after an EI, the instruction after it).
bool step_returned(System& sys, uint16_t pc) {
    uint8_t op = bus_read(sys, pc);
    if (op == 0xFB)
        op = bus_read(sys, ++pc);
    if (op == 0xC9 || (op & 0xC7) == 0xC0)
        return true;
    return op == 0xED && (bus_read(sys, uint16_t(pc + 1)) & 0xC7) == 0x45;
}

bool opcode_at(System& sys, const DebuggerCore& core, uint16_t pc) {
    if (bus_read(sys, pc) != core.opcode[0])
        return false;
    return core.opcode_length < 2 || bus_read(sys, uint16_t(pc + 1)) == core.opcode[1];
}

// Every address: the run loop's bits while each step is looked at.
constexpr DebugAddressBits ALL_SET = [] {
    DebugAddressBits bits{};
    bits.fill(0xFF);
    return bits;
}();

void checks_set(DebuggerCore& core, uint8_t checks) {
    core.step_checks = checks;
    core.check_bits = checks != 0 ? ALL_SET.data() : core.exec_bits.data();
}

// R after `n` more opcode fetches.
uint8_t r_after(uint8_t r, uint32_t n) {
    return uint8_t((r & 0x80) | ((r + n) & 0x7F));
}

void pend(DebuggerCore& core, const DebugStop& stop) {
    if (core.pending.reason == StopReason::none) {
        core.pending = stop;
        checks_set(core, core.step_checks | DEBUG_CHECK_HIT);
    }
}

} // namespace

bool debug_boundary_check(System& sys, DebuggerCore& core, uint16_t pc, int32_t prev,
                          uint32_t fetches) {
    if (core.pending.reason != StopReason::none) {
        core.checked_pc = -1; // the breakpoints here are not looked at
        return true;
    }
    // A halted CPU repeats its HALT: it reaches no new instruction.
    const bool halted = (sys.cpu.state & HALTED) != 0;
    DebugStop stop;
    stop.pc = pc;
    if ((core.event_mask & DEBUG_EVENT_HALT) && halted && !core.was_halted)
        stop.reason = StopReason::event_halt;
    core.was_halted = halted;
    if (!halted) {
        core.checked_pc = pc;
        if (stop.reason == StopReason::none && (core.event_mask & DEBUG_EVENT_OPCODE) &&
            opcode_at(sys, core, pc))
            stop.reason = StopReason::event_opcode;
        if (debug_bit(core.exec_bits.data(), pc)) {
            // Every breakpoint here counts its hit, the first to reach its
            // count stops the machine. An EI and the instruction after it
            // run as one step: a breakpoint on that one stops at the EI.
            const uint16_t at = bus_read(sys, pc) == 0xFB ? uint16_t(pc + 1) : pc;
            for (DebugBreak& b : core.breaks) {
                const bool on_pc = pc >= b.spec.first && pc <= b.spec.last;
                const bool on_next = at != pc && at >= b.spec.first && at <= b.spec.last;
                if (!b.spec.enabled || b.spec.kind != BreakKind::exec || !(on_pc || on_next) ||
                    !debug_condition_true(sys, b.condition, on_pc ? pc : at,
                                          r_after(sys.cpu.r, fetches), 0, 0))
                    continue;
                ++b.hits;
                if (stop.reason == StopReason::none && b.hits >= std::max(b.spec.hit_count, 1u)) {
                    stop.reason = StopReason::breakpoint;
                    stop.id = b.id;
                }
            }
        }
    }
    if (stop.reason == StopReason::none) {
        const uint16_t sp = sys.cpu.sp;
        bool done = false;
        switch (core.step_mode) {
        case DebugStepMode::over:
            done = !halted && pc == core.step_target && sp >= core.step_sp;
            break;
        case DebugStepMode::to:
            done = !halted && (pc == core.step_target ||
                               (uint16_t(pc + 1) == core.step_target && bus_read(sys, pc) == 0xFB));
            break;
        case DebugStepMode::out:
            done = prev >= 0 && sp > core.step_sp && step_returned(sys, uint16_t(prev));
            break;
        default:
            break;
        }
        if (done)
            stop.reason = StopReason::step;
    }
    if (stop.reason == StopReason::none)
        return false;
    pend(core, stop);
    return true;
}

namespace {

// The watchpoints an access by the instruction at `pc` hits, with R at `r`.
void watch_check(System& sys, DebuggerCore& core, uint16_t pc, uint8_t r, BreakKind access,
                 uint16_t address, uint8_t value) {
    const bool port = access == BreakKind::port_in || access == BreakKind::port_out;
    const BreakKind either = port ? BreakKind::port_io : BreakKind::mem_rw;
    const uint16_t at = port ? uint8_t(address) : address;
    for (DebugBreak& b : core.breaks) {
        if (!b.spec.enabled || (b.spec.kind != access && b.spec.kind != either) ||
            at < b.spec.first || at > b.spec.last ||
            !debug_condition_true(sys, b.condition, pc, r, value, at))
            continue;
        ++b.hits;
        if (b.hits >= std::max(b.spec.hit_count, 1u)) {
            DebugStop stop;
            stop.reason = StopReason::watchpoint;
            stop.id = b.id;
            stop.pc = pc;
            stop.address = at;
            stop.value = value;
            stop.write = access == BreakKind::mem_write || access == BreakKind::port_out;
            pend(core, stop);
        }
    }
}

} // namespace

void debug_watch_hit(System& sys, DebuggerCore& core, uint16_t pc, uint32_t fetches,
                     BreakKind access, uint16_t address, uint8_t value) {
    if (access == BreakKind::mem_read && instruction_covers(sys, pc, address))
        return;
    // R as the CPU has it: the loop counts an instruction's opcode fetches
    // (and the EI's before it) when it returns, but for an ED instruction,
    // which brings R up to date itself.
    uint8_t op = bus_read(sys, pc);
    uint32_t uncounted = fetches + 1;
    if (op == 0xFB) {
        op = bus_read(sys, uint16_t(pc + 1));
        ++uncounted;
    }
    watch_check(sys, core, pc, r_after(sys.cpu.r, op == 0xED ? 0 : uncounted), access, address,
                value);
}

void debug_trap_taken(DebuggerCore& core, uint16_t address) {
    DebugStop stop;
    stop.reason = StopReason::event_trap;
    stop.pc = address;
    stop.address = address;
    pend(core, stop);
}

namespace {

// The CPU over one slice's `budget` with the breaks checked, as the
// scheduler's budget runs run it; `acc` gets the sum of sound level x
// cycles. Ends early when a stop is found (core.pending). `t` is the
// T-state count when the slice starts, for the trace. Returns the cycles
// charged.
int32_t slice_run(System& sys, DebuggerCore& core, CpuStepRun& run, uint16_t& step_pc,
                  int32_t budget, uint64_t t, int32_t& acc) {
    const bool tracing = core.trace.state == TraceState::running;
    int32_t total = 0;
    acc = 0;
    while (total < budget && core.pending.reason == StopReason::none) {
        const int32_t level = sys.machine.sound_level;
        int32_t room = budget - total;
        if (tracing) {
            // One step at a time, its line written before it; a halted
            // stretch is one HALT line.
            const bool halted = (sys.cpu.state & (HALTED | EI_PENDING)) == HALTED &&
                                bus_read(sys, sys.cpu.pc) == 0x76;
            if (!halted)
                room = 1;
            debug_trace_step(core, sys, sys.cpu.pc, t + uint64_t(total));
        } else if (core.step_mode == DebugStepMode::cycles) {
            room = int32_t(std::clamp<int64_t>(core.cycles_left, 1, room));
        } else if (core.step_mode == DebugStepMode::instructions) {
            // A step is charged 2 cycles at least: a run of twice the steps
            // left runs no more than them.
            room = int32_t(std::min<uint64_t>(2 * core.steps_left, uint64_t(room)));
        }
        run.budget = room;
        if (core.reads_watched)
            debug_cpu_run_reads(sys, core, run, step_pc);
        else
            debug_cpu_run(sys, core, run, step_pc);
        total += run.total;
        acc += level * run.total;
        core.instructions += uint64_t(run.steps);
        DebugStop done;
        done.reason = StopReason::step;
        done.pc = sys.cpu.pc;
        if (core.step_mode == DebugStepMode::instructions) {
            core.steps_left -= std::min<uint64_t>(uint64_t(run.steps), core.steps_left);
            if (core.steps_left == 0)
                pend(core, done);
        } else if (core.step_mode == DebugStepMode::cycles) {
            core.cycles_left -= run.total;
            if (core.cycles_left <= 0)
                pend(core, done);
        }
    }
    return total;
}

// After the events fired: an interrupt the CPU took is traced, stops the
// machine when that is asked for, and otherwise its handler's first
// instruction is checked as any other.
void interrupts_taken(System& sys, DebuggerCore& core, uint64_t t) {
    const uint8_t seen = sys.interrupts_seen;
    sys.interrupts_seen = 0;
    if (seen == 0 || core.pending.reason != StopReason::none)
        return;
    const bool nmi = (seen & INTERRUPT_SEEN_NMI) != 0;
    // The return address it pushed is where it came from.
    const uint16_t from =
        uint16_t(bus_read(sys, sys.cpu.sp) | bus_read(sys, uint16_t(sys.cpu.sp + 1)) << 8);
    if (core.trace.state == TraceState::running)
        debug_trace_interrupt(core, sys, from, sys.cpu.pc, nmi, t);
    // A write watchpoint sees that push, high byte first as the CPU makes it.
    for (const uint16_t at : {uint16_t(sys.cpu.sp + 1), sys.cpu.sp})
        if (debug_bit(core.write_bits.data(), at))
            watch_check(sys, core, from, sys.cpu.r, BreakKind::mem_write, at, bus_read(sys, at));
    if (core.pending.reason != StopReason::none)
        return;
    DebugStop event;
    event.pc = sys.cpu.pc;
    if ((seen & INTERRUPT_SEEN_IRQ) && (core.event_mask & DEBUG_EVENT_IRQ))
        event.reason = StopReason::event_irq;
    else if (nmi && (core.event_mask & DEBUG_EVENT_NMI))
        event.reason = StopReason::event_nmi;
    if (event.reason != StopReason::none) {
        core.checked_pc = -1;
        pend(core, event);
    } else {
        debug_boundary_check(sys, core, sys.cpu.pc, -1, 0);
    }
}

} // namespace

bool debug_condition_true(System& sys, const Expr& condition, uint16_t pc, uint8_t r, uint8_t value,
                          uint16_t address) {
    if (condition.ops.empty())
        return true;
    const ConditionContext context{&sys, pc, r, value, address};
    const ExprReader reader{&context, condition_reg, condition_byte};
    int64_t result = 0;
    int32_t column = 0;
    const char* message = nullptr;
    return expr_eval(condition, reader, result, column, message) && result != 0;
}

bool debug_run_wanted(const DebuggerCore& core) {
    return core.active || core.trace.state == TraceState::running;
}

int debug_run_samples(System& sys, int32_t cycles, int32_t count, int32_t* sound) {
    DebuggerCore& core = *sys.debug;
    Scheduler& s = sys.sched;
    Ef9345& video = sys.video;
    sys.interrupt_watch = true;
    const bool tracing = core.trace.state == TraceState::running;
    // An NMI raised between runs (the DELTA key) has just been taken.
    if ((sys.interrupts_seen & INTERRUPT_SEEN_NMI) && sys.cpu.pc == CPU_NMI_ADDRESS)
        interrupts_taken(sys, core, s.elapsed - core.reset_elapsed);
    sys.interrupts_seen = 0;
    // scheduler_run_samples' loop: the events are brought up to date only
    // when one of them is due (`pending` cycles since, `slack` before one).
    CpuStepRun run = scheduler_step_run(s, 0, -1);
    uint16_t step_pc = sys.cpu.pc;
    int32_t carry = s.cycle_carry;
    int32_t acc = s.sound_accumulator;
    int32_t pending = 0;
    int32_t slack = scheduler_event_slack(s);
    int32_t& stall = sys.tape.stall_cycles;
    int32_t i = 0;
    // (A host's frame listener may stop the machine too, with break_now.)
    while (i < count && core.pending.reason == StopReason::none && !core.stopped) {
        if (stall > 0) {
            stall -= cycles; // the tape holds the machine; the level repeats
            sound[i++] = acc;
            continue;
        }
        const int32_t budget = carry < cycles ? cycles - carry : cycles;
        const int32_t total = slice_run(sys, core, run, step_pc, budget,
                                        s.elapsed + uint64_t(pending) - core.reset_elapsed, acc);
        sound[i++] = acc;
        if (video.busy > 0)
            video.busy -= total;
        pending += total;
        if (core.pending.reason != StopReason::none) {
            // The stop ends the slice; the events it makes due fire at the
            // end of the next one, so that the machine stops at the
            // instruction itself.
            carry = std::max(total - budget, 0);
            break;
        }
        carry = total - budget;
        if (pending > slack) [[unlikely]] {
            scheduler_catch_up(sys, run, carry, acc, pending, slack);
            interrupts_taken(sys, core, s.elapsed - core.reset_elapsed);
            step_pc = sys.cpu.pc;
        }
    }
    scheduler_samples_end(sys, run, carry, acc, pending);
    if (tracing && core.trace.state != TraceState::running)
        debug_core_update(sys, core); // the trace stopped itself (its cap, a write failure)
    if (core.pending.reason != StopReason::none)
        debug_stop(sys, core.pending);
    sys.interrupt_watch = core.active;
    return i;
}

namespace {

// One step as scheduler_run(sys, 1) runs it, with the breaks checked, and
// the events due after it; with `hold`, those of a step that found a stop
// wait for the next step instead (as a stop ends a slice), so that the
// machine stays where it stopped.
void step_run(System& sys, DebuggerCore& core, bool hold) {
    Scheduler& s = sys.sched;
    CpuStepRun run = scheduler_step_run(s, 0, -1);
    uint16_t step_pc = sys.cpu.pc;
    const int32_t budget = s.cycle_carry < 1 ? 1 - s.cycle_carry : 1;
    int32_t acc = 0;
    const int32_t total =
        slice_run(sys, core, run, step_pc, budget, s.elapsed - core.reset_elapsed, acc);
    s.pc_index = run.history_index;
    s.sound_accumulator = acc;
    s.cycle_carry = total - budget;
    if (sys.video.busy > 0)
        sys.video.busy -= total;
    if (hold && core.pending.reason != StopReason::none) {
        s.elapsed += uint64_t(total);
        s.irq_cycles += total;
        s.line_cycles += total;
        s.blink_cycles += total;
        return;
    }
    scheduler_fire_events(sys, total);
    interrupts_taken(sys, core, s.elapsed - core.reset_elapsed);
}

} // namespace

void debug_run_step(System& sys) {
    DebuggerCore& core = *sys.debug;
    core.step_mode = DebugStepMode::none;
    core.pending = DebugStop{};
    debug_core_update(sys, core);
    sys.interrupt_watch = true; // the interrupt a step lets in is its end
    sys.interrupts_seen = 0;
    step_run(sys, core, false);
    DebugStop stop = core.pending;
    if (stop.reason == StopReason::none) {
        stop.reason = StopReason::step;
        stop.pc = sys.cpu.pc;
    }
    debug_stop(sys, stop);
}

bool debug_run_to(System& sys, uint16_t pc, int32_t& steps_left) {
    DebuggerCore& core = *sys.debug;
    sys.interrupt_watch = true;
    // An NMI raised between runs (the DELTA key) has just been taken.
    if ((sys.interrupts_seen & INTERRUPT_SEEN_NMI) && sys.cpu.pc == CPU_NMI_ADDRESS)
        interrupts_taken(sys, core, sys.sched.elapsed - core.reset_elapsed);
    sys.interrupts_seen = 0;
    // The typing may have set PC (the key scan's return): a breakpoint
    // there is due as if a step had reached it.
    const uint16_t at = sys.cpu.pc;
    if (at != pc && core.checked_pc != at && !(sys.cpu.state & HALTED) &&
        debug_bit(core.exec_bits.data(), at))
        debug_boundary_check(sys, core, at, -1, 0);
    while (sys.cpu.pc != pc && steps_left > 0 && core.pending.reason == StopReason::none) {
        step_run(sys, core, true);
        --steps_left;
    }
    const bool stopped = core.pending.reason != StopReason::none;
    if (stopped)
        debug_stop(sys, core.pending);
    sys.interrupt_watch = core.active;
    return !stopped && sys.cpu.pc == pc;
}

void debug_resume(System& sys, bool breaks_here) {
    DebuggerCore& core = *sys.debug;
    core.stopped = false;
    core.pending = DebugStop{};
    debug_core_update(sys, core);
    // A breakpoint at PC that the stop did not look at (a watchpoint or a
    // trap stopped after the instruction before it, an event, a PC set by
    // hand) stops the machine now; one it looked at is gone past.
    const uint16_t pc = sys.cpu.pc;
    if (breaks_here && core.checked_pc != pc &&
        (debug_bit(core.exec_bits.data(), pc) || (core.event_mask & DEBUG_EVENT_OPCODE)) &&
        debug_boundary_check(sys, core, pc, -1, 0))
        debug_stop(sys, core.pending);
}

void debug_stop(System& sys, const DebugStop& why) {
    const DebugStop stop = why; // `why` may be core.pending, cleared below
    DebuggerCore& core = *sys.debug;
    core.stopped = true;
    core.last_stop = stop;
    core.pending = DebugStop{};
    core.step_mode = DebugStepMode::none;
    if (stop.reason == StopReason::breakpoint || stop.reason == StopReason::watchpoint)
        std::erase_if(core.breaks,
                      [&](const DebugBreak& b) { return b.id == stop.id && b.spec.temporary; });
    debug_core_update(sys, core);
    sys.host->debugger_stopped(stop);
}

void debug_core_update(System& sys, DebuggerCore& core) {
    core.exec_bits.fill(0);
    core.read_bits.fill(0);
    core.write_bits.fill(0);
    core.in_bits.fill(0);
    core.out_bits.fill(0);
    bool any = false;
    core.reads_watched = false;
    for (const DebugBreak& b : core.breaks) {
        if (!b.spec.enabled)
            continue;
        any = true;
        const BreakKind k = b.spec.kind;
        core.reads_watched |= k == BreakKind::mem_read || k == BreakKind::mem_rw;
        auto mark = [&](uint8_t* bits, uint32_t last) {
            for (uint32_t a = b.spec.first; a <= std::min<uint32_t>(b.spec.last, last); ++a)
                bits[a >> 3] = uint8_t(bits[a >> 3] | 1u << (a & 7));
        };
        if (k == BreakKind::exec) {
            mark(core.exec_bits.data(), 0xFFFF);
            // The address before it, which may be an EI (see the check).
            const uint16_t before = uint16_t(b.spec.first - 1);
            core.exec_bits[before >> 3] = uint8_t(core.exec_bits[before >> 3] | 1u << (before & 7));
        }
        if (k == BreakKind::mem_read || k == BreakKind::mem_rw)
            mark(core.read_bits.data(), 0xFFFF);
        if (k == BreakKind::mem_write || k == BreakKind::mem_rw)
            mark(core.write_bits.data(), 0xFFFF);
        if (k == BreakKind::port_in || k == BreakKind::port_io)
            mark(core.in_bits.data(), 0xFF);
        if (k == BreakKind::port_out || k == BreakKind::port_io)
            mark(core.out_bits.data(), 0xFF);
    }
    const bool stepping = core.step_mode == DebugStepMode::over ||
                          core.step_mode == DebugStepMode::out ||
                          core.step_mode == DebugStepMode::to;
    checks_set(core, uint8_t((stepping ? DEBUG_CHECK_STEP : 0) |
                             (core.event_mask & (DEBUG_EVENT_HALT | DEBUG_EVENT_OPCODE)
                                  ? DEBUG_CHECK_EVENTS
                                  : 0) |
                             (core.pending.reason != StopReason::none ? DEBUG_CHECK_HIT : 0)));
    core.active = any || core.event_mask != DEBUG_EVENT_NONE ||
                  core.step_mode != DebugStepMode::none || core.trace.state == TraceState::running;
    core.was_halted = (sys.cpu.state & HALTED) != 0;
    if (!core.active)
        sys.interrupts_seen = 0;
    sys.interrupt_watch = core.active;
}

} // namespace quibel
