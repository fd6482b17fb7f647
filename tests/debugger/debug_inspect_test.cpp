// The debugging service's state side on a bare machine: registers by name,
// memory through the map and raw, the EF9345, counters, the PC history,
// the inferred call stack, expressions with symbols, the disassembly with
// labels, the window's tools and the files they write.
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/system_ptr.h"
#include "cpu/disasm.h"
#include "debugger/debug_core.h"
#include "debugger/debugger.h"
#include "frontend/debug_files.h"
#include "frontend/emulator.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

// Most tests here build a bare System with a Debugger on it, set machine fields directly, and
// check what the debugger reports, or the other way round. Others run a whole Emulator, where
// mounted media, symbol files and traces meet. Trace tests call the hook before each instruction
// and collect the lines in a string or a file, which is complete only after the trace has stopped.
// The Debugger must go before the System it works on, and the fixture keeps to that order.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void file_put(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read back at once.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text ended by a newline counts as a line. "a\nb" gives one line, so a trace cut in the
    // middle of a line would show up as a missing one.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// A machine with a zeroed ROM and 48 KB of RAM; programs go into RAM.
class InspectTest : public ::testing::Test {
  protected:
    // Some tests call this again halfway to get a fresh machine, which is why it also has to take
    // down the one before.
    void SetUp() override {
        dbg.reset(); // a Debugger lets go of its System when it goes
        sys = std::make_unique<System>();
        sys->machine.ram_top = 0xFFFF;
        // The map is built from ram_top, so it has to be made again after each change of that
        // field.
        machine_map_memory(*sys);
        sys->cpu.sp = 0xF000;
        dbg = std::make_unique<Debugger>(*sys);
    }
    void put(uint16_t address, std::initializer_list<uint8_t> bytes) {
        // Bytes go straight into the RAM array, past the map and its write floor. The 16-bit
        // address wraps from FFFF to 0000.
        for (uint8_t b : bytes)
            sys->machine.memory[address++] = b;
    }
    // This reads the RAM array only. Below 4000 the CPU sees the separate rom array, so ROM checks
    // look there instead.
    uint8_t ram(uint16_t address) const { return sys->machine.memory[address]; }
    void symbols(const char* text) {
        const SymbolLoadReport r = dbg->symbols_load("test.sym", text);
        // A failed ASSERT leaves this helper but not the test that called it. The problem text is
        // read only on failure, so the empty list is not indexed.
        ASSERT_TRUE(r.problems.empty()) << r.problems[0].text;
    }
    // Members are destroyed in reverse order, so dbg, declared second, goes while its System is
    // still there.
    std::unique_ptr<System> sys;
    std::unique_ptr<Debugger> dbg;
};

TEST_F(InspectTest, RegistersRoundTripAndSetByName) {
    DebugRegs r;
    r.af = 0x1234;
    r.bc = 0x5678;
    r.de = 0x9ABC;
    r.hl = 0xDEF0;
    r.af2 = 0x1111;
    r.hl2 = 0x4444;
    r.ix = 0xA5A5;
    r.iy = 0x5A5A;
    r.sp = 0xEFFE;
    r.pc = 0x4321;
    r.wz = 0x7777;
    r.i = 0x3F;
    r.r = 0x81;
    r.im = 2;
    r.iff1 = true;
    dbg->regs_set(r);
    const DebugRegs back = dbg->regs();
    EXPECT_EQ(back.af, 0x1234);
    EXPECT_EQ(back.hl2, 0x4444);
    EXPECT_EQ(back.wz, 0x7777);
    EXPECT_EQ(back.im, 2);
    EXPECT_TRUE(back.iff1);
    EXPECT_FALSE(back.iff2);
    // The CPU is checked directly as well, so that set and get cannot agree with each other and
    // both be wrong: B is the high byte of BC, 5678.
    EXPECT_EQ(sys->cpu.b, 0x56);
    EXPECT_EQ(sys->cpu.state & (IM1 | IM2), IM2);

    struct Case {
        const char* name;
        uint32_t value;
        // The member pointer picks the 16-bit word to compare, so setting one half or one flag
        // also shows that the rest of the word was kept.
        uint16_t DebugRegs::*word;
        uint16_t expected;
    } cases[] = {
        {"a", 0x20, &DebugRegs::af, 0x2034},      {"F", 0x1FF, &DebugRegs::af, 0x20FF},
        {"hl'", 0xBEEF, &DebugRegs::hl2, 0xBEEF}, {"Ix", 0x12345, &DebugRegs::ix, 0x2345},
        {"SP", 0x8000, &DebugRegs::sp, 0x8000},   {"c", 0x99, &DebugRegs::bc, 0x5699},
        {"WZ", 0x0102, &DebugRegs::wz, 0x0102},   {"Z", 0, &DebugRegs::af, 0x20BF},
        {"cf", 0, &DebugRegs::af, 0x20BE},        {"P/V", 0, &DebugRegs::af, 0x20BA},
    };
    // The cases build on each other. AF starts at 1234; A makes it 2034, F is cut from 1FF to FF
    // for 20FF, then clearing Z (40), carry (01) and P/V (04) gives 20BF, 20BE and 20BA.
    for (const Case& c : cases) {
        ASSERT_TRUE(dbg->reg_set(c.name, c.value)) << c.name;
        EXPECT_EQ(dbg->regs().*c.word, c.expected) << c.name;
    }
    EXPECT_TRUE(dbg->reg_set("IM", 1));
    EXPECT_EQ(dbg->regs().im, 1);
    // Interrupt modes end at 2. A value out of range is refused rather than cut to fit, unlike the
    // wide register values above.
    EXPECT_FALSE(dbg->reg_set("IM", 3));
    EXPECT_TRUE(dbg->reg_set("IFF2", 1));
    EXPECT_TRUE(dbg->regs().iff2);
    EXPECT_FALSE(dbg->reg_set("Q", 1));
    EXPECT_FALSE(dbg->reg_set("", 1));

    sys->cpu.state |= HALTED;
    EXPECT_TRUE(dbg->reg_set("PC", 0x5000));
    EXPECT_FALSE(dbg->regs().halted) << "a new PC leaves the HALT";
}

