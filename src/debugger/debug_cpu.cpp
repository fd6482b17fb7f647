/*
 * Instantiates the Z80 loop with writes, ports and breakpoints checked, but not reads.
 */
#include "debugger/debug_bus.h"

namespace quibel {

void debug_cpu_run(System& sys, DebuggerCore& core, CpuStepRun& run, uint16_t& step_pc) {
    debug_cpu_run_on<false>(sys, core, run, step_pc);
}

} // namespace quibel
