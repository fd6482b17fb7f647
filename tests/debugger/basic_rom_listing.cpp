// A listing of BASIC 1.1 for whoever studies the ROM or extends
// data/basic11.sym: the code reached from the ROM's entries (those of
// basic11_code, with the tables the symbol file names, and any given with
// --entry), labelled with the file's names and "L_xxxx" at other jump and
// call targets; what no walk reaches is shown as data bytes. The RAM
// hooks are followed as BASIC sets them at its first prompt. Not installed.
//
//   basic_rom_listing FIRMWARE_DIR SYMBOL_FILE [--entry XXXX]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpu/disasm.h"
#include "debugger/symbol_table.h"
#include "frontend/firmware_files.h"
#include "frontend/user_file.h"
#include "rom_walk.h"

namespace {

using namespace quibel;

void print_instruction(const std::vector<uint8_t>& memory, const SymbolTable& symbols,
                       const test::RomWalk& walk, unsigned a, int& length) {
    uint8_t code[4];
    for (int i = 0; i < 4; ++i)
        code[i] = memory[(a + unsigned(i)) & 0xFFFF];
    char text[DISASM_TEXT_SIZE];
    length = disassemble(text, code);
    char bytes[16] = {};
    for (int i = 0; i < length; ++i)
        std::snprintf(bytes + 3 * i, 4, "%02X ", code[i]);
    std::string note;
    if (length >= 3) {
        const auto w = uint16_t(code[length - 2] | code[length - 1] << 8);
        if (const Symbol* t = symbol_at(symbols, w))
            note = "  ; " + t->name;
    }
    // An entry inside this instruction (a jump into its operand bytes).
    for (int i = 1; i < length; ++i)
        if (walk.start[(a + unsigned(i)) & 0xFFFF])
            note += "  ; also entered at " + std::to_string(i) + " bytes in";
    std::printf("  %04X  %-12s %s%s\n", a, bytes, text, note.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s FIRMWARE_DIR SYMBOL_FILE [--entry XXXX]...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path firmware = argv[1];
    std::vector<uint8_t> rom(16384);
    if (!firmware_read_image(firmware / "basic11.rom", rom).ok()) {
        std::fprintf(stderr, "%s: no basic11.rom of 16384 bytes\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> text;
    if (!user_file_read(argv[2], UserFileKind::debug_text, text).ok()) {
        std::fprintf(stderr, "%s: cannot read\n", argv[2]);
        return 1;
    }
    SymbolTable symbols;
    std::vector<SymbolProblem> problems;
    symbols_load(symbols, argv[2],
                 std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                 problems);
    for (const SymbolProblem& p : problems)
        std::fprintf(stderr, "%s line %d: %s\n", argv[2], p.line, p.message.c_str());

    test::RecordingHost host;
    std::set<uint16_t> nmi_handlers;
    auto sys = test::basic11_boot(host, firmware, symbols, &nmi_handlers);
    if (!sys) {
        std::fprintf(stderr, "%s: BASIC 1.1 does not start\n", argv[1]);
        return 1;
    }
    test::Basic11Code code = test::basic11_code(rom, *sys, symbols, nmi_handlers);
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--entry") != 0) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        code.entries.push_back(uint16_t(std::strtoul(argv[i + 1], nullptr, 16)));
    }
    auto walk = std::make_unique<test::RomWalk>();
    rom_walk(std::span<const uint8_t, 65536>(code.memory.data(), 65536), code.entries,
             test::basic11_inline_calls, *walk);

    for (unsigned a = 0; a < rom.size();) {
        if (const Symbol* s = symbol_at(symbols, uint16_t(a)))
            std::printf("%s:\n", s->name.c_str());
        else if (walk->target[a])
            std::printf("L_%04X:%s\n", a, walk->called[a] ? " ; called" : "");
        if (walk->start[a]) {
            int length = 1;
            print_instruction(code.memory, symbols, *walk, a, length);
            a += unsigned(length);
            continue;
        }
        // Data up to the next instruction or label, 8 bytes a line.
        std::printf("  %04X  db", a);
        std::string chars;
        int count = 0;
        do {
            const uint8_t b = code.memory[a];
            std::printf(" %02X", b);
            chars += (b >= 0x20 && b < 0x7F) ? char(b) : '.';
            ++a;
            ++count;
        } while (a < rom.size() && count < 8 && !walk->start[a] && !walk->target[a] &&
                 !symbol_at(symbols, uint16_t(a)));
        std::printf("%*s ; %s\n", 3 * (8 - count), "", chars.c_str());
    }
    return 0;
}
