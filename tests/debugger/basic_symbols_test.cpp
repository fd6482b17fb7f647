// The symbols shipped for BASIC 1.1 (data/basic11.sym): the file loads
// cleanly and is found by the ROM's SHA-1; each name given to code starts
// an instruction of the ROM as its own entries lead to it; the tables agree
// with the ROM's keyword list; and BASIC 1.1 running in the machine goes
// through the named routines and variables as their comments say.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/debugger.h"
#include "debugger/symbol_table.h"
#include "frontend/debug_files.h"
#include "frontend/emulator.h"
#include "frontend/firmware_id.h"
#include "frontend/rom_symbols.h"
#include "frontend/sha1.h"
#include "input/keysim.h"
#include "rom_walk.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;
using test::peek16;
using test::step_until;

const char* const BASIC11_SHA1 = rom_symbols_known[0].sha1;

struct SymbolLine {
    uint16_t address;
    std::string name;
    std::string section; // code, data or ram
    std::string comment;
    int line;
};

// The shipped file, from the source tree's data folder.
fs::path shipped_file() {
    const std::vector<fs::path> folders{fs::path(QUIBEL_SOURCE_DATADIR)};
    return rom_symbols_find(BASIC11_SHA1, folders);
}

std::string file_text(const fs::path& path) {
    const std::vector<uint8_t> bytes = test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Each symbol line with the section ("; [code] ...") it stands in.
std::vector<SymbolLine> symbol_lines(const std::string& text) {
    static const std::regex section(R"(^; \[(\w+)\].*)");
    static const std::regex symbol(R"(^([0-9A-F]{4}) +(\S+) *(?:; *(.*))?$)");
    std::vector<SymbolLine> out;
    std::string current;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        std::smatch m;
        if (std::regex_match(line, m, section))
            current = m[1];
        else if (std::regex_match(line, m, symbol))
            out.push_back({uint16_t(std::stoi(m[1], nullptr, 16)), m[2], current, m[3], number});
    }
    return out;
}

class Basic11Symbols {
  public:
    Basic11Symbols() {
        const std::string text = file_text(shipped_file());
        std::vector<SymbolProblem> problems;
        symbols_load(table_, "basic11.sym", text, problems);
        lines_ = symbol_lines(text);
    }
    uint16_t operator()(const char* name) const {
        const Symbol* s = symbol_find(table_, name);
        EXPECT_NE(s, nullptr) << name;
        return s ? uint16_t(s->value) : 0;
    }
    const std::vector<SymbolLine>& lines() const { return lines_; }
    const SymbolTable& table() const { return table_; }

  private:
    SymbolTable table_;
    std::vector<SymbolLine> lines_;
};

TEST(Basic11SymbolFile, LoadsWithoutProblemsOneNamedAndExplainedAddressALine) {
    const fs::path path = shipped_file();
    ASSERT_FALSE(path.empty()) << "data/basic11.sym not found";
    const std::string text = file_text(path);
    SymbolTable table;
    std::vector<SymbolProblem> problems;
    const int32_t added = symbols_load(table, "basic11.sym", text, problems);
    for (const SymbolProblem& p : problems)
        ADD_FAILURE() << "line " << p.line << ": " << p.message;
    const std::vector<SymbolLine> lines = symbol_lines(text);
    EXPECT_EQ(size_t(added), lines.size());
    EXPECT_GT(lines.size(), 100u);

    static const std::regex style("[a-z][a-z0-9]*(_[a-z0-9]+)*");
    std::set<uint16_t> addresses;
    for (const SymbolLine& s : lines) {
        EXPECT_TRUE(std::regex_match(s.name, style)) << "line " << s.line << ": " << s.name;
        EXPECT_GE(s.comment.size(), 2u)
            << "line " << s.line << ": " << s.name << " is not explained";
        EXPECT_TRUE(addresses.insert(s.address).second)
            << "line " << s.line << ": a second name for " << s.address;
        ASSERT_TRUE(s.section == "code" || s.section == "data" || s.section == "ram")
            << "line " << s.line << ": " << s.name << " in no section";
        if (s.section == "ram") {
            EXPECT_GE(s.address, 0x4000) << s.name;
        } else if (s.section == "data") {
            EXPECT_LT(s.address, 0x4000) << s.name;
        }
        // Each names its address in the disassembly.
        const Symbol* at = symbol_at(table, s.address);
        ASSERT_NE(at, nullptr) << s.name;
        EXPECT_EQ(at->name, s.name);
    }

    // As the desktop and the headless tool load it: through the file layer
    // into the debugging service.
    Emulator emu;
    SymbolLoadReport report;
    ASSERT_TRUE(debugger_symbols_load_file(emu.debugger(), path.string(), &report).ok());
    EXPECT_EQ(size_t(report.loaded), lines.size());
    EXPECT_TRUE(report.problems.empty());
    uint16_t address = 0;
    EXPECT_TRUE(emu.debugger().symbol_address("key_scan", address));
    EXPECT_EQ(address, 0x02A7);
    EXPECT_EQ(emu.debugger().symbol_label(0x02A9), "key_scan+2");
}

