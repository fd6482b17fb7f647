// The machine side of the debugging service: what the run loop checks and
// what Debugger's methods keep between calls. One per Emulator, owned by its
// Debugger and reached from the System.
#pragma once

#include "core/internal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/debugger.h"
#include "debugger/debug_expr.h"
#include "debugger/debug_trace.h"
#include "debugger/symbol_table.h"

namespace quibel {

struct DebuggerCore {
    // --- Breakpoints, watchpoints, stepping and stops (debug_control.cpp)

    // --- Symbols, trace and inspection (debug_inspect.cpp, debug_trace.cpp)
    SymbolTable symbols;
    uint64_t reset_elapsed = 0;  // Scheduler::elapsed at the last hard reset
    uint64_t stopwatch_mark = 0; // Scheduler::elapsed at stopwatch_reset()
    uint64_t instructions = 0;   // instructions counted by the debug path
    uint32_t frames = 0;         // frames finished since the last hard reset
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

// Symbol files beside a medium or binary just loaded: the first of
// BASE.sym, BASE.map, BASE.lbl (any case of the suffix) that exists, or
// BASE.txt when every line of it parses as a symbol. Nothing when none is
// there; `report` gets what was loaded and the problems.
bool debug_symbols_beside(DebuggerCore& core, const std::string& path, SymbolLoadReport* report,
                          std::string* loaded_from);

} // namespace quibel
