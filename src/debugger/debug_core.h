// The machine side of the debugging service: what the run loop checks and
// what Debugger's methods keep between calls. One per Emulator, owned by its
// Debugger and reached from the System.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/debugger.h"
#include "debugger/debug_expr.h"
#include "debugger/debug_trace.h"
#include "debugger/symbol_table.h"

namespace quibel {

// One breakpoint or watchpoint, its condition parsed once.
struct DebugBreak {
    int32_t id = 0;
    BreakSpec spec;
    Expr condition; // no ops: always true
    uint32_t hits = 0;
};

// One bit per address (or port) that an enabled break of a kind covers.
using DebugAddressBits = std::array<uint8_t, 0x10000 / 8>;
using DebugPortBits = std::array<uint8_t, 256 / 8>;

inline bool debug_bit(const uint8_t* bits, uint16_t at) {
    return (bits[at >> 3] >> (at & 7)) & 1;
}

// What the run loop has to look at after each step besides the breakpoint
// bits (DebuggerCore::step_checks).
inline constexpr uint8_t DEBUG_CHECK_HIT = 1;    // a watchpoint was hit during the step
inline constexpr uint8_t DEBUG_CHECK_STEP = 2;   // a step over, out or run to is under way
inline constexpr uint8_t DEBUG_CHECK_EVENTS = 4; // HALT or opcode breaks

enum class DebugStepMode : uint8_t {
    none,
    over,         // until PC is `step_target` with SP at `step_sp` or above
    out,          // until a return leaves SP above `step_sp`
    to,           // until PC is `step_target`
    instructions, // `steps_left` more instructions
    cycles,       // `cycles_left` more cycles
};

struct DebuggerCore {
    // --- Breakpoints, watchpoints, stepping and stops (debug_control.cpp)
    std::vector<DebugBreak> breaks;
    int32_t next_id = 1;
    DebugAddressBits exec_bits{}, read_bits{}, write_bits{};
    DebugPortBits in_bits{}, out_bits{};
    bool reads_watched = false; // an enabled read watchpoint: reads are looked at
    uint32_t event_mask = DEBUG_EVENT_NONE;
    uint8_t opcode[2] = {0, 0};
    int32_t opcode_length = 1;

    uint8_t step_checks = 0;
    // What the run loop looks up after each step: exec_bits, or bits all
    // set while step_checks asks for a look at every step.
    const uint8_t* check_bits = exec_bits.data();
    DebugStepMode step_mode = DebugStepMode::none;
    uint16_t step_target = 0;
    uint16_t step_sp = 0;
    uint64_t steps_left = 0;
    int64_t cycles_left = 0;

    // The run loop takes the debugging path (a break, an event break or a
    // step under way); without it the machine runs as if there were no
    // debugger.
    bool active = false;
    bool stopped = false;
    DebugStop last_stop;
    // A stop found during a step, taken at its end.
    DebugStop pending;
    bool was_halted = false; // the CPU was halted after the step before
    // The PC whose breakpoints the last step boundary looked at (-1: none).
    int32_t checked_pc = -1;

    // --- Symbols, trace and inspection (debug_inspect.cpp, debug_trace.cpp)
    SymbolTable symbols;
    uint64_t reset_elapsed = 0;   // Scheduler::elapsed at the last hard reset
    uint64_t stopwatch_mark = 0;  // Scheduler::elapsed at stopwatch_reset()
    uint64_t instructions = 0;    // instructions counted by the debug path
    uint64_t frames_at_reset = 0; // System::frames at the last hard reset
    DebugTrace trace;
};

// The machine's registers and memory as expressions read them (no side
// effect), for `eval` and breakpoint conditions.
ExprReader debug_expr_reader(const System& sys);
// Symbol lookup for expr_parse over the core's symbols.
ExprSymbols debug_expr_symbols(const DebuggerCore& core);
// Parses and evaluates `text` on the machine as it stands.
ExprValue debug_eval(const DebuggerCore& core, const System& sys, std::string_view text);

// One instruction's disassembly with symbols, as Debugger::disasm gives it,
// into `text` (`size` bytes, DEBUG_DISASM_TEXT_SIZE is enough but for the
// longest names) without allocating: its 4 bytes, its length (returned)
// and its branch target (-1 when none).
inline constexpr std::size_t DEBUG_DISASM_TEXT_SIZE = 96;
int debug_disasm(const DebuggerCore& core, const System& sys, uint16_t address, uint8_t bytes[4],
                 char* text, std::size_t size, int32_t& target);

// A hard reset starts the counters again (cycles, instructions, frames).
void debug_counters_reset(DebuggerCore& core, const System& sys);

} // namespace quibel