TEST(Basic11SymbolFile, IsFoundByTheRomIdentity) {
    // The frontend's table names the dump the firmware table knows.
    const KnownFirmware* known = firmware_identify(FirmwareSlot::basic11, BASIC11_SHA1);
    ASSERT_NE(known, nullptr);

    const fs::path data(QUIBEL_SOURCE_DATADIR);
    const std::vector<fs::path> folders{data};
    EXPECT_EQ(rom_symbols_find(BASIC11_SHA1, folders), data / "basic11.sym");
    std::string upper = BASIC11_SHA1;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return char(std::toupper(uint8_t(c))); });
    EXPECT_EQ(rom_symbols_find(upper, folders), data / "basic11.sym");
    // Another ROM (BASIC 1.0, a user's image) has none.
    EXPECT_TRUE(rom_symbols_find("0000000000000000000000000000000000000000", folders).empty());
    EXPECT_TRUE(rom_symbols_find("", folders).empty());

    // The first folder holding a regular file of that name wins; a folder
    // where the name is something else is passed over.
    test::TempDir dir;
    fs::create_directories(dir / "a" / "basic11.sym");
    fs::create_directories(dir / "b");
    { std::ofstream(dir / "b" / "basic11.sym") << "0000 reset\n"; }
    const std::vector<fs::path> mixed{dir / "none", dir / "a", dir / "b", data};
    EXPECT_EQ(rom_symbols_find(BASIC11_SHA1, mixed), dir / "b" / "basic11.sym");
    const std::vector<fs::path> empty{dir / "none", dir / "a"};
    EXPECT_TRUE(rom_symbols_find(BASIC11_SHA1, empty).empty());

    // The default folders end with the source tree's data when run from a build.
    EXPECT_EQ(rom_symbols_find(BASIC11_SHA1).filename(), "basic11.sym");
}

// --- On the ROM itself -------------------------------------------------------

struct Rom {
    std::vector<uint8_t> bytes;
    bool known = false;
};

Rom basic11_rom(const fs::path& firmware) {
    Rom rom;
    rom.bytes = test::read_file(firmware / "basic11.rom");
    rom.known = rom.bytes.size() == 16384 && sha1_hex(sha1(rom.bytes)) == BASIC11_SHA1;
    return rom;
}

uint16_t word_at(std::span<const uint8_t> m, size_t a) {
    return uint16_t(m[a] | m[a + 1] << 8);
}

// The ROM's keywords in token order, from keyword_table.
std::vector<std::string> keywords(std::span<const uint8_t> rom, uint16_t table) {
    std::vector<std::string> out;
    for (size_t a = table; a < rom.size() && rom[a] != 0x80; ++a) {
        if (rom[a] & 0x80)
            out.emplace_back();
        if (!out.empty())
            out.back() += char(rom[a] & 0x7F);
    }
    return out;
}

std::string symbol_name_of(const char* prefix, std::string keyword) {
    std::string name = prefix;
    for (char c : keyword)
        if (std::isalpha(uint8_t(c)))
            name += char(std::tolower(uint8_t(c)));
    return name;
}

constexpr int STATEMENTS = 50; // tokens 0x80-0xB1: statement_dispatch refuses 0xB2 and up
constexpr int FUNCTIONS = 29;  // tokens 0xC3-0xDF
constexpr int FIRST_FUNCTION = 0xC3 - 0x80;

