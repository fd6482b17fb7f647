// The listing line of the PC history file: one disassembly line per
// address, in the format the debugger has always written.
#pragma once

#include "core/internal.h"

#include <cstddef>
#include <cstdint>

namespace quibel {

struct System;

inline constexpr const char* TRACE_FILE_NAME = "quibel_trace.txt"; // the PC history file

// Buffer size of one listing line, terminating zero included.
inline constexpr std::size_t DISASM_LINE_SIZE = 64;

// One disassembly line for `address` into `out` (DISASM_LINE_SIZE bytes):
// "%04x  ", the instruction bytes as "%02x" in four two-character columns,
// " \t", then the disassembler's text. Returns the instruction's length.
// Bytes are read through the memory map, wrapping at 0xFFFF.
int disasm_line(System& sys, uint16_t address, char* out);

} // namespace quibel
