// Symbol files for the debugger: names of addresses and constants loaded
// from the text an assembler or compiler wrote, for labels in the
// disassembly and names in expressions. The caller reads the file (through
// the file layer) and passes its bytes; several files merge into one table.
//
// Each line is one of (blank lines and lines starting with ';', '#' or "//"
// are skipped; a trailing "; comment" is allowed everywhere):
//   NAME = $NNNN ; addr, public, ...  z88dk map file (a "const" is no
//                                    label; "local" names may repeat)
//   NAME = $NNNN, G: module          older z80asm map file (L: local)
//   NAME: EQU 0xNNNN                 sjasmplus symbols and exports
//   NAME EQU 0NNNNh                  pasmo symbols
//   NAME = $NNNN                     either, and hand-written
//   NNNN NAME                        a plain list, the address in hex
// Values in the EQU and '=' forms take the debugger's number syntax (decimal
// unless marked as hex); in the plain list a bare number is hex.
#pragma once

#include "core/internal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quibel {

struct Symbol {
    std::string name;
    int64_t value = 0;
    bool local = false; // module-local in a z88dk map
    bool label = true;  // may name an address in the disassembly
    int32_t file = 0;   // index into SymbolTable::files
    int32_t line = 0;   // 1-based line of its definition
    uint32_t order = 0; // definition order over all files
};

struct SymbolProblem {
    int32_t file = 0; // index into SymbolTable::files
    int32_t line = 0; // 1-based
    std::string message;
};

struct SymbolTable {
    std::vector<Symbol> symbols;    // sorted by name (case-sensitive)
    std::vector<uint32_t> by_value; // labels within 0x0000-0xFFFF, by value then preference
    std::vector<std::string> files; // source names, in load order
};

// Adds the definitions in `text` to `table`; `source` names the file in
// problems. Bad lines and a name defined again with another value (the
// first definition stays; module-local names may repeat) are appended to
// `problems`. Returns the number of
// symbols added.
int32_t symbols_load(SymbolTable& table, std::string_view source, std::string_view text,
                     std::vector<SymbolProblem>& problems);

const Symbol* symbol_find(const SymbolTable& table, std::string_view name);

// The best name for exactly `address`: among the labels there, the first
// defined, names starting with "__" (compiler internals) last.
const Symbol* symbol_at(const SymbolTable& table, uint16_t address);

struct SymbolLabel {
    const Symbol* symbol = nullptr; // null: no label within reach
    uint16_t offset = 0;
};

// The nearest label at or below `address`, at most `max_offset` bytes before.
SymbolLabel symbol_label(const SymbolTable& table, uint16_t address, uint16_t max_offset);

// "name" or "name+offset" (offset in decimal), empty without a label.
std::string symbol_label_text(const SymbolTable& table, uint16_t address, uint16_t max_offset);

// ExprSymbols::find over a SymbolTable passed as the context.
bool symbol_table_lookup(const void* table, std::string_view name, int64_t& value);

} // namespace quibel