TEST_F(InspectTest, ModifyPatchesTheRomButPokeAndFillGoThroughTheMap) {
    dbg->poke(0x0000, 0x11);
    EXPECT_EQ(sys->machine.rom[0], 0x00) << "the write floor holds";
    dbg->poke_raw(0x0000, 0xAB);
    EXPECT_EQ(sys->machine.rom[0], 0xAB) << "\"Modify\" patches the ROM";
    EXPECT_EQ(bus_read(*sys, 0x0000), 0xAB);
    // Patching the ROM must not leave it writable: the floor is still 4000 afterwards, so the
    // program's own writes below it are still ignored.
    EXPECT_EQ(sys->machine.write_floor, 0x4000);
    EXPECT_EQ(dbg->peek(0x0000), 0xAB);

    // "Load 4Kbytes" at 0000 leaves the ROM as it is; in RAM it writes 4096 bytes.
    dbg->fill(0x0000, 0x55, 4096);
    EXPECT_EQ(sys->machine.rom[0], 0xAB);
    EXPECT_EQ(sys->machine.rom[0xFFF], 0);
    // The range is 4000 to 4FFF, as 4000 + 1000 hex is 5000. The byte at 5000 is checked to stay
    // 0, which catches a fill that runs one too far.
    dbg->fill(0x4000, 0x55, 4096);
    EXPECT_EQ(ram(0x4000), 0x55);
    EXPECT_EQ(ram(0x4FFF), 0x55);
    EXPECT_EQ(ram(0x5000), 0);

    // The raw write passes the ROM's floor but not the end of RAM: with the top at 7FFF, 8000 is
    // beyond it and keeps its 0.
    sys->machine.ram_top = 0x7FFF;
    machine_map_memory(*sys);
    dbg->poke_raw(0x8000, 0x12);
    EXPECT_EQ(ram(0x8000), 0) << "the top of RAM still holds";

    uint8_t out[3];
    sys->machine.ram_top = 0xFFFF;
    machine_map_memory(*sys);
    put(0xFFFE, {0x01, 0x02});
    // Three bytes from FFFE take two from RAM and the third from 0000, where the map gives the ROM
    // byte AB patched above.
    dbg->memory_read(0xFFFE, out);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x02);
    EXPECT_EQ(out[2], 0xAB) << "wraps to 0000";
}

TEST_F(InspectTest, LoadBinaryWrapsIntoTheRomAndRefusesMoreThanTheAddressSpace) {
    test::TempDir dir;
    file_put(dir / "code.bin", std::string("\x11\x22\x33", 3));
    // The first byte lands at FFFF in RAM and the other two wrap to 0000 and 0001, where the load
    // patches the ROM as a raw write does.
    ASSERT_TRUE(debugger_load_binary(*dbg, (dir / "code.bin").string(), 0xFFFF));
    EXPECT_EQ(ram(0xFFFF), 0x11);
    EXPECT_EQ(sys->machine.rom[0], 0x22);
    EXPECT_EQ(sys->machine.rom[1], 0x33);
    EXPECT_EQ(sys->machine.write_floor, 0x4000);
    EXPECT_EQ(debugger_load_binary(*dbg, (dir / "missing.bin").string(), 0x4000).error,
              FileError::missing);

    // 10001 hex is one byte more than the 64 KB address space. The size has to be checked before
    // the first write, or part of the file would already be in RAM when the load is refused.
    file_put(dir / "big.bin", std::string(0x10001, '\x77'));
    EXPECT_EQ(debugger_load_binary(*dbg, (dir / "big.bin").string(), 0x4000).error,
              FileError::too_large);
    EXPECT_EQ(ram(0x4000), 0) << "nothing written";
    // The same limit holds when the bytes come from memory, without the file loader in front.
    const std::vector<uint8_t> too_many(0x10001, 0x77);
    EXPECT_FALSE(dbg->load_bytes(0x4000, too_many));
    EXPECT_EQ(ram(0x4000), 0);
}

