// The machine's bus with the debugger's breaks checked, and the two runs of
// the Z80 loop on it: one that looks at every memory read as well (while a
// read watchpoint is set) and one that does not, each instantiated in a
// file of its own (debug_cpu.cpp, debug_cpu_reads.cpp) so that neither
// takes long to compile.
#pragma once

#include "core/internal.h"

#include <cstdint>

#include "debugger/debug_core.h"
#include "machine/scheduler_run.h"

namespace quibel {

// The checks at a step boundary: the CPU is about to run the instruction
// at `pc`; `prev` is where the step before began (-1: an interrupt's
// entry); R is the record's plus `fetches`. True when the machine stops
// here (core.pending says why).
[[gnu::noinline]] bool debug_boundary_check(System& sys, DebuggerCore& core, uint16_t pc,
                                            int32_t prev, uint32_t fetches);
// A memory or port access that an enabled watchpoint may cover, made by
// the instruction at `pc`, which began with `fetches` opcode fetches not
// yet counted in R.
[[gnu::noinline, gnu::cold]] void debug_watch_hit(System& sys, DebuggerCore& core, uint16_t pc,
                                                  uint32_t fetches, BreakKind access,
                                                  uint16_t address, uint8_t value);
// The ROM trap at `address` has run.
[[gnu::noinline, gnu::cold]] void debug_trap_taken(DebuggerCore& core, uint16_t address);

// Memory through the machine's map, each write (and with `reads` each
// read) looked up in the watchpoints' bits, ports likewise; after each step
// the breakpoint bits. A change of the sound level ends the run after its
// step, as in the scheduler's budget runs.
template <bool reads> struct DebugBus {
    System& sys;
    DebuggerCore& core;
    MachineBus base;
    CpuStepRun& run;
    uint16_t step_pc;          // where the step under way began
    uint32_t step_fetches = 0; // opcode fetches R did not count yet when it began

    CpuMemoryMap memory_map() { return base.memory_map(); }
    [[gnu::always_inline]] void read_seen(uint16_t addr, uint8_t v) requires reads {
        if (debug_bit(core.read_bits.data(), addr)) [[unlikely]]
            debug_watch_hit(sys, core, step_pc, step_fetches, BreakKind::mem_read, addr, v);
    }
    [[gnu::always_inline]] void write_seen(uint16_t addr, uint8_t v) {
        if (debug_bit(core.write_bits.data(), addr)) [[unlikely]]
            debug_watch_hit(sys, core, step_pc, step_fetches, BreakKind::mem_write, addr, v);
    }
    uint8_t in(uint16_t port) {
        const uint8_t v = base.in(port);
        if (debug_bit(core.in_bits.data(), uint8_t(port))) [[unlikely]]
            debug_watch_hit(sys, core, step_pc, step_fetches, BreakKind::port_in, port, v);
        return v;
    }
    void out(uint16_t port, uint8_t v) {
        const uint8_t level = sys.machine.sound_level;
        base.out(port, v);
        if (sys.machine.sound_level != level) [[unlikely]]
            run.budget = 0;
        if (debug_bit(core.out_bits.data(), uint8_t(port))) [[unlikely]]
            debug_watch_hit(sys, core, step_pc, step_fetches, BreakKind::port_out, port, v);
    }
    void trap(CpuRegs& r) {
        const uint16_t at = uint16_t(r.pc - 2); // the ED FE
        if (rom_trap(sys, r) && (core.event_mask & DEBUG_EVENT_TRAP)) [[unlikely]]
            debug_trap_taken(core, at);
    }
    void diagnostic(const char*) {}
    [[gnu::always_inline]] bool step_stop(uint16_t pc, uint32_t fetches) {
        const uint16_t prev = step_pc;
        step_pc = pc;
        step_fetches = fetches;
        if (!debug_bit(core.check_bits, pc)) [[likely]]
            return false;
        return debug_boundary_check(sys, core, pc, prev, fetches);
    }
};

template <bool reads>
inline void debug_cpu_run_on(System& sys, DebuggerCore& core, CpuStepRun& run, uint16_t& step_pc) {
    DebugBus<reads> bus{sys, core, MachineBus{sys}, run, step_pc, 0};
    cpu_run_steps<false>(sys.cpu, bus, run);
    step_pc = bus.step_pc;
}

// cpu_run_steps<false>(sys.cpu, bus, run) on the debugger's bus, from a
// step that begins at `step_pc` (where the last one ends, on return).
void debug_cpu_run(System& sys, DebuggerCore& core, CpuStepRun& run, uint16_t& step_pc);
// The same with the memory reads looked at.
void debug_cpu_run_reads(System& sys, DebuggerCore& core, CpuStepRun& run, uint16_t& step_pc);

} // namespace quibel
