// The debugger as a service of the machine: breakpoints and watchpoints
// checked at full speed inside its run (machine_run, core/run.h), stepping,
// the machine's state read and written while stopped, expressions, symbols,
// disassembly and the instruction trace. Every frontend (the desktop window,
// the headless tool, scripts) drives the machine through this one interface.
// A public header of the core: it takes and gives text, bytes and a
// DebugTraceSink; the frontend library's frontend/debug_files.h reads and
// writes the debugger's files with them.
//
// Made on the machine (`Debugger dbg(sys)`, which it must not outlive), or
// reached as the facade's `emulator.debugger()`. While stopped, the run
// gives silence and the machine does not advance (as when paused); the frame
// stays the one of the stop. A stop is reported by an
// `EventKind::debugger_stopped` event whose `Event::stop` says why, and by
// `stopped()` / `last_stop()`.
//
// With no breakpoint, watchpoint or event break set, the machine runs exactly
// as without a debugger, and as fast. Debugging never changes emulation: a
// run with breakpoints that are never hit gives the same frames, sound and
// state as one without.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/debugger_values.h"
#include "core/events.h"
#include "core/file_outcome.h"

namespace quibel {

struct System;
struct DebuggerCore;

// What a breakpoint watches.
enum class BreakKind : uint8_t {
    exec,      // an instruction starting in [first, last] is about to execute
    mem_read,  // the CPU reads memory in [first, last] (opcode fetches excluded)
    mem_write, // the CPU writes memory in [first, last]
    mem_rw,    // either
    port_in,   // IN from a port whose low byte is in [first, last]
    port_out,  // OUT to such a port
    port_io,   // either
};

struct BreakSpec {
    BreakKind kind = BreakKind::exec;
    uint16_t first = 0;
    uint16_t last = 0; // == first for a single address
    // An expression (debugger expression syntax); empty: always true. For
    // watchpoints the value read or written is the pseudo-register VALUE and
    // the address ADDR, so "VALUE > 10" stops on writes of more than 10.
    std::string condition;
    uint32_t hit_count = 0; // stop on the n-th hit whose condition holds; 0 or 1: the first
    bool enabled = true;
    bool temporary = false; // removed when it stops the machine ("run to here")
};

struct BreakInfo {
    int32_t id = 0; // stable for the breakpoint's life, never reused in a session
    BreakSpec spec;
    uint32_t hits = 0; // hits counted so far (condition true)
};

// Events that can stop the machine, as a mask.
enum DebugEventMask : uint32_t {
    DEBUG_EVENT_NONE = 0,
    DEBUG_EVENT_IRQ = 1u << 0,    // a maskable interrupt is accepted
    DEBUG_EVENT_NMI = 1u << 1,    // an NMI is accepted
    DEBUG_EVENT_HALT = 1u << 2,   // HALT is executed
    DEBUG_EVENT_OPCODE = 1u << 3, // the opcode of break_opcode_set is about to execute
    DEBUG_EVENT_TRAP = 1u << 4,   // a ROM trap (the tape's patched routines) has run
};

// The Z80's registers, all of them.
struct DebugRegs {
    uint16_t af = 0, bc = 0, de = 0, hl = 0;
    uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
    uint16_t ix = 0, iy = 0, sp = 0, pc = 0, wz = 0;
    uint8_t i = 0, r = 0, im = 0;
    bool iff1 = false, iff2 = false;
    bool halted = false;
};

// The EF9345 as the debugger shows it.
struct DebugVideo {
    uint8_t r[8] = {};  // R0..R7 (R0 the command register)
    uint8_t status = 0; // status register as the CPU would read it
    uint8_t tgs = 0, mat = 0, pat = 0, dor = 0, ror = 0;
    bool busy = false; // a command is still executing
};

struct DebugCounters {
    uint64_t cycles = 0;       // T-states since the last hard reset
    uint64_t stopwatch = 0;    // T-states since stopwatch_reset()
    uint64_t instructions = 0; // instructions since the last hard reset
    uint32_t frame = 0;        // frames since the last hard reset
    int32_t line = 0;          // display line being drawn
};

struct DisasmLine {
    uint16_t address = 0;
    uint8_t length = 1;
    uint8_t bytes[4] = {};
    std::string label;   // the symbol at this address, if any
    std::string text;    // mnemonic and operands, upper case, addresses as symbols where known
    int32_t target = -1; // jump, call or relative target, else -1
};

struct ExprValue {
    bool ok = false;
    int64_t value = 0;
    std::string error;  // why it failed, in English, for logs and scripts
    int32_t column = 0; // 1-based column of the fault
};

struct SymbolLoadReport {
    int32_t loaded = 0;
    struct Problem {
        int32_t line = 0;
        std::string text; // "bad line", "collision with NAME at ..."
    };
    std::vector<Problem> problems;
};

struct TraceOptions {
    uint16_t first = 0, last = 0xFFFF; // PC range traced
    bool calls_only = false;           // only CALL, RST and accepted interrupts
    uint64_t max_bytes = 64ull << 20;  // the trace stops when the file would pass this
};

enum class TraceState : uint8_t { off, running, stopped_cap, stopped_error };

// Where the trace's bytes go, in order. A failure stops the trace with it.
class DebugTraceSink {
  public:
    virtual ~DebugTraceSink() = default;
    virtual FileOutcome write(std::span<const uint8_t> bytes) = 0;
};

// One call stack frame as inferred from the CALLs and interrupts seen.
struct DebugFrame {
    uint16_t call_pc = 0;   // address of the CALL/RST (or the interrupted PC)
    uint16_t target = 0;    // where it went
    uint16_t return_to = 0; // return address pushed
    uint16_t sp = 0;        // SP after the push
};

class Debugger {
  public:
    explicit Debugger(System& sys);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // --- Breakpoints and watchpoints --------------------------------------
    // Returns the new id, or 0 with `error` set (a bad condition: its column).
    int32_t break_add(const BreakSpec& spec, ExprValue* error = nullptr);
    bool break_change(int32_t id, const BreakSpec& spec, ExprValue* error = nullptr);
    bool break_enable(int32_t id, bool enabled);
    bool break_remove(int32_t id);
    void break_clear();
    std::vector<BreakInfo> breaks() const;
    void event_break_set(uint32_t mask); // DebugEventMask bits
    uint32_t event_break() const;
    // The opcode of DEBUG_EVENT_OPCODE: up to two bytes (prefix 0xCB, 0xED,
    // 0xDD, 0xFD then the opcode); length 1 or 2.
    void break_opcode_set(uint8_t first, uint8_t second, int32_t length);

