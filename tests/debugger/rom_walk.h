// Follows the code of a 64 KB memory image from its entry points, as a
// listing would: every instruction reached through fall-through, jumps,
// calls and restarts, with the calls whose return address is followed by
// inline bytes (a restart that checks the next character against the byte
// after it) skipped over as data. Used to check that a name given to code
// starts an instruction, and by the listing tool; with what both need of
// BASIC 1.1: a machine booted to its prompt and the entries of its code.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "debugger/symbol_table.h"
#include "machine/system.h"
#include "support/recording_host.h"

namespace quibel::test {

// A routine whose callers place `bytes` data bytes after the call.
struct InlineCall {
    uint16_t target;
    uint8_t bytes;
};

struct RomWalk {
    std::array<uint8_t, 65536> start{};   // 1 at the first byte of each instruction reached
    std::array<uint8_t, 65536> covered{}; // 1 at each byte of those instructions
    std::array<uint8_t, 65536> target{};  // 1 where a jump, call or restart lands
    std::array<uint8_t, 65536> called{};  // 1 where a call or restart lands
};

// Walks `memory` (all 65536 addresses) from each of `entries`.
void rom_walk(std::span<const uint8_t, 65536> memory, std::span<const uint16_t> entries,
              std::span<const InlineCall> inline_calls, RomWalk& out);

// BASIC 1.1's RST 08h (rst_syntax_check) takes the byte after it.
inline constexpr std::array<InlineCall, 1> basic11_inline_calls{{{0x0008, 1}}};

// Steps the machine one instruction at a time (as the debugger does) for at
// most `steps` instructions, calling `visit` before each; stops when it
// returns true. Returns whether it did.
bool step_until(System& sys, int steps, const std::function<bool(System&)>& visit);

uint16_t peek16(System& sys, uint16_t address);

// The value of `name` in `symbols`, 0 when absent.
uint16_t symbol_value(const SymbolTable& symbols, const char* name);

// BASIC 1.1 from `firmware`, from power-on to its first prompt (PC at
// line_input, after the start-up tune); `nmi_handlers` receives each
// address the start-up places in hook_nmi. Null when the firmware lacks
// BASIC 1.1.
std::unique_ptr<System> basic11_boot(RecordingHost& host, const std::filesystem::path& firmware,
                                     const SymbolTable& symbols,
                                     std::set<uint16_t>* nmi_handlers = nullptr);

// What to walk for BASIC 1.1: the ROM as shipped (`rom`, without the tape
// patches) and the RAM of `booted` with its hooks; entered at the reset,
// the restarts, the interrupt, the NMI, the program reset (0x0033), the
// handlers of `nmi_handlers` and each entry of the ROM's tables of code
// (statement_table, function_table, operator_table, rom_vector_table,
// screen_control_table).
struct Basic11Code {
    std::vector<uint8_t> memory; // 65536 bytes
    std::vector<uint16_t> entries;
};
Basic11Code basic11_code(std::span<const uint8_t> rom, System& booted, const SymbolTable& symbols,
                         const std::set<uint16_t>& nmi_handlers);

} // namespace quibel::test