TEST(Basic11SymbolFile, TablesMatchTheRomKeywords) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    const Rom rom = basic11_rom(firmware);
    ASSERT_TRUE(rom.known) << "basic11.rom is not the known BASIC 1.1 dump";
    const Basic11Symbols sym;
    const std::vector<std::string> words = keywords(rom.bytes, sym("keyword_table"));
    ASSERT_EQ(words.size(), size_t(FIRST_FUNCTION + FUNCTIONS));
    EXPECT_EQ(words[0], "END");
    EXPECT_EQ(words[STATEMENTS - 1], "NEW");
    EXPECT_EQ(words[FIRST_FUNCTION], "SGN");
    EXPECT_EQ(words.back(), "MID$");

    // Every stmt_ and fn_ name is its keyword's entry of the table, and
    // every table entry in the ROM is named (those in RAM are hooks).
    int named = 0;
    const auto check = [&](const char* prefix, uint16_t table, int first, int count) {
        for (int i = 0; i < count; ++i) {
            const uint16_t target = word_at(rom.bytes, table + 2 * size_t(i));
            const std::string name = symbol_name_of(prefix, words[size_t(first + i)]);
            const Symbol* s = symbol_find(sym.table(), name);
            if (target >= 0x4000) {
                EXPECT_EQ(s, nullptr) << name << " is reached through RAM";
                continue;
            }
            ASSERT_NE(s, nullptr) << name;
            EXPECT_EQ(s->value, target) << name;
            ++named;
        }
    };
    check("stmt_", sym("statement_table"), 0, STATEMENTS);
    check("fn_", sym("function_table"), FIRST_FUNCTION, FUNCTIONS);
    EXPECT_EQ(named, STATEMENTS + FUNCTIONS - 4); // DISK, MODEM, USR and LPEN go to RAM
    int prefixed = 0;
    for (const SymbolLine& s : sym.lines())
        prefixed += s.name.rfind("stmt_", 0) == 0 || s.name.rfind("fn_", 0) == 0;
    EXPECT_EQ(prefixed, named);
    // The statement token's table is the one statement_dispatch reads.
    EXPECT_EQ(rom.bytes[sym("statement_dispatch") + 15], 0x21); // LD HL,statement_table
    EXPECT_EQ(word_at(rom.bytes, sym("statement_dispatch") + 16), sym("statement_table"));

    // The operators' routines take the left operand from the stack into
    // BCDE, then run (or jump to) the named routine.
    const char* const operators[] = {"fp_add", "fp_subtract", "fp_multiply", "fp_divide"};
    for (size_t i = 0; i < std::size(operators); ++i) {
        const uint16_t routine = word_at(rom.bytes, sym("operator_table") + 3 * i + 1);
        EXPECT_EQ(rom.bytes[routine], 0xC1) << operators[i];     // POP BC
        EXPECT_EQ(rom.bytes[routine + 1], 0xD1) << operators[i]; // POP DE
        const uint16_t next = rom.bytes[routine + 2] == 0xC3 ? word_at(rom.bytes, routine + 3u)
                                                             : uint16_t(routine + 2);
        EXPECT_EQ(next, sym(operators[i]));
    }

    // Entries that are a jump or a call to another named one, `offset`
    // bytes in.
    const struct {
        const char* from;
        int offset;
        uint8_t opcode; // JP nn or CALL nn
        const char* to;
    } links[] = {
        {"reset", 0, 0xC3, "cold_start"},
        {"program_reset_entry", 0, 0xC3, "warm_start"},
        {"rst_char_out", 0, 0xC3, "char_out"},
        {"rst_user", 0, 0xC3, "hook_rst30"},
        {"nmi", 0, 0xC3, "hook_nmi"},
        {"irq_handler", 0, 0xCD, "hook_irq"},
        {"char_out", 0, 0xCD, "hook_char_out"},
        {"stmt_print", 0, 0xCD, "hook_print"},
        {"new_line", 0, 0xCD, "hook_new_line"},
        {"line_input", 0, 0xCD, "hook_line_input"},
        {"stmt_play", 0, 0xCD, "hook_play"},
        {"stmt_sound", 0, 0xCD, "hook_sound"},
        {"tape_put_byte", 3, 0xCD, "tape_write_byte"}, // after saving HL, DE and BC
        {"tape_get_byte", 3, 0xCD, "tape_read_byte"},
    };
    for (const auto& l : links) {
        const size_t at = sym(l.from) + size_t(l.offset);
        EXPECT_EQ(rom.bytes[at], l.opcode) << l.from;
        EXPECT_EQ(word_at(rom.bytes, at + 1), sym(l.to)) << l.from << " -> " << l.to;
    }
}

