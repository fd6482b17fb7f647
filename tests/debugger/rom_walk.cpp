/*
 * Finds which bytes of a 64 KB Z80 image are code by following its control flow, and prepares
 * BASIC 1.1 for that walk. flow_of decodes one instruction into its length and successors, and
 * rom_walk feeds those successors back into a stack of addresses until nothing new is reached. For
 * BASIC 1.1, basic11_boot runs a machine to the prompt and collects the NMI handlers it sees; the
 * booted machine and those handlers then go to basic11_code, whose image and entries are what
 * rom_walk takes.
 */
#include "rom_walk.h"

#include <algorithm>

#include "cpu/disasm.h"
#include "machine/machine_fixture.h"

namespace quibel::test {

namespace {

// The targets are wider than an address so that -1 can mean none: 0 is a real target, that of RST
// 00h.
struct Flow {
    int length = 1;
    bool falls = true; // the next instruction may run
    int32_t jump = -1; // a jump's target
    int32_t call = -1; // a call's or restart's target
};

// Low byte first; the second address wraps, so a word at 0xFFFF takes its high byte from address
// 0.
uint16_t word_at(std::span<const uint8_t, 65536> m, uint16_t a) {
    return uint16_t(m[a] | m[uint16_t(a + 1)] << 8);
}

Flow flow_of(std::span<const uint8_t, 65536> m, uint16_t pc) {
    uint8_t code[4];
    for (int i = 0; i < 4; ++i)
        code[i] = m[uint16_t(pc + i)];
    char text[DISASM_TEXT_SIZE];
    Flow f;
    f.length = disassemble(text, code);
    const uint8_t op = code[0];
    // The signed displacement counts from the end of the two-byte instruction: 18 FE at 0x4000
    // gives 0x4000 + 2 - 2, a jump to itself. The cast to 16 bits wraps the target and keeps it
    // from looking like the -1 of no target.
    const auto relative = [&] { return int32_t(uint16_t(pc + 2 + int8_t(code[1]))); };
    if (op == 0xC3) {
        f.jump = word_at(m, uint16_t(pc + 1));
        f.falls = false;
    } else if ((op & 0xC7) == 0xC2) {
        // The mask drops the three condition bits, so C2, CA and so on up to FA all match. A
        // conditional jump may not be taken, so falls stays true.
        f.jump = word_at(m, uint16_t(pc + 1));
    } else if (op == 0x18) {
        f.jump = relative();
        f.falls = false;
    } else if (op == 0x10 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38) {
        f.jump = relative();
    } else if (op == 0xCD || (op & 0xC7) == 0xC4) {
        // Calls, conditional or not, keep falls true, since the routine is expected to return to
        // the next instruction.
        f.call = word_at(m, uint16_t(pc + 1));
    } else if ((op & 0xC7) == 0xC7) {
        // A restart holds its address in bits 3 to 5 of the opcode: 0xCF & 0x38 is 0x08.
        f.call = op & 0x38;
    } else if (op == 0xC9 || op == 0xE9) {
        // RET and JP (HL) go where the stack or a register says, which the bytes can't tell, so
        // the path ends with no target.
        f.falls = false;
    } else if ((op == 0xDD || op == 0xFD) && code[1] == 0xE9) {
        f.falls = false;
    } else if (op == 0xED && (code[1] & 0xC7) == 0x45) {
        f.falls = false; // RETN, RETI
    }
    return f;
}

} // namespace

// The marks in `out` are added to, not cleared: an address already marked in start is not walked
// again. That also ends loops, as each address is decoded at most once.
void rom_walk(std::span<const uint8_t, 65536> memory, std::span<const uint16_t> entries,
              std::span<const InlineCall> inline_calls, RomWalk& out) {
    std::vector<uint16_t> pending(entries.begin(), entries.end());
    for (uint16_t e : entries)
        out.target[e] = 1;
    while (!pending.empty()) {
        uint16_t pc = pending.back();
        pending.pop_back();
        while (!out.start[pc]) {
            const Flow f = flow_of(memory, pc);
            out.start[pc] = 1;
            for (int i = 0; i < f.length; ++i)
                out.covered[uint16_t(pc + i)] = 1;
            uint16_t next = uint16_t(pc + f.length);
            for (const int32_t t : {f.jump, f.call}) {
                if (t < 0)
                    continue;
                out.target[size_t(t)] = 1;
                // Pushed without a look at start, so an address may wait here several times; the
                // inner loop drops the repeats.
                pending.push_back(uint16_t(t));
            }
            if (f.call >= 0) {
                out.called[size_t(f.call)] = 1;
                // The inline bytes count as covered but not as a start. With RST 08h at 0x2000,
                // next is 0x2001; that byte is marked and the walk goes on at 0x2002.
                for (const InlineCall& c : inline_calls) {
                    if (c.target == f.call) {
                        for (int i = 0; i < c.bytes; ++i)
                            out.covered[uint16_t(next + i)] = 1;
                        next = uint16_t(next + c.bytes);
                    }
                }
            }
            if (!f.falls)
                break;
            pc = next;
        }
    }
}

// The state left by the last step is not visited, so a condition that first holds there gives
// false.
bool step_until(System& sys, int steps, const std::function<bool(System&)>& visit) {
    for (int i = 0; i < steps; ++i) {
        if (visit(sys))
            return true;
        scheduler_run(sys, 1);
    }
    return false;
}

uint16_t peek16(System& sys, uint16_t address) {
    return uint16_t(bus_read(sys, address) | bus_read(sys, uint16_t(address + 1)) << 8);
}

uint16_t symbol_value(const SymbolTable& symbols, const char* name) {
    const Symbol* s = symbol_find(symbols, name);
    return s ? uint16_t(s->value) : 0;
}

std::unique_ptr<System> basic11_boot(RecordingHost& host, const std::filesystem::path& firmware,
                                     const SymbolTable& symbols, std::set<uint16_t>* nmi_handlers) {
    auto sys = basic11_system(host, firmware);
    if (!sys->firmware.has_basic11)
        return nullptr;
    const uint16_t hook = symbol_value(symbols, "hook_nmi");
    const uint16_t prompt = symbol_value(symbols, "line_input");
    step_until(*sys, 50000000, [&](System& s) {
        // 0xC3 is the opcode of JP, so the handler's address is in the two bytes after it. Looking
        // before each instruction also catches a handler that is replaced before the prompt.
        if (nmi_handlers && bus_read(s, hook) == 0xC3)
            nmi_handlers->insert(peek16(s, uint16_t(hook + 1)));
        return s.cpu.pc == prompt;
    });
    return sys;
}

Basic11Code basic11_code(std::span<const uint8_t> rom, System& booted, const SymbolTable& symbols,
                         const std::set<uint16_t>& nmi_handlers) {
    Basic11Code code;
    code.memory.assign(65536, 0);
    std::copy(rom.begin(), rom.begin() + std::min<size_t>(rom.size(), 0x4000), code.memory.begin());
    // The counter is 32 bits wide because a 16-bit one would wrap to 0 and never reach the end
    // value 0x10000.
    for (uint32_t a = 0x4000; a < 0x10000; ++a)
        code.memory[a] = bus_read(booted, uint16_t(a));
    const auto word = [&](uint32_t a) {
        return uint16_t(code.memory[a & 0xFFFF] | code.memory[(a + 1) & 0xFFFF] << 8);
    };
    code.entries = {0x0000, 0x0008, 0x0010, 0x0018, 0x0020, 0x0028, 0x0030, 0x0038, 0x0066, 0x0033};
    // Addresses may repeat among the entries; rom_walk passes over those it has already decoded.
    code.entries.insert(code.entries.end(), nmi_handlers.begin(), nmi_handlers.end());
    // Tables of addresses: statements (tokens 0x80-0xB1), functions (0xC3-0xDF).
    for (const auto& [table, count] :
         {std::pair{"statement_table", 50}, std::pair{"function_table", 29}})
        for (int i = 0; i < count; ++i)
            code.entries.push_back(word(symbol_value(symbols, table) + 2u * uint32_t(i)));
    // The operators: a precedence byte, then the routine's address.
    for (int i = 0; i < 7; ++i)
        code.entries.push_back(
            word(symbol_value(symbols, "operator_table") + 3u * uint32_t(i) + 1));
    // Tables of 3-byte entries, each a jump but the control codes' last.
    for (const auto& [table, count] :
         {std::pair{"rom_vector_table", 20}, std::pair{"screen_control_table", 32}})
        for (int i = 0; i < count; ++i)
            code.entries.push_back(uint16_t(symbol_value(symbols, table) + 3 * i));
    return code;
}

} // namespace quibel::test