TEST_F(InspectTest, PersistedValuesAreTheSettings) {
    DebuggerValues p = dbg->persisted();
    EXPECT_EQ(p.load_address, 0x4000);
    EXPECT_EQ(p.fill_byte, 0xFF);
    p.breakpoint = 0x1234;
    p.dump_address = 0x5000;
    p.fill_byte = 0x00;
    // Values go out as a copy, are changed, and reach the System only with this call. The fill
    // byte goes from its default FF to 0, so a zero is stored like another value.
    dbg->persisted_set(p);
    EXPECT_EQ(sys->debugger_values.breakpoint, 0x1234);
    EXPECT_EQ(sys->debugger_values.dump_address, 0x5000);
    EXPECT_EQ(sys->debugger_values.fill_byte, 0);
}

TEST_F(InspectTest, VideoRegistersStatusAndMemory) {
    // Busy is a count and not a flag: 10 reads back as true. Together with the alarm and the sync
    // flag it gives the status C4, which has three bits set.
    sys->video.busy = 10;
    sys->video.alarm = 1;
    sys->video.sync_flag = 1;
    sys->video.r[3] = 0x42;
    DebugVideo v = dbg->video();
    EXPECT_EQ(v.status, 0xC4);
    EXPECT_TRUE(v.busy);
    EXPECT_EQ(v.r[3], 0x42);

    dbg->video_reg_set(1, 0x99);
    EXPECT_EQ(sys->video.r[1], 0x99);
    dbg->video_reg_set(8, 0xC0); // TGS: 80 columns
    // Register number 8 reaches the indirect register TGS and not r[8], and the renderer has to be
    // chosen again at once or the screen would keep the old width.
    EXPECT_EQ(dbg->video().tgs, 0xC0);
    EXPECT_EQ(sys->video.renderer, Renderer::render_eighty) << "the display state follows";
    dbg->video_reg_set(13, 0x12); // not a register: nothing
    dbg->video_reg_set(-1, 0x12);

    // 4001 is one past the first 16 KB page start, so it wraps to 0001; reading at 0001 finds the
    // same byte.
    dbg->vram_poke(0x4001, 0x5A); // 16 KB, wrapping
    EXPECT_EQ(sys->video.vram[1], 0x5A);
    EXPECT_EQ(dbg->vram_peek(0x0001), 0x5A);
}

TEST_F(InspectTest, CountersStopwatchAndHistory) {
    // Both counts are differences from a remembered moment: 1600 - 1000 gives 600 cycles, 1600 -
    // 1500 gives 100 on the stopwatch. Resetting the stopwatch leaves the cycle base alone.
    sys->sched.elapsed = 1000;
    debug_counters_reset(*sys->debug, *sys);
    sys->sched.elapsed = 1500;
    dbg->stopwatch_reset();
    sys->sched.elapsed = 1600;
    sys->sched.line_number = 7;
    const DebugCounters c = dbg->counters();
    EXPECT_EQ(c.cycles, 600u);
    EXPECT_EQ(c.stopwatch, 100u);
    EXPECT_EQ(c.line, 7);

    auto& s = sys->sched;
    // The history is a ring and pc_index is its newest slot. The two entries before slot 1 are
    // slot 0 and, round the end, the last slot; the output runs from oldest to newest.
    s.pc_index = 1;
    s.pc_history[0] = 0x4000;
    s.pc_history[1] = 0x4001; // newest
    s.pc_history[PC_HISTORY_SIZE - 1] = 0x3FFF;
    uint16_t out[3] = {};
    ASSERT_EQ(dbg->pc_history(out), 3u);
    EXPECT_EQ(out[0], 0x3FFF);
    EXPECT_EQ(out[1], 0x4000);
    EXPECT_EQ(out[2], 0x4001);
    // A buffer longer than the ring gets the whole ring and no more. The count returned tells how
    // much was filled, and the newest entry is the last of those.
    std::vector<uint16_t> all(PC_HISTORY_SIZE + 5);
    EXPECT_EQ(dbg->pc_history(all), size_t(PC_HISTORY_SIZE));
    EXPECT_EQ(all[PC_HISTORY_SIZE - 1], 0x4001);
}

TEST_F(InspectTest, CallStackFromReturnAddressesAfterCallsAndRsts) {
    // 4000: CALL 4100h ; 4100: CALL NZ,4200h ; 4200: RST 10h (pushes 4201h)
    put(0x4000, {0xCD, 0x00, 0x41});
    put(0x4100, {0xC4, 0x00, 0x42});
    put(0x4200, {0xD7});
    // Stack from SP up: 4201 (after the RST), a data word, 4103, 4003.
    put(0xEFF8, {0x01, 0x42, 0x34, 0x12, 0x03, 0x41, 0x03, 0x40});
    // Each stack word is tried as a return address by looking at the instruction before it. 4003 -
    // 3 holds CD and 4201 - 1 holds D7, so both are frames. The word 1234 points behind zeroed
    // ROM, where there is no call, and is passed over.
    sys->cpu.sp = 0xEFF8;
    const std::vector<DebugFrame> frames = dbg->call_stack();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].call_pc, 0x4000); // outermost first
    EXPECT_EQ(frames[0].target, 0x4100);
    EXPECT_EQ(frames[0].return_to, 0x4003);
    // The frame's sp is where its return address lies: the fourth word from EFF8 is at EFFE.
    EXPECT_EQ(frames[0].sp, 0xEFFE);
    EXPECT_EQ(frames[1].call_pc, 0x4100);
    EXPECT_EQ(frames[1].target, 0x4200);
    EXPECT_EQ(frames[2].call_pc, 0x4200);
    EXPECT_EQ(frames[2].target, 0x0010);
    EXPECT_EQ(frames[2].return_to, 0x4201);
    EXPECT_EQ(frames[2].sp, 0xEFF8);
}

