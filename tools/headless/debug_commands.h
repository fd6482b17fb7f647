// The debugging commands shared by the options (--break, --regs...) and by
// the lines of a --debug-script: their argument syntax and their output,
// one stable format (docs/debugging.md).
//
// Addresses and values are debugger expressions: decimal unless marked as
// hex (0x4000, $4000, &H4000, 4000h), registers, [byte] and w[word] of
// memory, and the symbols loaded (main, main+3).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/debugger.h"
#include "headless.h"

namespace quibel::headless {

// Each parser returns "" on success, else why the text is not accepted.

// Why an expression failed: "\"TEXT\", column N: MESSAGE".
std::string debug_expression_error(std::string_view text, const ExprValue& v);

// An expression that must give an address (0 to 0xFFFF).
std::string debug_address_parse(const Debugger& dbg, std::string_view text, uint16_t& out);
// "ADDR[,COND][,hits=N]": an execution breakpoint (stopping on the N-th
// hit whose condition holds).
std::string debug_break_parse(const Debugger& dbg, std::string_view text, BreakSpec& spec);
// "[port:]FIRST[..LAST][:r|w|rw][,COND][,hits=N]": a memory watchpoint
// (writes when no access is given), or an I/O port one with "port:".
std::string debug_watch_parse(const Debugger& dbg, std::string_view text, BreakSpec& spec);
// "EVENT[,EVENT...]" of irq, nmi, halt, trap and opcode=XX[YY] (one or two
// hex bytes), or "none": the event breaks as a DebugEventMask, and the
// opcode when one is given.
std::string debug_events_parse(std::string_view text, uint32_t& mask, uint8_t opcode[2],
                               int32_t& opcode_length);
// Sets the event breaks of such a text (all of them: those not named are
// cleared).
std::string debug_break_on(Debugger& dbg, std::string_view text);
// Hex bytes, two digits each, with or without ',' or spaces between them.
std::string debug_bytes_parse(std::string_view text, std::vector<uint8_t>& out);
// "ADDR[,LEN]" with LEN from 1 to 65536 (`len` keeps its value without one).
std::string debug_range_parse(const Debugger& dbg, std::string_view text, uint16_t& address,
                              uint32_t& len);

// Adds a breakpoint or watchpoint; "" or why the debugger refused it.
std::string debug_break_add(Debugger& dbg, const BreakSpec& spec);

// Output, on standard output.
void debug_print_regs(const Debugger& dbg);
void debug_print_memory(const Debugger& dbg, uint16_t address, uint32_t len);
void debug_print_disasm(const Debugger& dbg, uint16_t address, int count);
void debug_print_stop(const Debugger& dbg);
void debug_print_video(const Debugger& dbg);
void debug_print_video_memory(const Debugger& dbg, uint16_t address, uint32_t len);
void debug_print_stack(const Debugger& dbg);
void debug_print_counters(const Debugger& dbg);
void debug_print_breaks(const Debugger& dbg);
// The newest `count` addresses of the PC history (the newest is PC), oldest
// first, as disasm prints them.
void debug_print_history(const Debugger& dbg, uint32_t count);
// The symbol file's problems, one warning line each on stderr.
void debug_print_symbol_problems(const std::string& path, const SymbolLoadReport& report);

// Resumes the machine if the debugger holds it, and runs until the
// debugger stops it: true when it stopped within `timeout` emulated seconds.
bool debug_run_until_stop(Context& ctx, double timeout);
// After a step command: runs until the step is done, when it did not end
// at once. True when it ended within `timeout`.
bool debug_finish_step(Context& ctx, double timeout);

// Starts the trace into `path` (0, or the status of a failure, said on
// stderr); the tool's end stops it and tells why it stopped early.
int debug_trace_begin(Context& ctx, const std::string& path, const TraceOptions& options);
// "calls", "range=FIRST..LAST", "max=MB", separated by spaces.
std::string debug_trace_options_parse(const Debugger& dbg, std::string_view words,
                                      TraceOptions& options);
// After a trace stopped: 0, or STATUS_FAILED when a write failed (said on
// stderr); a trace stopped at its cap is told but is no failure.
int debug_trace_outcome(const Debugger& dbg, const std::string& path);

// Loads the symbols shipped for the BASIC ROM in use, when it is a known
// one (data/basic11.sym), so that its routines and variables have names.
void debug_rom_symbols_load(Context& ctx);

// Pushes PC and jumps to `address` (--call), so that a RET comes back.
void debug_call(Debugger& dbg, uint16_t address);

} // namespace quibel::headless
