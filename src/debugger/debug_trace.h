// The instruction trace: one text line per instruction executed while a
// trace runs, gathered in a fixed buffer and handed to a sink (the trace
// file, through the file layer) a buffer at a time.
//
// Line format, one line per instruction (hex numbers upper case):
//   PPPP  BBBBBBBB  TEXT  AF=.... BC=.... DE=.... HL=.... IX=.... IY=.... SP=.... T=N  LABEL
// PPPP is the address, BBBBBBBB the instruction's bytes (two digits each,
// padded with spaces to four bytes), TEXT the disassembly with symbols
// padded to DEBUG_TRACE_TEXT_WIDTH columns, T the T-states since the last
// hard reset when the instruction starts (decimal), and LABEL, when a
// symbol is near, the address as "name" or "name+offset". An accepted
// interrupt is a line of its own: "PPPP  INT   -> VVVV" (NMI for the
// non-maskable one) with the same registers and T.
#pragma once

#include "core/internal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/debugger.h"
#include "core/file_outcome.h"

namespace quibel {

struct System;
struct DebuggerCore;

inline constexpr int DEBUG_TRACE_TEXT_WIDTH = 24;
// Bytes gathered before they are handed to the sink.
inline constexpr std::size_t DEBUG_TRACE_BUFFER = 64 * 1024;
// Longest line the trace writes (label line or instruction line).
inline constexpr std::size_t DEBUG_TRACE_LINE_MAX = 256;

struct DebugTrace {
    DebugTrace() = default;
    DebugTrace(const DebugTrace&) = delete;
    DebugTrace& operator=(const DebugTrace&) = delete;
    // A trace still running when its debugger goes hands its last lines
    // to the sink.
    ~DebugTrace();

    TraceState state = TraceState::off;
    TraceOptions options;
    FileOutcome outcome; // why it stopped, for stopped_error
    std::unique_ptr<DebugTraceSink> sink;
    std::vector<uint8_t> buffer; // DEBUG_TRACE_BUFFER bytes, `used` of them filled
    std::size_t used = 0;
    uint64_t written = 0; // bytes handed to the sink or buffered
};

// Starts a trace into `sink` (an earlier one is stopped first).
void debug_trace_start(DebuggerCore& core, std::unique_ptr<DebugTraceSink> sink,
                       const TraceOptions& options);
// Hands what is buffered to the sink and ends the trace; the state stays
// stopped_cap or stopped_error when the trace had already stopped for that.
void debug_trace_stop(DebuggerCore& core);

// Called before each instruction while core.trace.state is running: the
// instruction at `pc` (the record's other registers are current) starts
// `tstate` T-states after the last hard reset. An EI's line is followed by
// the one of the instruction after it, which runs in the same step.
void debug_trace_step(DebuggerCore& core, System& sys, uint16_t pc, uint64_t tstate);
// Called when an interrupt is accepted while the trace runs: `from` is the
// PC it interrupted, `vector` where it goes.
void debug_trace_interrupt(DebuggerCore& core, System& sys, uint16_t from, uint16_t vector,
                           bool nmi, uint64_t tstate);

// The line of the instruction at `pc` with the registers as they are, as
// the trace writes it (without its line feed).
std::size_t debug_trace_line(const DebuggerCore& core, System& sys, uint16_t pc, uint64_t tstate,
                             char* out, std::size_t size);

} // namespace quibel