TEST_F(InspectTest, ExpressionsOverRegistersMemoryAndSymbols) {
    // Three ways to write a symbol line are taken here. The 10 of count has no marker and is
    // decimal, so count * 2 is 20.
    symbols("start = $4000\nbuffer: EQU 0x4800\ncount EQU 10\n");
    put(0x4800, {0x34, 0x12});
    sys->cpu.set_hl(0x4800);
    sys->cpu.a = 0x20;
    sys->cpu.f = FLAG_Z;
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"start+1", 0x4001},           {"w[buffer]", 0x1234}, {"[HL]", 0x34},
        {"A == 0x20 && Z", 1},         {"count * 2", 20},     {"CF", 0},
        {"$10 + &H10 + 10h + 16", 64}, {"~0 & 0xFF", 0xFF},   {"buffer >> 8", 0x48},
    };
    for (const Case& c : cases) {
        const ExprValue v = dbg->eval(c.text);
        ASSERT_TRUE(v.ok) << c.text << ": " << v.error;
        EXPECT_EQ(v.value, c.value) << c.text;
    }
    // Errors from parsing and from evaluation come back in the same ExprValue. The first three do
    // not parse; the last parses and fails on 0x20 - 0x20, with the column of the slash.
    struct Bad {
        const char* text;
        int32_t column;
    } bad[] = {{"nowhere + 1", 1}, {"start +", 8}, {"(A", 3}, {"1 / (A - 0x20)", 3}};
    for (const Bad& b : bad) {
        const ExprValue v = dbg->eval(b.text);
        EXPECT_FALSE(v.ok) << b.text;
        EXPECT_FALSE(v.error.empty()) << b.text;
        EXPECT_EQ(v.column, b.column) << b.text << ": " << v.error;
    }
}

TEST_F(InspectTest, DisassemblyShowsLabelsTargetsAndLabelOffsets) {
    symbols("start = $4000\nprint = $4100\nloop = $4010\ndata = $4800\n");
    put(0x4000, {0xCD, 0x00, 0x41}); // CALL print
    put(0x4003, {0x18, 0x0B});       // JR loop (4005 + 0B = 4010)
    put(0x4005, {0x21, 0x00, 0x48}); // LD HL,data
    put(0x4008, {0xC3, 0x34, 0x12}); // JP 1234h (no symbol)
    put(0x400B, {0x10, 0xFE});       // DJNZ 400Bh (itself)
    put(0x400D, {0xFF});             // RST 38h
    // A target of -1 means the instruction does not jump, as LD HL,data shows even though its
    // operand gets a name. Operands take a name only on an exact match: 400B is printed as a
    // number, not as an offset from start.
    struct Case {
        uint16_t address;
        const char* label;
        const char* text;
        int32_t target;
        uint8_t length;
    } cases[] = {
        {0x4000, "start", "CALL print", 0x4100, 3}, {0x4003, "", "JR loop", 0x4010, 2},
        {0x4005, "", "LD HL,data", -1, 3},          {0x4008, "", "JP 1234h", 0x1234, 3},
        {0x400B, "", "DJNZ 400Bh", 0x400B, 2},      {0x400D, "", "RST 38h", 0x38, 1},
    };
    for (const Case& c : cases) {
        const DisasmLine d = dbg->disasm(c.address);
        EXPECT_EQ(d.label, c.label) << c.text;
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.target, c.target) << c.text;
        EXPECT_EQ(d.length, c.length) << c.text;
        EXPECT_EQ(d.bytes[0], ram(c.address)) << c.text;
    }
    // Offsets are counted from the nearest symbol at or below the address. 3FFF lies below the
    // first symbol, so it has no label.
    EXPECT_EQ(dbg->symbol_label(0x4003), "start+3");
    EXPECT_EQ(dbg->symbol_label(0x3FFF), "");
    uint16_t a = 0;
    EXPECT_TRUE(dbg->symbol_address("print", a));
    EXPECT_EQ(a, 0x4100);
    EXPECT_FALSE(dbg->symbol_address("nothing", a));
    dbg->symbols_clear();
    EXPECT_EQ(dbg->disasm(0x4000).text, "CALL 4100h");
}

TEST_F(InspectTest, SymbolFileProblemsComeWithTheirLines) {
    test::TempDir dir;
    file_put(dir / "a.sym", "one = $4000\nthis is not a symbol line\none = $5000\n");
    SymbolLoadReport r;
    // Lines that do not parse do not fail the load; they are listed with line numbers that count
    // from 1. The second "one" is a problem too, so a duplicate name is reported and not counted
    // as loaded.
    ASSERT_TRUE(debugger_symbols_load_file(*dbg, (dir / "a.sym").string(), &r));
    EXPECT_EQ(r.loaded, 1);
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].line, 2);
    EXPECT_EQ(r.problems[1].line, 3);
    EXPECT_NE(r.problems[1].text.find("one"), std::string::npos) << r.problems[1].text;
    EXPECT_EQ(debugger_symbols_load_file(*dbg, (dir / "none.sym").string(), &r).error,
              FileError::missing);
}

