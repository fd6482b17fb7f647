// The machine side of the debugging service: what the run loop checks and
// what Debugger's methods keep between calls. One per Emulator, owned by its
// Debugger and reached from the System.
#pragma once

#include "core/internal.h"

#include <cstdint>

#include "core/debugger.h"
#include "debugger/symbol_table.h"

namespace quibel {

struct DebuggerCore {
    // --- Breakpoints, watchpoints, stepping and stops (debug_control.cpp)

    // --- Symbols, trace and inspection (debug_inspect.cpp, debug_trace.cpp)
    SymbolTable symbols;
};

} // namespace quibel