// BASIC 1.1 at its first prompt.
std::unique_ptr<System> booted(test::RecordingHost& host, const fs::path& firmware,
                               std::set<uint16_t>* nmi_handlers = nullptr) {
    const Basic11Symbols sym;
    auto sys = test::basic11_boot(host, firmware, sym.table(), nmi_handlers);
    EXPECT_TRUE(sys && sys->cpu.pc == sym("line_input")) << "BASIC 1.1 did not reach its prompt";
    return sys;
}

TEST(Basic11SymbolFile, CodeNamesStartInstructionsAndDataNamesLieOutsideTheCode) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    const Rom rom = basic11_rom(firmware);
    ASSERT_TRUE(rom.known) << "basic11.rom is not the known BASIC 1.1 dump";
    test::RecordingHost host;
    std::set<uint16_t> nmi_handlers;
    auto sys = booted(host, firmware, &nmi_handlers);
    const Basic11Symbols sym;

    const test::Basic11Code code = test::basic11_code(rom.bytes, *sys, sym.table(), nmi_handlers);
    // The NMI handlers the start-up puts in hook_nmi.
    EXPECT_EQ(nmi_handlers, (std::set<uint16_t>{sym("nmi_boot_english"), sym("nmi_handler")}));
    // Tables of 3-byte entries, each a jump but the control codes' last.
    for (const auto& [table, count, jumps] :
         {std::tuple{"rom_vector_table", 20, 20}, std::tuple{"screen_control_table", 32, 31}}) {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(code.memory[sym(table) + 3 * size_t(i)] == 0xC3, i < jumps)
                << table << " entry " << i;
    }
    auto walk = std::make_unique<test::RomWalk>();
    test::rom_walk(std::span<const uint8_t, 65536>(code.memory.data(), 65536), code.entries,
                   test::basic11_inline_calls, *walk);

    int named_code = 0;
    for (const SymbolLine& s : sym.lines()) {
        if (s.section == "code") {
            EXPECT_TRUE(walk->start[s.address]) << s.name << " does not start an instruction";
            ++named_code;
        } else if (s.section == "data") {
            EXPECT_FALSE(walk->covered[s.address]) << s.name << " lies in code";
        }
    }
    EXPECT_GT(named_code, 150);
}

// --- BASIC 1.1 running --------------------------------------------------------

// Types `line` and RETURN through the keyboard simulation, which hands the
// characters to the key scan; the line itself then runs as the test steps.
void type_line(System& sys, const std::string& line) {
    ASSERT_TRUE(sim_set_text(sys, line + "\r"));
    sim_start(sys);
    for (int tick = 0; tick < 100 && sys.keysim.text_pos <= line.size(); ++tick)
        sim_tick(sys);
    ASSERT_EQ(sys.cpu.pc, ROM_KEY_RETURN);
    ASSERT_EQ(sys.cpu.a, '\r');
    sim_stop(sys);
}

// The addresses reached before BASIC waits for the next line.
std::set<uint16_t> run_line(System& sys, const Basic11Symbols& sym,
                            const std::function<void(System&)>& visit = {}) {
    std::set<uint16_t> reached;
    const uint16_t prompt = sym("line_input");
    bool back = step_until(sys, 3000000, [&](System& s) {
        reached.insert(s.cpu.pc);
        if (visit)
            visit(s);
        return s.cpu.pc == prompt;
    });
    EXPECT_TRUE(back) << "BASIC did not come back to its prompt";
    return reached;
}