TEST(SymbolsBeside, TheFirstSymbolFileWithTheMediumsNameAndATextOnlyWhenItParses) {
    test::TempDir dir;
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        const char* expected; // file loaded, "" for none
    } cases[] = {
        {{{"game.sym", "game_start = $5000\n"}, {"game.map", "other = $6000\n"}}, "game.sym"},
        {{{"game.map", "main = $5000 ; addr, public, , game, , game.c:3\n"}}, "game.map"},
        {{{"game.LBL", "5000 entry\n"}}, "game.LBL"},
        {{{"game.txt", "5000 entry\n6000 other\n"}}, "game.txt"},
        {{{"game.txt", "A program that prints its name.\n"}}, ""},
        {{{"other.sym", "x = $5000\n"}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, or files left by one case would be found by the next.
        const std::filesystem::path folder = dir / std::to_string(n++);
        std::filesystem::create_directory(folder);
        file_put(folder / "game.k7", "");
        for (const auto& [name, text] : c.files)
            file_put(folder / name, text);
        const SystemPtr sys = system_create();
        Debugger dbg(*sys);
        const DebuggerCore& core = *sys->debug;
        SymbolLoadReport r;
        std::string from;
        const bool loaded =
            debugger_symbols_load_beside(dbg, (folder / "game.k7").string(), &r, &from);
        EXPECT_EQ(loaded, *c.expected != 0) << c.expected;
        if (loaded) {
            EXPECT_EQ(from, (folder / c.expected).string());
            EXPECT_GE(r.loaded, 1);
            // Only the expected files define 5000. In the first case game.map has 6000 alone, so
            // finding 5000 shows that game.sym was the one read.
            EXPECT_NE(symbol_at(core.symbols, 0x5000), nullptr);
        }
    }
}

TEST(SymbolsBeside, ATapeLoadedOrMountedBringsThem) {
    test::TempDir dir;
    file_put(dir / "game.sym", "game_start = $5000\n");
    file_put(dir / "other.map", "other_start = $6000\n");
    file_put(dir / "other.k7", "");
    Emulator emu;
    // No game.k7 was written, yet the load succeeds and brings game.sym: the symbols are looked up
    // by the medium's name. The mount below has an empty other.k7 to open.
    ASSERT_TRUE(emu.tape_load(dir / "game.k7"));
    uint16_t a = 0;
    EXPECT_TRUE(emu.debugger().symbol_address("game_start", a));
    EXPECT_EQ(a, 0x5000);
    ASSERT_TRUE(emu.tape_mount(dir / "other.k7"));
    EXPECT_TRUE(emu.debugger().symbol_address("other_start", a));
    EXPECT_TRUE(emu.debugger().symbol_address("game_start", a)) << "symbols merge";
}

TEST(DebugFiles, TheTraceAndTheHistoryNeverGoOverTheMountedMedia) {
    for (const char* medium : {"game.k7", "disk.sd"}) {
        test::TempDir dir;
        Emulator emu;
        file_put(dir / medium, "medium bytes");
        const bool tape = std::string_view(medium).ends_with(".k7");
        ASSERT_TRUE(tape ? emu.tape_mount(dir / medium) : emu.sd_load(dir / medium));
        // The link has another name but leads to the medium itself, so comparing paths as text
        // would miss it. The refusal must come before the file is opened for writing, which would
        // empty it; hence the check on its bytes.
        std::filesystem::create_symlink(dir / medium, dir / "trace.txt");
        const std::string by_link = (dir / "trace.txt").string();
        EXPECT_EQ(emu.debugger_trace_start(by_link, TraceOptions{}).error, FileError::same_as_input)
            << medium;
        EXPECT_EQ(emu.debugger().trace_state(), TraceState::off) << medium;
        EXPECT_EQ(emu.debugger_history_write(by_link).error, FileError::same_as_input) << medium;
        EXPECT_EQ(file_text(dir / medium), "medium bytes") << medium;
    }
}

TEST(DebugFiles, ATraceStillRunningWhenTheEmulatorGoesKeepsItsLastLines) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    test::TempDir dir;
    {
        Emulator emu;
        emu.firmware_load(std::span<const std::filesystem::path>(&fw, 1));
        emu.hard_reset();
        // The trace starts after the reset and before the first instruction, so its first line is
        // the one at 0000.
        ASSERT_TRUE(emu.debugger_trace_start((dir / "t.txt").string(), TraceOptions{}));
        emu.run(1); // some 40 lines, far less than a buffer
    }
    // The block above has ended, and with it the Emulator. Its buffered lines must have been
    // written out by then, since nothing here stops the trace.
    const std::vector<std::string> lines = lines_of(file_text(dir / "t.txt"));
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0].substr(0, 6), "0000  ") << "from the reset on";
}