    // --- Run control --------------------------------------------------------
    bool stopped() const;
    DebugStop last_stop() const;
    void break_now(); // stops before the next instruction
    void resume();    // continue at full speed
    // Steps run synchronously when they complete within a bounded time
    // (step_into always); the others resume and stop later through run().
    void step_into();
    void step_over(); // CALL/cc taken or not, RST, DJNZ, LDIR/LDDR/CPIR/CPDR/INIR/..., HALT
    void step_out();  // until the current subroutine returns (SP above its frame)
    void run_to(uint16_t address);
    void run_instructions(uint64_t count);
    void run_cycles(uint64_t tstates);

    // --- State (meant while stopped) ---------------------------------------
    DebugRegs regs() const;
    void regs_set(const DebugRegs& regs);
    // By name as expressions name them (A, F, BC, HL', IX, SP, PC, I, R, IM,
    // IFF1, IFF2, WZ; flags Z CF S PV HF N): false for an unknown name.
    bool reg_set(std::string_view name, uint32_t value);
    uint8_t peek(uint16_t address) const;           // through the memory map, no side effect
    void poke(uint16_t address, uint8_t value);     // through the memory map and write floor
    void poke_raw(uint16_t address, uint8_t value); // write floor lowered: ROM patching
    void memory_read(uint16_t address, std::span<uint8_t> out) const; // wraps at 0xFFFF
    DebugVideo video() const;
    void video_reg_set(int32_t index, uint8_t value);
    uint8_t vram_peek(uint16_t address) const; // 16 KB
    // The last byte written to an output port or latched for an input port
    // (keyboard rows, joysticks), as the machine keeps it; no side effect.
    uint8_t port_latch(uint8_t port) const;
    void vram_poke(uint16_t address, uint8_t value);
    DebugCounters counters() const;
    void stopwatch_reset();
    // PC history, oldest first, up to out.size() entries; returns the count.
    size_t pc_history(std::span<uint16_t> out) const;
    std::vector<DebugFrame> call_stack() const; // innermost last

    // --- Expressions, symbols, disassembly ------------------------------------
    ExprValue eval(std::string_view expression) const;
    // Loads a symbol file's text (z88dk map, pasmo/sjasmplus output, ADDR NAME
    // list); `origin` names it in problems. Merges with those loaded before.
    SymbolLoadReport symbols_load(std::string_view origin, std::string_view text);
    void symbols_clear();
    bool symbol_address(std::string_view name, uint16_t& address) const;
    std::string symbol_label(uint16_t address) const; // "name", "name+3" or ""
    DisasmLine disasm(uint16_t address) const;

    // --- The window's persisted values and tools ---------------------------
    // Kept in the settings file: the window's breakpoint, dump and load
    // addresses and fill byte.
    DebuggerValues persisted() const;
    void persisted_set(const DebuggerValues& values);
    // Bytes from `address` on (16-bit wrap), ROM included; refused when they
    // pass the 64 KB address space (nothing written).
    bool load_bytes(uint16_t address, std::span<const uint8_t> bytes);
    // `count` bytes of `value` from `address` through the memory map (the
    // ROM stays as it is).
    void fill(uint16_t address, uint8_t value, uint32_t count);
    // The PC history (10000 entries, oldest first) as one disassembly line
    // each: "addr  bytes \tmnemonic".
    std::string history_text() const;

    // --- Trace ------------------------------------------------------------------
    // One line per executed instruction into the sink as the machine runs:
    // address, bytes, disassembly with symbols, registers, T-state (an
    // earlier trace is stopped).
    void trace_start(std::unique_ptr<DebugTraceSink> sink, const TraceOptions& options);
    void trace_stop();
    TraceState trace_state() const;
    FileOutcome trace_outcome() const; // why it stopped (stopped_error)

  private:
    System& sys_;
    std::unique_ptr<DebuggerCore> core_;
};

// Whether every line of `text` is a symbol definition, a comment or blank,
// with one definition at least: a text file beside a program is taken as
// its symbols only then.
bool symbols_text_parses(std::string_view text);

} // namespace quibel
