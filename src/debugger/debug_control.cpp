// The debugging service's breakpoints, watchpoints and run control. The
// checks themselves run inside the machine's run (debugger/debug_run.h).
#include <algorithm>

#include "core/debugger.h"
#include "debugger/debug_core.h"
#include "debugger/debug_run.h"
#include "machine/system.h"

namespace quibel {

namespace {

// A break as kept: its range in order, its condition parsed (symbols
// resolved now). False with `error` set for a bad condition.
bool break_make(DebuggerCore& core, const BreakSpec& spec, DebugBreak& out, ExprValue* error) {
    out.spec = spec;
    // A last address below the first makes the range one address long: 8000-0000 becomes
    // 8000-8000.
    if (out.spec.last < out.spec.first)
        out.spec.last = out.spec.first;
    const bool port = spec.kind == BreakKind::port_in || spec.kind == BreakKind::port_out ||
                      spec.kind == BreakKind::port_io;
    // Ports are looked up by their low byte in a table of 256 bits, so the range is cut to FF:
    // 80-1FF becomes 80-FF.
    if (port) {
        out.spec.first = std::min<uint16_t>(out.spec.first, 0xFF);
        out.spec.last = std::min<uint16_t>(out.spec.last, 0xFF);
    }
    out.condition = Expr{};
    // A blank condition stays without operations, which counts as true; expr_parse would refuse it
    // as an empty expression.
    if (spec.condition.find_first_not_of(" \t") == std::string::npos)
        return true;
    const ExprSymbols symbols{&core.symbols, symbol_table_lookup};
    ExprError why;
    if (expr_parse(spec.condition, symbols, out.condition, why))
        return true;
    if (error != nullptr) {
        *error = ExprValue{};
        error->error = why.message;
        error->column = why.column;
    }
    return false;
}

// The pointer leads into the vector and holds only until a break is added or removed.
DebugBreak* break_find(DebuggerCore& core, int32_t id) {
    for (DebugBreak& b : core.breaks)
        if (b.id == id)
            return &b;
    return nullptr;
}

// The instruction at `pc` that step_over runs over, and where it ends: a
// CALL (conditional or not), RST, DJNZ, a repeating block instruction,
// HALT. 0 for any other.
int32_t step_over_length(System& sys, uint16_t pc) {
    const uint8_t op = bus_read(sys, pc);
    // CD is tested apart because the mask takes only the eight conditional calls, C4, CC, D4 and
    // so on to FC; CD & C7 is C5.
    if (op == 0xCD || (op & 0xC7) == 0xC4)
        return 3; // CALL nn, CALL cc,nn
    if ((op & 0xC7) == 0xC7 || op == 0x76)
        return 1; // RST p, HALT
    if (op == 0x10)
        return 2; // DJNZ e
    if (op == 0xED) {
        const uint8_t op2 = bus_read(sys, uint16_t(pc + 1));
        // Bits 0, 1 and 3 are free, which takes in B0-B3 and B8-BB but not B4-B7 or BC-BF.
        if ((op2 & 0xF4) == 0xB0)
            return 2; // LDIR LDDR CPIR CPDR INIR INDR OTIR OTDR
    }
    return 0;
}

} // namespace

Debugger::Debugger(System& sys) : sys_(sys), core_(std::make_unique<DebuggerCore>()) {
    sys.debug = core_.get();
}

Debugger::~Debugger() {
    // The System may hold another core by now, which is then left alone. The pointer has to go
    // before the core is freed with the members.
    if (sys_.debug == core_.get()) {
        sys_.debug = nullptr;
        sys_.interrupt_watch = false;
    }
}

// ---------------------------------------------------------------- breaks

int32_t Debugger::break_add(const BreakSpec& spec, ExprValue* error) {
    DebuggerCore& core = *core_;
    DebugBreak b;
    if (!break_make(core, spec, b, error))
        return 0;
    // The id is taken only after the spec has passed, so a refused one uses none up. Ids start at
    // 1, which leaves 0 to mean failure.
    b.id = core.next_id++;
    core.breaks.push_back(std::move(b));
    // The run loop looks at bits per address, not at this list, so a change of the list has to be
    // followed by an update.
    debug_core_update(sys_, core);
    return core.breaks.back().id;
}

// Builds the new break aside, so that a bad condition leaves the old one as it was. The id and the
// place in the list stay, the hit count starts again from 0. `error` is set only for a bad
// condition, not for an unknown id.
bool Debugger::break_change(int32_t id, const BreakSpec& spec, ExprValue* error) {
    DebuggerCore& core = *core_;
    DebugBreak* b = break_find(core, id);
    if (b == nullptr)
        return false;
    DebugBreak changed;
    if (!break_make(core, spec, changed, error))
        return false;
    changed.id = id;
    *b = std::move(changed);
    debug_core_update(sys_, core);
    return true;
}

bool Debugger::break_enable(int32_t id, bool enabled) {
    DebugBreak* b = break_find(*core_, id);
    if (b == nullptr)
        return false;
    b->spec.enabled = enabled;
    debug_core_update(sys_, *core_);
    return true;
}

bool Debugger::break_remove(int32_t id) {
    const size_t erased =
        std::erase_if(core_->breaks, [id](const DebugBreak& b) { return b.id == id; });
    debug_core_update(sys_, *core_);
    return erased != 0;
}

void Debugger::break_clear() {
    core_->breaks.clear();
    debug_core_update(sys_, *core_);
}

std::vector<BreakInfo> Debugger::breaks() const {
    std::vector<BreakInfo> out;
    out.reserve(core_->breaks.size());
    for (const DebugBreak& b : core_->breaks)
        out.push_back({b.id, b.spec, b.hits});
    return out;
}

void Debugger::event_break_set(uint32_t mask) {
    core_->event_mask = mask & (DEBUG_EVENT_IRQ | DEBUG_EVENT_NMI | DEBUG_EVENT_HALT |
                                DEBUG_EVENT_OPCODE | DEBUG_EVENT_TRAP);
    debug_core_update(sys_, *core_);
}

uint32_t Debugger::event_break() const {
    return core_->event_mask;
}

void Debugger::break_opcode_set(uint8_t first, uint8_t second, int32_t length) {
    core_->opcode[0] = first;
    core_->opcode[1] = second;
    core_->opcode_length = std::clamp(length, 1, 2);
}

// ---------------------------------------------------------------- run control

bool Debugger::stopped() const {
    return core_->stopped;
}

DebugStop Debugger::last_stop() const {
    return core_->last_stop;
}

void Debugger::break_now() {
    DebugStop stop;
    stop.reason = StopReason::break_now;
    stop.pc = sys_.cpu.pc;
    debug_stop(sys_, stop);
}

void Debugger::resume() {
    debug_resume(sys_, true);
}

void Debugger::step_into() {
    debug_run_step(sys_);
}

// Runs until PC is just behind the instruction with SP no lower than now. For a CALL at 8000 the
// target is 8003; when the routine calls itself through the same CALL, the inner return also
// reaches 8003, but with a lower SP, and does not count. An instruction that step_over_length
// gives 0 for is a plain step.
void Debugger::step_over() {
    const uint16_t pc = sys_.cpu.pc;
    const int32_t length = step_over_length(sys_, pc);
    if (length == 0) {
        step_into();
        return;
    }
    DebuggerCore& core = *core_;
    core.step_mode = DebugStepMode::over;
    core.step_target = uint16_t(pc + length);
    core.step_sp = sys_.cpu.sp;
    debug_resume(sys_, false);
}

// Only SP tells which return is meant. In a routine entered with SP at FEFE, a nested call returns
// to FEFE, which is not above `step_sp`; the routine's own return leaves FF00 and ends the run.
void Debugger::step_out() {
    DebuggerCore& core = *core_;
    core.step_mode = DebugStepMode::out;
    core.step_sp = sys_.cpu.sp;
    debug_resume(sys_, false);
}

void Debugger::run_to(uint16_t address) {
    DebuggerCore& core = *core_;
    core.step_mode = DebugStepMode::to;
    core.step_target = address;
    debug_resume(sys_, false);
}

void Debugger::run_instructions(uint64_t count) {
    if (count == 0) {
        DebugStop stop;
        stop.reason = StopReason::step;
        stop.pc = sys_.cpu.pc;
        debug_stop(sys_, stop);
        return;
    }
    DebuggerCore& core = *core_;
    core.step_mode = DebugStepMode::instructions;
    core.steps_left = count;
    debug_resume(sys_, false);
}

void Debugger::run_cycles(uint64_t tstates) {
    DebuggerCore& core = *core_;
    core.step_mode = DebugStepMode::cycles;
    // The counter is signed, so a larger request is held at INT64_MAX instead of turning negative.
    core.cycles_left = int64_t(std::min<uint64_t>(tstates, INT64_MAX));
    if (tstates == 0) {
        run_instructions(0);
        return;
    }
    debug_resume(sys_, false);
}

} // namespace quibel
