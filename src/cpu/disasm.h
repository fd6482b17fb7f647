// Z80 disassembler: one instruction of a byte buffer to one line of text.
// Independent of the execution core; it never touches CpuRegs or a bus.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>

namespace quibel {

// Mnemonic templates, one per opcode byte of each opcode space. Placeholders:
// '%' index letter (X after DD, Y after FD), '^' index displacement (two hex
// digits), '*' 8-bit operand, '#' 16-bit operand, '@' signed byte ("+05",
// "-80"); each numeric placeholder is followed by a literal 'h'.
extern const std::array<const char*, 256> mnemonics_main;     // first byte
extern const std::array<const char*, 256> mnemonics_cb;       // byte after CB
extern const std::array<const char*, 256> mnemonics_ed;       // byte after ED
extern const std::array<const char*, 256> mnemonics_index;    // byte after DD / FD
extern const std::array<const char*, 256> mnemonics_index_cb; // fourth byte of DD CB d op

// Minimum destination size for disassemble().
inline constexpr int DISASM_TEXT_SIZE = 32;

// Writes the text of the instruction at `code` (4 readable bytes) into `out`
// (at least DISASM_TEXT_SIZE characters, zero-terminated) and returns its
// length in bytes, 1 to 4.
int disassemble(char* out, const uint8_t* code);

} // namespace quibel