TEST(Basic11Running, WaitingForAKeyGoesThroughTheKeyScan) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;
    std::set<uint16_t> reached;
    step_until(*sys, 400000, [&](System& s) {
        reached.insert(s.cpu.pc);
        return false;
    });
    for (const char* name : {"key_scan", "key_scan_return", "key_read", "editor_get_key",
                             "break_check", "irq_handler", "irq_exit"})
        EXPECT_TRUE(reached.count(sym(name))) << name;
    // Idle, the cursor stands after the prompt's line, and the key scan
    // returns the same key (none) each time.
    EXPECT_EQ(bus_read(*sys, sym("sysvar_last_key")), 0);
    EXPECT_EQ(bus_read(*sys, sym("sysvar_cursor_x")), 1);
    EXPECT_EQ(peek16(*sys, sym("sysvar_program_start")), 0x49FC);
    EXPECT_EQ(peek16(*sys, sym("sysvar_current_line")), 0xFFFF);
}

TEST(Basic11Running, EveryInterruptEntersTheHandler) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;
    // An interrupt is accepted unless the program has them disabled (the
    // handler's own screen refresh may outlast the next one): each accepted
    // one lands on irq_handler, whose exit counts it.
    struct Probe : SchedulerProbe {
        const System& sys;
        uint16_t handler;
        int accepted = 0, refused = 0;
        Probe(const System& s, uint16_t h) : sys(s), handler(h) {}
        void on_event(SchedulerEvent event, uint64_t, int32_t detail) override {
            if (event != SchedulerEvent::interrupt)
                return;
            if (detail == handler) {
                ++accepted;
                return;
            }
            ++refused;
            EXPECT_FALSE(sys.cpu.state & IFF1) << "an interrupt left PC at " << detail;
        }
    } probe(*sys, sym("irq_handler"));
    sys->sched.probe = &probe;
    const uint8_t ticks = bus_read(*sys, sym("sysvar_irq_ticks"));
    for (int i = 0; i < 20000; ++i) // one second
        scheduler_run(*sys, 200);
    sys->sched.probe = nullptr;
    EXPECT_EQ(probe.accepted + probe.refused, 50);
    EXPECT_GE(probe.accepted, 40);
    // The last one may still be running.
    const int counted = uint8_t(bus_read(*sys, sym("sysvar_irq_ticks")) - ticks);
    EXPECT_TRUE(counted == probe.accepted || counted == probe.accepted - 1) << counted;
}

TEST(Basic11Running, ProgramLinesAndPrintGoThroughTheNamedRoutines) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;

    type_line(*sys, "10 PRINT \"HI\"");
    std::set<uint16_t> reached = run_line(*sys, sym);
    for (const char* name : {"main_loop", "tokenize", "find_line", "line_number_read"})
        EXPECT_TRUE(reached.count(sym(name))) << name;
    EXPECT_FALSE(reached.count(sym("stmt_print")));
    EXPECT_EQ(bus_read(*sys, sym("sysvar_input_buffer")), 0x94); // PRINT's token
    const uint16_t start = peek16(*sys, sym("sysvar_program_start"));
    EXPECT_EQ(peek16(*sys, uint16_t(start + 2)), 10);
    EXPECT_EQ(peek16(*sys, sym("sysvar_program_end")), start + 2 + 2 + 1 + 5 + 1 + 2);

    // RUN: each character of the PRINT goes out through char_out while
    // line 10 runs, and lands in the screen buffer where the cursor was.
    type_line(*sys, "RUN");
    std::string printed;
    uint16_t cell = 0;
    const uint16_t char_out = sym("char_out");
    reached = run_line(*sys, sym, [&](System& s) {
        if (s.cpu.pc != char_out || peek16(s, sym("sysvar_current_line")) != 10)
            return;
        if (printed.empty())
            cell = uint16_t(sym("screen_buffer") + bus_read(s, sym("sysvar_cursor_y")) * 80 +
                            bus_read(s, sym("sysvar_cursor_x")) * 2);
        printed += char(s.cpu.a);
    });
    for (const char* name :
         {"execute_statement", "statement_dispatch", "next_statement", "stmt_run", "stmt_print",
          "eval_expression", "screen_char_out", "screen_put_char", "rst_char_out", "print_string",
          "new_line", "ready"})
        EXPECT_TRUE(reached.count(sym(name))) << name;
    EXPECT_EQ(printed.substr(0, 2), "HI");
    EXPECT_EQ(bus_read(*sys, cell), 'H');
    EXPECT_EQ(bus_read(*sys, uint16_t(cell + 2)), 'I');
    EXPECT_EQ(peek16(*sys, sym("sysvar_current_line")), 0xFFFF); // back in direct mode
}

