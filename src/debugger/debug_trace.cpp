// The instruction trace: lines formatted into a fixed buffer while the
// machine runs, handed to the sink a buffer at a time, stopped by the size
// cap or by the sink's first failure.
#include "debugger/debug_trace.h"

#include <cstdio>
#include <cstring>

#include "debugger/debug_core.h"
#include "debugger/debug_run.h"
#include "machine/system.h"

namespace quibel {

namespace {

// Labels in the trace reach this far past their symbol.
constexpr uint16_t TRACE_LABEL_REACH = 0x100;

void trace_flush(DebugTrace& t) {
    if (t.used == 0 || !t.sink)
        return;
    const FileOutcome r = t.sink->write(std::span<const uint8_t>(t.buffer.data(), t.used));
    t.used = 0;
    if (!r) {
        t.state = TraceState::stopped_error;
        t.outcome = r;
        t.sink.reset();
    }
}

// Adds one line; the cap stops the trace before a line that would pass it.
void trace_put(DebugTrace& t, const char* line, std::size_t n) {
    if (t.written + n > t.options.max_bytes) {
        trace_flush(t);
        if (t.state == TraceState::running)
            t.state = TraceState::stopped_cap;
        t.sink.reset();
        return;
    }
    if (t.used + n > t.buffer.size())
        trace_flush(t);
    if (t.state != TraceState::running)
        return;
    std::memcpy(t.buffer.data() + t.used, line, n);
    t.used += n;
    t.written += n;
}

// Whether the instruction at `pc` is a CALL that is taken, or an RST.
bool call_taken(System& sys, uint16_t pc) {
    const CpuRegs& c = sys.cpu;
    const uint8_t op = bus_read(sys, pc);
    if (op == 0xCD || (op & 0xC7) == 0xC7)
        return true;
    if ((op & 0xC7) != 0xC4)
        return false;
    static constexpr uint8_t flag_of[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
    const int cc = (op >> 3) & 7;
    const bool set = (c.f & flag_of[cc >> 1]) != 0;
    return (cc & 1) ? set : !set;
}

// The registers and T-state part of a line.
int regs_text(const CpuRegs& c, uint64_t tstate, char* out, std::size_t size) {
    return std::snprintf(
        out, size, "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X T=%llu", c.af(), c.bc(),
        c.de(), c.hl(), c.ix, c.iy, c.sp, static_cast<unsigned long long>(tstate));
}

} // namespace

DebugTrace::~DebugTrace() {
    if (state == TraceState::running)
        trace_flush(*this);
}

void debug_trace_start(DebuggerCore& core, std::unique_ptr<DebugTraceSink> sink,
                       const TraceOptions& options) {
    debug_trace_stop(core);
    DebugTrace& t = core.trace;
    t.options = options;
    t.outcome = {};
    t.sink = std::move(sink);
    t.buffer.assign(DEBUG_TRACE_BUFFER, 0);
    t.used = 0;
    t.written = 0;
    t.state = TraceState::running;
}

void debug_trace_stop(DebuggerCore& core) {
    DebugTrace& t = core.trace;
    if (t.state == TraceState::running) {
        trace_flush(t);
        if (t.state == TraceState::running)
            t.state = TraceState::off;
    }
    t.sink.reset();
    t.used = 0;
}

std::size_t debug_trace_line(const DebuggerCore& core, System& sys, uint16_t pc, uint64_t tstate,
                             char* out, std::size_t size) {
    const CpuRegs& c = sys.cpu;
    uint8_t bytes[4];
    char text[DEBUG_DISASM_TEXT_SIZE];
    int32_t target = -1;
    const int length = debug_disasm(core, sys, pc, bytes, text, sizeof text, target);
    char hex[9];
    for (int i = 0; i < 4; ++i)
        std::snprintf(hex + 2 * i, 3, i < length ? "%02X" : "  ", bytes[i]);
    char regs[96];
    regs_text(c, tstate, regs, sizeof regs);
    const SymbolLabel label = symbol_label(core.symbols, pc, TRACE_LABEL_REACH);
    int n;
    if (label.symbol == nullptr)
        n = std::snprintf(out, size, "%04X  %s  %-*s  %s", pc, hex, DEBUG_TRACE_TEXT_WIDTH, text,
                          regs);
    else if (label.offset == 0)
        n = std::snprintf(out, size, "%04X  %s  %-*s  %s  %s", pc, hex, DEBUG_TRACE_TEXT_WIDTH,
                          text, regs, label.symbol->name.c_str());
    else
        n = std::snprintf(out, size, "%04X  %s  %-*s  %s  %s+%u", pc, hex, DEBUG_TRACE_TEXT_WIDTH,
                          text, regs, label.symbol->name.c_str(), unsigned(label.offset));
    if (n < 0)
        return 0;
    return std::min(std::size_t(n), size - 1);
}

void debug_trace_step(DebuggerCore& core, System& sys, uint16_t pc, uint64_t tstate) {
    DebugTrace& t = core.trace;
    for (int n = 0; n < 2 && t.state == TraceState::running; ++n) {
        const bool ei = bus_read(sys, pc) == 0xFB;
        if (pc >= t.options.first && pc <= t.options.last &&
            (!t.options.calls_only || call_taken(sys, pc))) {
            char line[DEBUG_TRACE_LINE_MAX];
            std::size_t len = debug_trace_line(core, sys, pc, tstate, line, sizeof line - 1);
            line[len++] = '\n';
            trace_put(t, line, len);
        }
        if (!ei)
            break;
        // EI and the instruction after it run as one step: EI is 4
        // T-states, and one more as each instruction is charged.
        pc = uint16_t(pc + 1);
        tstate += 5;
    }
}

void debug_trace_interrupt(DebuggerCore& core, System& sys, uint16_t from, uint16_t vector,
                           bool nmi, uint64_t tstate) {
    DebugTrace& t = core.trace;
    if (t.state != TraceState::running)
        return;
    if (!t.options.calls_only && (from < t.options.first || from > t.options.last))
        return;
    char regs[96];
    regs_text(sys.cpu, tstate, regs, sizeof regs);
    char line[DEBUG_TRACE_LINE_MAX];
    const int n = std::snprintf(line, sizeof line, "%04X  %-8s  -> %04X%*s  %s\n", from,
                                nmi ? "NMI" : "INT", vector, DEBUG_TRACE_TEXT_WIDTH - 7, "", regs);
    if (n > 0)
        trace_put(t, line, std::min(std::size_t(n), sizeof line - 1));
}

// ---------------------------------------------------------------- the service

void Debugger::trace_start(std::unique_ptr<DebugTraceSink> sink, const TraceOptions& options) {
    trace_stop();
    debug_trace_start(*core_, std::move(sink), options);
    debug_core_update(sys_, *core_); // the run loop now takes the traced path
}

void Debugger::trace_stop() {
    debug_trace_stop(*core_);
    debug_core_update(sys_, *core_);
}

TraceState Debugger::trace_state() const {
    return core_->trace.state;
}

FileOutcome Debugger::trace_outcome() const {
    return core_->trace.outcome;
}

} // namespace quibel
