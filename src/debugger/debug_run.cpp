#include "debugger/debug_run.h"

#include <algorithm>

#include "cpu/disasm.h"
#include "debugger/debug_core.h"
#include "machine/scheduler_run.h"

namespace quibel {

namespace {

struct ConditionContext {
    System* sys;
    uint16_t pc;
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
        return r.r;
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

void pend(DebuggerCore& core, const DebugStop& stop) {
    if (core.pending.reason == StopReason::none) {
        core.pending = stop;
        core.step_checks |= DEBUG_CHECK_HIT;
    }
}

// The checks at a step boundary: the CPU is about to run the instruction at
// `pc`; `prev` is where the step before began (-1: an interrupt's entry).
// True when the machine stops here (core.pending says why).
[[gnu::noinline]] bool boundary_check(System& sys, DebuggerCore& core, uint16_t pc, int32_t prev) {
    if (core.pending.reason != StopReason::none)
        return true;
    // A halted CPU repeats its HALT: it reaches no new instruction.
    const bool halted = (sys.cpu.state & HALTED) != 0;
    DebugStop stop;
    stop.pc = pc;
    if ((core.event_mask & DEBUG_EVENT_HALT) && halted && !core.was_halted)
        stop.reason = StopReason::event_halt;
    core.was_halted = halted;
    if (!halted) {
        if (stop.reason == StopReason::none && (core.event_mask & DEBUG_EVENT_OPCODE) &&
            opcode_at(sys, core, pc))
            stop.reason = StopReason::event_opcode;
        if (debug_bit(core.exec_bits.data(), pc)) {
            // Every breakpoint here counts its hit, the first to reach its
            // count stops the machine.
            for (DebugBreak& b : core.breaks) {
                if (!b.spec.enabled || b.spec.kind != BreakKind::exec || pc < b.spec.first ||
                    pc > b.spec.last || !debug_condition_true(sys, b.condition, pc, 0, 0))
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
            done = !halted && pc == core.step_target;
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

// A memory or port access that an enabled watchpoint may cover, made by the
// instruction at `pc`.
[[gnu::noinline, gnu::cold]] void watch_hit(System& sys, DebuggerCore& core, uint16_t pc,
                                            BreakKind access, uint16_t address, uint8_t value) {
    if (access == BreakKind::mem_read && instruction_covers(sys, pc, address))
        return;
    const bool port = access == BreakKind::port_in || access == BreakKind::port_out;
    const BreakKind either = port ? BreakKind::port_io : BreakKind::mem_rw;
    const uint16_t at = port ? uint8_t(address) : address;
    for (DebugBreak& b : core.breaks) {
        if (!b.spec.enabled || (b.spec.kind != access && b.spec.kind != either) ||
            at < b.spec.first || at > b.spec.last ||
            !debug_condition_true(sys, b.condition, pc, value, at))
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

// The machine's bus with the breaks checked. Memory goes through the
// machine's own bus one access at a time (not as pages the loop would
// hold), so that each can be looked at; a change of the sound level ends
// the run after its step, as in the scheduler's budget runs.
struct DebugBus {
    System& sys;
    DebuggerCore& core;
    MachineBus base;
    CpuStepRun& run;
    uint16_t step_pc; // where the step under way began
    uint64_t t_base;  // T-states since the hard reset when this cpu_run_steps began

    // Before each step: the trace's line for the instruction about to run.
    void step_started(int32_t charged) {
        if (core.trace.state == TraceState::running) [[unlikely]]
            debug_trace_step(core, sys, step_pc, t_base + uint64_t(charged));
    }

    [[gnu::always_inline]] uint8_t read(uint16_t addr) {
        const uint8_t v = base.read(addr);
        if (debug_bit(core.read_bits.data(), addr)) [[unlikely]]
            watch_hit(sys, core, step_pc, BreakKind::mem_read, addr, v);
        return v;
    }
    [[gnu::always_inline]] void write(uint16_t addr, uint8_t v) {
        base.write(addr, v);
        if (debug_bit(core.write_bits.data(), addr)) [[unlikely]]
            watch_hit(sys, core, step_pc, BreakKind::mem_write, addr, v);
    }
    uint8_t in(uint16_t port) {
        const uint8_t v = base.in(port);
        if (debug_bit(core.in_bits.data(), uint8_t(port))) [[unlikely]]
            watch_hit(sys, core, step_pc, BreakKind::port_in, port, v);
        return v;
    }
    void out(uint16_t port, uint8_t v) {
        const uint8_t level = sys.machine.sound_level;
        base.out(port, v);
        if (sys.machine.sound_level != level) [[unlikely]]
            run.budget = 0;
        if (debug_bit(core.out_bits.data(), uint8_t(port))) [[unlikely]]
            watch_hit(sys, core, step_pc, BreakKind::port_out, port, v);
    }
    void trap(CpuRegs& r) { base.trap(r); }
    void diagnostic(const char*) {}
    [[gnu::always_inline]] bool step_stop(uint16_t pc) {
        const uint16_t prev = step_pc;
        step_pc = pc;
        if ((core.step_checks | debug_bit(core.exec_bits.data(), pc)) == 0) [[likely]]
            return false;
        return boundary_check(sys, core, pc, prev);
    }
};

// One scheduler_run(sys, cycles) with the breaks checked. A stop ends the
// slice at once: its cycles count, but the events they make due fire at
// the end of the next slice, so that the machine stops at the instruction
// itself (`whole`, a step's slice, fires them all the same). True when the
// machine stopped.
bool debug_slice(System& sys, DebuggerCore& core, int32_t cycles, bool whole) {
    Scheduler& s = sys.sched;
    const int32_t budget = s.cycle_carry < cycles ? cycles - s.cycle_carry : cycles;
    CpuStepRun run = scheduler_step_run(s, 0, -1);
    DebugBus bus{sys, core, MachineBus{sys}, run, sys.cpu.pc, 0};
    const bool tracing = core.trace.state == TraceState::running;
    int32_t total = 0;
    int32_t acc = 0;
    while (total < budget && core.pending.reason == StopReason::none) {
        const int32_t level = sys.machine.sound_level;
        int32_t room = budget - total;
        if (core.step_mode == DebugStepMode::cycles)
            room = int32_t(std::clamp<int64_t>(core.cycles_left, 1, room));
        run.budget = room;
        run.max_steps = core.step_mode == DebugStepMode::instructions
                            ? int32_t(std::min<uint64_t>(core.steps_left, INT32_MAX))
                            : INT32_MAX;
        bus.t_base = s.elapsed - core.reset_elapsed + uint64_t(total);
        cpu_run_steps(sys.cpu, bus, run);
        total += run.total;
        acc += level * run.total;
        core.instructions += uint64_t(run.steps);
        DebugStop done;
        done.reason = StopReason::step;
        done.pc = sys.cpu.pc;
        if (core.step_mode == DebugStepMode::instructions) {
            core.steps_left -= uint64_t(run.steps);
            if (core.steps_left == 0)
                pend(core, done);
        } else if (core.step_mode == DebugStepMode::cycles) {
            core.cycles_left -= run.total;
            if (core.cycles_left <= 0)
                pend(core, done);
        }
    }
    bool stop = core.pending.reason != StopReason::none;
    s.pc_index = run.history_index;
    s.sound_accumulator = acc;
    Ef9345& video = sys.video;
    if (video.busy > 0)
        video.busy -= total;
    if (stop && !whole) {
        s.cycle_carry = std::max(total - budget, 0);
        s.elapsed += uint64_t(total);
        s.irq_cycles += total;
        s.line_cycles += total;
        s.blink_cycles += total;
    } else {
        s.cycle_carry = total - budget;
        scheduler_fire_events(sys, total);
        const uint8_t seen = sys.interrupts_seen;
        sys.interrupts_seen = 0;
        if (seen != 0 && core.trace.state == TraceState::running) {
            // The return address the interrupt pushed is where it came from.
            const uint16_t from =
                uint16_t(bus_read(sys, sys.cpu.sp) | bus_read(sys, uint16_t(sys.cpu.sp + 1)) << 8);
            debug_trace_interrupt(core, sys, from, sys.cpu.pc, (seen & INTERRUPT_SEEN_NMI) != 0,
                                  s.elapsed - core.reset_elapsed);
        }
        if (seen != 0 && !stop) {
            // The CPU took an interrupt: it is about to run its handler.
            DebugStop event;
            event.pc = sys.cpu.pc;
            if ((seen & INTERRUPT_SEEN_IRQ) && (core.event_mask & DEBUG_EVENT_IRQ))
                event.reason = StopReason::event_irq;
            else if ((seen & INTERRUPT_SEEN_NMI) && (core.event_mask & DEBUG_EVENT_NMI))
                event.reason = StopReason::event_nmi;
            if (event.reason != StopReason::none)
                pend(core, event);
            else
                boundary_check(sys, core, sys.cpu.pc, -1);
            stop = core.pending.reason != StopReason::none;
        }
    }
    if (tracing && core.trace.state != TraceState::running)
        debug_core_update(sys, core); // the trace stopped itself (its cap, a write failure)
    if (stop)
        debug_stop(sys, core.pending);
    return stop;
}

} // namespace

bool debug_condition_true(System& sys, const Expr& condition, uint16_t pc, uint8_t value,
                          uint16_t address) {
    if (condition.ops.empty())
        return true;
    const ConditionContext context{&sys, pc, value, address};
    const ExprReader reader{&context, condition_reg, condition_byte};
    int64_t result = 0;
    int32_t column = 0;
    const char* message = nullptr;
    return expr_eval(condition, reader, result, column, message) && result != 0;
}

int debug_run_samples(System& sys, int32_t cycles, int32_t count, int32_t* sound) {
    DebuggerCore& core = *sys.debug;
    Scheduler& s = sys.sched;
    // An NMI raised between runs (the DELTA key) has just been taken.
    const uint8_t seen = sys.interrupts_seen;
    sys.interrupts_seen = 0;
    if ((seen & INTERRUPT_SEEN_NMI) && (core.event_mask & DEBUG_EVENT_NMI) &&
        sys.cpu.pc == CPU_NMI_ADDRESS) {
        DebugStop stop;
        stop.reason = StopReason::event_nmi;
        stop.pc = sys.cpu.pc;
        debug_stop(sys, stop);
        return 0;
    }
    int32_t& stall = sys.tape.stall_cycles;
    int32_t i = 0;
    while (i < count) {
        if (stall > 0) {
            stall -= cycles; // the tape holds the machine; the level repeats
            sound[i++] = s.sound_accumulator;
            continue;
        }
        const bool stopped = debug_slice(sys, core, cycles, false);
        sound[i++] = s.sound_accumulator;
        if (stopped)
            break;
    }
    return i;
}

void debug_run_step(System& sys) {
    DebuggerCore& core = *sys.debug;
    core.step_mode = DebugStepMode::none;
    core.pending = DebugStop{};
    debug_core_update(sys, core);
    sys.interrupt_watch = true; // the interrupt a step lets in is its end
    sys.interrupts_seen = 0;
    if (!debug_slice(sys, core, 1, true)) {
        DebugStop stop;
        stop.reason = StopReason::step;
        stop.pc = sys.cpu.pc;
        debug_stop(sys, stop);
    }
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
    for (const DebugBreak& b : core.breaks) {
        if (!b.spec.enabled)
            continue;
        any = true;
        const BreakKind k = b.spec.kind;
        auto mark = [&](uint8_t* bits, uint32_t last) {
            for (uint32_t a = b.spec.first; a <= std::min<uint32_t>(b.spec.last, last); ++a)
                bits[a >> 3] = uint8_t(bits[a >> 3] | 1u << (a & 7));
        };
        if (k == BreakKind::exec)
            mark(core.exec_bits.data(), 0xFFFF);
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
    core.step_checks = uint8_t(
        (stepping ? DEBUG_CHECK_STEP : 0) |
        (core.event_mask & (DEBUG_EVENT_HALT | DEBUG_EVENT_OPCODE) ? DEBUG_CHECK_EVENTS : 0) |
        (core.pending.reason != StopReason::none ? DEBUG_CHECK_HIT : 0));
    core.active = any || core.event_mask != DEBUG_EVENT_NONE ||
                  core.step_mode != DebugStepMode::none || core.trace.state == TraceState::running;
    core.was_halted = (sys.cpu.state & HALTED) != 0;
    if (!core.active)
        sys.interrupts_seen = 0;
    sys.interrupt_watch = core.active;
}

} // namespace quibel