TEST(DebugCounters, CyclesAndFramesSinceTheLastHardReset) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    Emulator emu;
    emu.firmware_load(std::span<const std::filesystem::path>(&fw, 1));
    emu.hard_reset();
    emu.run(SAMPLE_RATE); // one second: 4,000,000 T-states, 50 frames
    DebugCounters c = emu.debugger().counters();
    EXPECT_NEAR(double(c.cycles), 4e6, 1e3);
    EXPECT_NEAR(double(c.frame), 50, 1);
    // Until the stopwatch is reset on its own, it counts from the same hard reset as the cycles.
    EXPECT_EQ(c.stopwatch, c.cycles);
    emu.debugger().stopwatch_reset();
    emu.run(SAMPLE_RATE / 10);
    c = emu.debugger().counters();
    EXPECT_NEAR(double(c.stopwatch), 4e5, 1e3);
    emu.hard_reset();
    c = emu.debugger().counters();
    EXPECT_EQ(c.cycles, 0u);
    EXPECT_EQ(c.frame, 0u);
    EXPECT_EQ(c.stopwatch, 0u);
}

// The trace against a run on the same path (a breakpoint never hit) without
// it: the same machine afterwards, one line per instruction.
TEST(DebugTraceRun, TracingChangesNothingInTheMachine) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    test::TempDir dir;
    std::vector<uint8_t> images[2];
    uint64_t lines = 0, instructions = 0, interrupts = 0;
    // Both passes do exactly the same up to the trace. Whatever is added to one has to be added to
    // the other, or the saved states differ for another reason.
    for (int traced = 0; traced < 2; ++traced) {
        Emulator emu;
        emu.firmware_load(std::span<const std::filesystem::path>(&fw, 1));
        emu.hard_reset();
        emu.run(SAMPLE_RATE);
        emu.type_text("10 FOR I=1 TO 200:PRINT I:NEXT\rRUN\r");
        while (emu.typing()) // the keyboard simulation runs the machine itself
            emu.run(BUFFER_SAMPLES);
        BreakSpec never;
        never.first = never.last = 0x0001;
        ASSERT_NE(emu.debugger().break_add(never), 0);
        if (traced) {
            ASSERT_TRUE(emu.debugger_trace_start((dir / "t.txt").string(), TraceOptions{}));
        }
        // Boot and typing have already run instructions, so only the difference from here on is
        // compared with the number of lines.
        const uint64_t before = emu.debugger().counters().instructions;
        for (int i = 0; i < 100; ++i)
            emu.run(BUFFER_SAMPLES);
        // Trace and breakpoint are taken away in both passes before the state is saved, so the two
        // images are made with the same debugger setup.
        emu.debugger().trace_stop();
        emu.debugger().break_clear();
        images[traced] = emu.state_save();
        if (traced) {
            EXPECT_EQ(emu.debugger().trace_state(), TraceState::off);
            instructions = emu.debugger().counters().instructions - before;
            std::ifstream in(dir / "t.txt");
            for (std::string l; std::getline(in, l);) {
                // Interrupt lines are told apart by the 20 characters after the four-digit PC.
                // They are counted separately because they stand for no instruction.
                const bool irq = l.substr(4, 20) == "  INT       -> 0038 ";
                interrupts += irq ? 1 : 0;
                lines += irq ? 0 : 1;
            }
        }
    }
    EXPECT_TRUE(images[0] == images[1]) << "the traced run is the run";
    // 128 interrupts come in the 2.56 s, each a line when the CPU takes it.
    EXPECT_GT(interrupts, 100u);
    EXPECT_LE(interrupts, 128u);
    // A halted stretch is one HALT line, and counts as the steps it stands for.
    EXPECT_GT(lines, 20000u);
    EXPECT_LE(lines, instructions);
}

// ---------------------------------------------------------------- files of the window

TEST_F(InspectTest, HistoryFileHasTenThousandLinesOldestFirst) {
    put(0x4000, {0x00, 0x3E, 0x01});
    auto& s = sys->sched;
    // With the newest entry in slot 7, the next slot, 8, holds the oldest, so the file starts
    // there and wraps round to end at slot 7. The text is disassembled from memory as it is when
    // the file is written.
    s.pc_index = 7;
    s.pc_history[7] = 0x4001; // newest
    s.pc_history[8] = 0x4000; // oldest
    test::TempDir dir;
    const auto path = dir / TRACE_FILE_NAME;
    ASSERT_TRUE(debugger_history_write(*dbg, path.string()));
    const std::string content = file_text(path);
    const std::vector<std::string> lines = lines_of(content);
    ASSERT_EQ(lines.size(), 10000u);
    EXPECT_EQ(lines.front(), "4000  00       \tNOP");
    EXPECT_EQ(lines[1].substr(0, 4), "0000") << "never-filled entries hold 0";
    EXPECT_EQ(lines.back(), "4001  3e01     \tLD A,01h");
    // The last line is ended as well, and by a newline alone, so the file is the same on each
    // platform.
    EXPECT_EQ(content.back(), '\n');
    EXPECT_EQ(content.find('\r'), std::string::npos);
    EXPECT_FALSE(debugger_history_write(*dbg, "/nonexistent-folder/quibel_trace.txt"));
}

