/*
 * Instantiates the Z80 loop that also tests memory reads against `read_bits`.
 */
#include "debugger/debug_bus.h"

namespace quibel {

void debug_cpu_run_reads(System& sys, DebuggerCore& core, CpuStepRun& run, uint16_t& step_pc) {
    debug_cpu_run_on<true>(sys, core, run, step_pc);
}

} // namespace quibel