// Calls the routine at `address` as a program would, returning to the
// reset address (which no routine called here jumps to), then puts the
// interrupted BASIC's PC and SP back.
void call_rom(System& sys, uint16_t address, const std::function<void(System&)>& visit = {}) {
    const uint16_t pc = sys.cpu.pc, sp = sys.cpu.sp;
    sys.cpu.sp = uint16_t(sp - 2);
    bus_write(sys, sys.cpu.sp, 0x00);
    bus_write(sys, uint16_t(sys.cpu.sp + 1), 0x00);
    sys.cpu.pc = address;
    EXPECT_TRUE(step_until(sys, 100000,
                           [&](System& s) {
                               if (visit)
                                   visit(s);
                               return s.cpu.pc == 0x0000;
                           }))
        << "the routine at " << address << " did not return";
    EXPECT_EQ(sys.cpu.sp, sp);
    sys.cpu.pc = pc;
    sys.cpu.sp = sp;
}

TEST(Basic11Running, TheCursorMovesAsCharOutPrints) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;
    const uint16_t x = sym("sysvar_cursor_x"), y = sym("sysvar_cursor_y");
    for (char c : std::string("QUIBEL")) {
        const uint8_t col = bus_read(*sys, x), row = bus_read(*sys, y);
        sys->cpu.a = uint8_t(c);
        call_rom(*sys, sym("char_out"));
        EXPECT_EQ(bus_read(*sys, y), row);
        EXPECT_EQ(bus_read(*sys, x), col + 1) << c;
        const uint16_t cell = uint16_t(sym("screen_buffer") + row * 80 + col * 2);
        EXPECT_EQ(bus_read(*sys, cell), uint8_t(c));
        EXPECT_EQ(bus_read(*sys, uint16_t(cell + 1)), bus_read(*sys, sym("sysvar_attribute")));
    }
}

TEST(Basic11Running, SoundToneSendsItsPeriodsToTheLoudspeaker) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;
    // Cycles of the high halves per count of sysvar_tone's second byte.
    std::vector<double> per_count;
    for (const auto& [periods, low, high] : {std::tuple{3, 20, 40}, std::tuple{5, 60, 10}}) {
        bus_write(*sys, sym("sysvar_tone"), uint8_t(low));
        bus_write(*sys, uint16_t(sym("sysvar_tone") + 1), uint8_t(high));
        sys->cpu.set_de(uint16_t(periods));
        int rises = 0, level = sys->machine.sound_level;
        uint64_t rose = 0, high_cycles = 0;
        call_rom(*sys, sym("sound_tone"), [&](System& s) {
            if (s.machine.sound_level == level)
                return;
            level = s.machine.sound_level;
            if (level) {
                ++rises;
                rose = s.sched.elapsed;
            } else {
                high_cycles += s.sched.elapsed - rose;
            }
        });
        EXPECT_EQ(rises, periods) << low << "/" << high;
        EXPECT_EQ(sys->machine.sound_level, 0);
        per_count.push_back(double(high_cycles) / periods / high);
    }
    EXPECT_NEAR(per_count[0], per_count[1], per_count[0] * 0.2);
}

// A number as BASIC stores it: 3 bytes of mantissa (0.1xxx, the top bit
// standing for the sign), then 0x80 + the exponent.
std::array<uint8_t, 4> basic_number(double v) {
    if (v == 0)
        return {0, 0, 0, 0};
    const bool negative = v < 0;
    int exponent = 0;
    const double m = std::frexp(std::fabs(v), &exponent); // 0.5 <= m < 1
    const auto bits = uint32_t(std::ldexp(m, 24));
    return {uint8_t(bits), uint8_t(bits >> 8),
            uint8_t(((bits >> 16) & 0x7F) | (negative ? 0x80 : 0)), uint8_t(0x80 + exponent)};
}

