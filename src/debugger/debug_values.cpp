/*
 * Reads and replaces the debugger's saved values, which live inside the System record itself.
 */
#include "core/debugger_values.h"

#include "machine/system.h"

namespace quibel {

const DebuggerValues& debugger_values(const System& sys) {
    return sys.debugger_values;
}

void debugger_values_set(System& sys, const DebuggerValues& values) {
    sys.debugger_values = values;
}

} // namespace quibel
