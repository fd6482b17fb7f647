// The debugger's logic: listing lines, memory patching and loading, the
// stepping and timed-run engine and the trace file. The window in src/host
// only shows what these functions produce and calls them from its buttons.
//
// The persisted values (breakpoint, dump and load addresses, fill byte) live
// in Settings::debugger; the run state lives in DebuggerState.
#pragma once

#include "core/internal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/user_file.h"

namespace quibel {

struct System;

inline constexpr int DEBUG_TICK_MS = 100;                   // period of the run timer
inline constexpr int DEBUG_TICK_INSTRUCTIONS = 5000;        // instructions per timer tick
inline constexpr int DEBUG_PC_LINES = 20;                   // disassembly lines from PC
inline constexpr int DEBUG_DUMP_SPAN = 4096;                // bytes listed from dump_address
inline constexpr int DEBUG_FILL_SIZE = 4096;                // bytes written by "Load 4Kbytes"
inline constexpr std::size_t DEBUG_CLIPBOARD_LIMIT = 64996; // bytes of text copied at most
inline constexpr const char* TRACE_FILE_NAME = "quibel_trace.txt";

// Buffer sizes of one listing line, terminating zero included.
inline constexpr std::size_t DISASM_LINE_SIZE = 64;
inline constexpr std::size_t HEX_LINE_SIZE = 4 + 16 * 3 + 2 + 16 + 1;

enum class DebugRunMode : int32_t {
    free_run = 0,      // breakpoint disabled: runs until "Stop"
    to_breakpoint = 1, // stops when PC reaches run_target
    single_step = 2,
    step_over = 3, // stops at the instruction after a call or HALT
};

struct DebuggerState {
    DebugRunMode run_mode = DebugRunMode::free_run;
    uint16_t run_target = 0;       // PC at which a timed run stops
    int32_t step_over_target = -1; // address after the call or HALT at PC, else -1
    bool running = false;          // the run timer is active
    bool saved_pause = false;      // pause flag found when the window opened
};

// One disassembly line for `address` into `out` (DISASM_LINE_SIZE bytes):
// "%04x  ", the instruction bytes as "%02x" in four two-character columns,
// " \t", then the disassembler's text. Returns the instruction's length.
// Bytes are read through the memory map, wrapping at 0xFFFF.
int disasm_line(System& sys, uint16_t address, char* out);

// One hex dump line into `out` (HEX_LINE_SIZE bytes): "%04x", "\t%02x" for
// each of the 16 bytes, two spaces, the bytes as characters ('.' for bytes
// outside 0x20-0x7F).
void hex_dump_line(uint16_t address, const uint8_t* bytes16, char* out);

// Reads a hexadecimal edit: leading blanks skipped, then up to `max_digits`
// hex digits; the valid prefix counts, no digit at all reads as 0.
uint32_t parse_hex(std::string_view text, int max_digits);

// Recomputes step_over_target from the instruction at PC: the next address
// when its text holds "CALL" or "HALT", else -1.
void debugger_compute_step_over(System& sys, DebuggerState& st);

// Lists shown by the window.
std::vector<std::string> debugger_pc_lines(System& sys); // 20 lines from PC, upper case
std::vector<std::string> debugger_dump_disassembly(System& sys, uint16_t from); // upper case
std::vector<std::string> debugger_dump_hex(System& sys, uint16_t from);
std::vector<std::string> debugger_port_lines(System& sys); // ports 0x80, 0xA0, 0xC0
std::vector<std::string> debugger_vram_lines(System& sys); // 0000 to 3ff0

// Sets the breakpoint (also the run target), as each run button does.
void debugger_set_breakpoint(System& sys, DebuggerState& st, uint16_t address);

// Executes one instruction (one scheduler call of one cycle, events and
// PC history included) and redraws the emulated screen.
void debugger_step(System& sys, DebuggerState& st);

// The three run buttons, after debugger_set_breakpoint and
// debugger_compute_step_over. They set st.running when the timer must run.
void debugger_run_to_breakpoint(DebuggerState& st, bool breakpoint_disabled);
void debugger_next_step(System& sys, DebuggerState& st);
void debugger_subroutine_jump(System& sys, DebuggerState& st);
void debugger_stop(System& sys, DebuggerState& st);

// One tick of the run timer: up to 5000 instructions, stopping (running =
// false, step_over_target recomputed) when PC reaches run_target in modes 1
// to 3. Returns true when the run stopped.
bool debugger_run_tick(System& sys, DebuggerState& st);

// "Modify": writes one byte with the write floor lowered to 0, so the ROM
// image can be patched; the other limits of the memory map still apply.
void debugger_modify(System& sys, uint16_t address, uint8_t value);
// "Load binary file": the file's bytes from `address` on (16-bit wrap), ROM
// included. Fails when the file cannot be read or exceeds the 64 KB address
// space (nothing written).
FileOutcome debugger_load_binary(System& sys, uint16_t address, const char* path);
// "Load 4Kbytes": 4096 bytes of `value` from `address` (16-bit wrap) through
// the normal memory map, so the ROM is left unchanged.
void debugger_fill_4k(System& sys, uint16_t address, uint8_t value);

// Writes the 10000 entries of the PC history, oldest first, one
// disasm_line each ending in LF, to `path` (replaced atomically). Fails when
// it cannot be written.
FileOutcome debugger_write_trace(System& sys, const char* path);

// The clipboard text of selected list lines: tabs become spaces, each line
// ends in CR LF, and copying stops before a line that would take the text
// past DEBUG_CLIPBOARD_LIMIT bytes.
std::string debugger_clipboard_text(const std::vector<std::string>& lines);

} // namespace quibel