TEST(Basic11Running, FloatingPointRoutinesWorkOnBcdeAndTheFac) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;
    const struct {
        const char* routine;
        double bcde, fac, result;
    } cases[] = {
        {"fp_add", 1, 2, 3},        {"fp_add", -2.5, 0.25, -2.25},  {"fp_subtract", 1, 2, -1},
        {"fp_multiply", 1.5, 2, 3}, {"fp_multiply", -3, 0.5, -1.5}, {"fp_divide", 3, 2, 1.5},
        {"fac_negate", 0, 2, -2},   {"fac_from_bcde", 7, 1, 7},
    };
    const uint16_t fac = sym("fac");
    for (const auto& c : cases) {
        const std::array<uint8_t, 4> b = basic_number(c.bcde), f = basic_number(c.fac);
        for (int i = 0; i < 4; ++i)
            bus_write(*sys, uint16_t(fac + i), f[size_t(i)]);
        sys->cpu.e = b[0];
        sys->cpu.d = b[1];
        sys->cpu.c = b[2];
        sys->cpu.b = b[3];
        call_rom(*sys, sym(c.routine));
        const std::array<uint8_t, 4> want = basic_number(c.result);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bus_read(*sys, uint16_t(fac + i)), want[size_t(i)])
                << c.routine << "(" << c.bcde << ", " << c.fac << ") byte " << i;
        EXPECT_EQ(bus_read(*sys, sym("fac_exponent")), want[3]);
    }
    // Numbers to and from memory (the input buffer, free at the prompt)
    // and BCDE.
    const std::array<uint8_t, 4> five = basic_number(5);
    const uint16_t scratch = sym("sysvar_input_buffer");
    for (int i = 0; i < 4; ++i)
        bus_write(*sys, uint16_t(scratch + i), five[size_t(i)]);
    sys->cpu.set_hl(scratch);
    call_rom(*sys, sym("fac_load"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bus_read(*sys, uint16_t(fac + i)), five[size_t(i)]);
    sys->cpu.b = sys->cpu.c = sys->cpu.d = sys->cpu.e = 0;
    call_rom(*sys, sym("bcde_from_fac"));
    EXPECT_EQ(sys->cpu.b, five[3]);
    EXPECT_EQ(sys->cpu.c, five[2]);
    EXPECT_EQ(sys->cpu.d, five[1]);
    EXPECT_EQ(sys->cpu.e, five[0]);
}

TEST(Basic11Running, ErrorsGoThroughTheErrorHandler) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;
    int code = -1;
    type_line(*sys, "PRINT (");
    const std::set<uint16_t> reached = run_line(*sys, sym, [&](System& s) {
        if (s.cpu.pc == sym("error_handler") && code < 0)
            code = s.cpu.e;
    });
    EXPECT_TRUE(reached.count(sym("error_missing_operand")) || reached.count(sym("error_syntax")));
    EXPECT_TRUE(code == 2 || code == 0x24) << code; // Syntax error or Missing operand
}

TEST(Basic11Running, CsaveAndCloadGoThroughTheTapeRoutines) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::RecordingHost host;
    auto sys = booted(host, firmware);
    const Basic11Symbols sym;
    tape_insert(*sys, std::vector<uint8_t>(TAPE_LOAD_SPARE, 0)); // a blank tape
    sys->tape.write_protected = false;

    type_line(*sys, "10 PRINT 1");
    run_line(*sys, sym);
    type_line(*sys, "CSAVE\"A\"");
    std::set<uint16_t> reached = run_line(*sys, sym);
    for (const char* name : {"stmt_csave", "tape_write_header", "tape_write_data", "tape_put_byte",
                             "tape_write_byte", "tape_save_start"})
        EXPECT_TRUE(reached.count(sym(name))) << name;
    EXPECT_GT(sys->tape.length, 40);
    EXPECT_EQ(bus_read(*sys, uint16_t(sym("sysvar_tape_header") + 1)), 'A');

    type_line(*sys, "NEW");
    run_line(*sys, sym);
    EXPECT_EQ(peek16(*sys, sym("sysvar_program_end")),
              peek16(*sys, sym("sysvar_program_start")) + 2);
    tape_seek(*sys, 0);
    type_line(*sys, "CLOAD\"A\"");
    reached = run_line(*sys, sym);
    for (const char* name : {"stmt_cload", "tape_find_leader", "tape_get_byte", "tape_read_byte"})
        EXPECT_TRUE(reached.count(sym(name))) << name;
    const uint16_t start = peek16(*sys, sym("sysvar_program_start"));
    EXPECT_EQ(peek16(*sys, uint16_t(start + 2)), 10); // the program is back
}

} // namespace
} // namespace quibel