// ---------------------------------------------------------------- trace

class MemorySink final : public DebugTraceSink {
  public:
    // The string belongs to the test and must outlive the trace that owns this sink, so each test
    // stops its trace while the string is still there. fail_after is how many writes succeed
    // first: 0 fails the very first, -1 does not fail.
    explicit MemorySink(std::string* text, int fail_after = -1)
        : text_(text), fail_after_(fail_after) {}
    FileOutcome write(std::span<const uint8_t> bytes) override {
        if (fail_after_ >= 0 && writes_++ >= fail_after_)
            return file_outcome(FileError::no_space);
        text_->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return {};
    }

  private:
    std::string* text_;
    int fail_after_;
    int writes_ = 0;
};

// Runs `steps` instructions with the trace hook before each, as the run
// loop calls it, and returns the PCs run.
std::vector<uint16_t> traced_run(System& sys, DebuggerCore& core, int steps) {
    std::vector<uint16_t> pcs;
    for (int i = 0; i < steps; ++i) {
        pcs.push_back(sys.cpu.pc);
        // The hook comes before the instruction runs, so the line has the registers and the time
        // as the instruction finds them.
        debug_trace_step(core, sys, sys.cpu.pc, sys.sched.elapsed);
        scheduler_run(sys, 1);
    }
    return pcs;
}

// A loop that calls a subroutine: LD B,3 ; L: CALL S ; DJNZ L ; HALT ; S: INC A ; RET
void put_call_loop(System& sys) {
    // FB is -5, counted from 4007 after the DJNZ, so it goes back to the CALL at 4002. The PCs run
    // 4000, then 4002, 4010, 4011, 4005 for each round; the HALT at 4007 comes after the third.
    const uint8_t code[] = {0x06, 0x03, 0xCD, 0x10, 0x40, 0x10, 0xFB, 0x76};
    const uint8_t sub[] = {0x3C, 0xC9};
    std::copy(std::begin(code), std::end(code), sys.machine.memory.begin() + 0x4000);
    std::copy(std::begin(sub), std::end(sub), sys.machine.memory.begin() + 0x4010);
    sys.cpu.pc = 0x4000;
}

TEST_F(InspectTest, TraceLinesMatchTheDisassemblerAndTheRegisters) {
    put_call_loop(*sys);
    std::string text;
    debug_trace_start(*sys->debug, std::make_unique<MemorySink>(&text), TraceOptions{});
    struct Seen {
        uint16_t pc;
        CpuRegs regs;
        uint64_t t;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 12; ++i) {
        // The registers and the time are copied before the step, because by the time the lines are
        // compared the CPU has moved on.
        seen.push_back({sys->cpu.pc, sys->cpu, sys->sched.elapsed});
        debug_trace_step(*sys->debug, *sys, sys->cpu.pc, sys->sched.elapsed);
        scheduler_run(*sys, 1);
    }
    // Lines are buffered, so the text is complete only once the trace has stopped.
    dbg->trace_stop();
    EXPECT_EQ(dbg->trace_state(), TraceState::off);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), seen.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Seen& s = seen[i];
        uint8_t code[4];
        for (int k = 0; k < 4; ++k)
            code[k] = bus_read(*sys, uint16_t(s.pc + k));
        char plain[DISASM_TEXT_SIZE];
        const int length = disassemble(plain, code);
        char head[16];
        std::snprintf(head, sizeof head, "%04X  ", s.pc);
        std::string bytes;
        for (int k = 0; k < 4; ++k) {
            char b[3];
            // Bytes beyond the instruction become two spaces, which keeps the column at eight
            // characters; the unused argument is ignored by the format.
            std::snprintf(b, sizeof b, k < length ? "%02X" : "  ", code[k]);
            bytes += b;
        }
        const std::string& line = lines[i];
        EXPECT_EQ(line.substr(0, 6), head) << line;
        EXPECT_EQ(line.substr(6, 8), bytes) << line;
        // Relative jumps show their target; everything else the disassembler's text.
        const std::string expected_text = code[0] == 0x10 ? "DJNZ 4002h" : std::string(plain);
        EXPECT_EQ(line.substr(16, expected_text.size()), expected_text) << line;
        char regs[128];
        std::snprintf(regs, sizeof regs,
                      "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X T=%llu", s.regs.af(),
                      s.regs.bc(), s.regs.de(), s.regs.hl(), s.regs.ix, s.regs.iy, s.regs.sp,
                      static_cast<unsigned long long>(s.t));
        // The text starts at 16: six for the address, eight for the bytes, two spaces. The
        // comparison runs to the end of the line, so without symbols nothing may follow the time.
        EXPECT_EQ(line.substr(16 + DEBUG_TRACE_TEXT_WIDTH + 2), regs) << line;
    }
    // Labels end the line when a symbol is near.
    symbols("main = $4000\nsub = $4010\n");
    sys->cpu.pc = 0x4011;
    char line[DEBUG_TRACE_LINE_MAX];
    debug_trace_line(*sys->debug, *sys, sys->cpu.pc, 0, line, sizeof line);
    EXPECT_NE(std::string(line).find("T=0  sub+1"), std::string::npos) << line;
    sys->cpu.pc = 0x4002;
    debug_trace_line(*sys->debug, *sys, sys->cpu.pc, 0, line, sizeof line);
    EXPECT_NE(std::string(line).find("CALL sub"), std::string::npos) << line;
}

TEST_F(InspectTest, AnInterruptIsALineOfItsOwnInTheInstructionsColumns) {
    put_call_loop(*sys);
    std::string text;
    TraceOptions calls;
    // Interrupts are written even when only calls are asked for, though 4005 itself holds no call.
    calls.calls_only = true;
    debug_trace_start(*sys->debug, std::make_unique<MemorySink>(&text), calls);
    debug_trace_interrupt(*sys->debug, *sys, 0x4005, 0x0038, false, 1234);
    debug_trace_interrupt(*sys->debug, *sys, 0x4005, 0x0066, true, 1240);
    dbg->trace_stop();
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 2u);
    // The arrow and vector take 7 characters of the text column, and two spaces follow it, so the
    // padding is the width - 7 + 2. That puts AF= in the same column as on an instruction's line.
    EXPECT_EQ(lines[0].substr(0, 16 + DEBUG_TRACE_TEXT_WIDTH + 5),
              "4005  INT       -> 0038" + std::string(DEBUG_TRACE_TEXT_WIDTH - 5, ' ') + "AF=");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 7), " T=1234");
    EXPECT_EQ(lines[1].substr(0, 23), "4005  NMI       -> 0066");
}

TEST_F(InspectTest, TraceFiltersByRangeAndCalls) {
    struct Case {
        TraceOptions options;
        std::vector<uint16_t> expected;
    } cases[] = {
        {{0x4010, 0x401F, false, 1 << 20}, {0x4010, 0x4011, 0x4010, 0x4011}},
        {{0x0000, 0xFFFF, true, 1 << 20}, {0x4002, 0x4002}},
    };
    for (const Case& c : cases) {
        // The case before left the PC, B and the stack moved on, so each case starts from a new
        // machine.
        SetUp();
        put_call_loop(*sys);
        std::string text;
        debug_trace_start(*sys->debug, std::make_unique<MemorySink>(&text), c.options);
        traced_run(*sys, *sys->debug, 9); // two rounds of the loop and the third CALL not yet
        dbg->trace_stop();
        std::vector<uint16_t> pcs;
        for (const std::string& l : lines_of(text))
            pcs.push_back(uint16_t(std::stoul(l.substr(0, 4), nullptr, 16)));
        EXPECT_EQ(pcs, c.expected);
    }
}

TEST_F(InspectTest, TraceStopsAtTheCapAndOnTheFirstWriteFailure) {
    put_call_loop(*sys);
    std::string text;
    TraceOptions capped;
    // 300 bytes hold only a few lines, so ten steps pass the cap. A line that would go over it is
    // left out whole.
    capped.max_bytes = 300;
    debug_trace_start(*sys->debug, std::make_unique<MemorySink>(&text), capped);
    traced_run(*sys, *sys->debug, 10);
    EXPECT_EQ(dbg->trace_state(), TraceState::stopped_cap);
    EXPECT_LE(text.size(), 300u);
    EXPECT_GT(text.size(), 0u);
    EXPECT_EQ(text.back(), '\n') << "whole lines only";
    dbg->trace_stop();
    EXPECT_EQ(dbg->trace_state(), TraceState::stopped_cap) << "the reason stays after the stop";

    SetUp();
    put_call_loop(*sys);
    text.clear();
    // This sink refuses its first write. Four lines stay in the buffer, so the failure is met only
    // when stopping writes them out, and the state then tells of the error instead of a normal
    // stop.
    debug_trace_start(*sys->debug, std::make_unique<MemorySink>(&text, 0), TraceOptions{});
    traced_run(*sys, *sys->debug, 4);
    EXPECT_EQ(dbg->trace_state(), TraceState::running) << "buffered until the stop";
    dbg->trace_stop();
    EXPECT_EQ(dbg->trace_state(), TraceState::stopped_error);
    EXPECT_EQ(dbg->trace_outcome().error, FileError::no_space);
}

TEST_F(InspectTest, TraceFileIsEmptiedWhenItStartsAndHoldsTheLines) {
    put_call_loop(*sys);
    test::TempDir dir;
    const auto path = dir / "trace.txt";
    file_put(path, "an older trace\n");
    ASSERT_TRUE(debugger_trace_start(*dbg, path.string(), TraceOptions{}));
    // The old text is gone as soon as the trace starts, before the first line is written, so old
    // and new lines cannot mix.
    EXPECT_EQ(file_text(path), "");
    traced_run(*sys, *sys->debug, 5);
    dbg->trace_stop();
    const std::vector<std::string> lines = lines_of(file_text(path));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 16), "4000  0603      ");
    // The folder does not exist, so the file cannot be made. A failed start leaves the state at
    // off, as the finished trace before it did.
    EXPECT_EQ(debugger_trace_start(*dbg, (dir / "no" / "trace.txt").string(), TraceOptions{}).error,
              FileError::missing);
    EXPECT_EQ(dbg->trace_state(), TraceState::off);
}

} // namespace
} // namespace quibel
