// Debugger logic: listing formats, patching and loading, stepping over
// calls, timed runs and the trace file.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/debugger.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

// A machine with a zeroed ROM and 48 KB of RAM; programs go into RAM.
class DebuggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<System>();
        sys->machine.ram_top = 0xFFFF;
        machine_map_memory(*sys);
        sys->cpu.sp = 0xF000;
    }
    void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            sys->machine.memory[address++] = b;
    }
    std::unique_ptr<System> sys;
    DebuggerState st;
};

TEST_F(DebuggerTest, DisassemblyLinePadsTheByteColumnsAndEndsWithSpaceTab) {
    poke(0x4000, {0x01, 0x34, 0x12, 0x00, 0xDD, 0x36, 0x05, 0x12});
    char line[DISASM_LINE_SIZE];
    EXPECT_EQ(disasm_line(*sys, 0x4000, line), 3);
    EXPECT_STREQ(line, "4000  013412   \tLD BC,1234h");
    EXPECT_EQ(disasm_line(*sys, 0x4003, line), 1);
    EXPECT_STREQ(line, "4003  00       \tNOP");
    EXPECT_EQ(disasm_line(*sys, 0x4004, line), 4);
    EXPECT_STREQ(line, "4004  dd360512 \tLD (IX+05h),12h");
}

TEST_F(DebuggerTest, DisassemblyAtTheTopOfMemoryWrapsToTheRom) {
    poke(0xFFFF, {0xC3});
    sys->machine.memory[0] = 0x34;
    sys->machine.memory[1] = 0x12;
    char line[DISASM_LINE_SIZE];
    EXPECT_EQ(disasm_line(*sys, 0xFFFF, line), 3);
    EXPECT_STREQ(line, "ffff  c33412   \tJP 1234h");
}

TEST(HexDumpLine, TabsBeforeEachByteAndDotsForUnprintableBytes) {
    uint8_t bytes[16] = {0x41, 0x42, 0x00, 0x20, 0x7E, 0x7F, 0x80, 0xFF,
                         0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
    char line[HEX_LINE_SIZE];
    hex_dump_line(0x3ff0, bytes, line);
    EXPECT_STREQ(line, "3ff0\t41\t42\t00\t20\t7e\t7f\t80\tff\t30\t31\t32\t33\t34\t35\t36\t37  AB. "
                       "~\x7f..01234567");
}

TEST(ParseHex, ReadsTheValidPrefixOfAtMostTheGivenDigits) {
    struct Case {
        const char* text;
        int digits;
        uint32_t value;
    } cases[] = {{"4000", 4, 0x4000}, {"12345", 4, 0x1234}, {"fF", 2, 0xFF}, {"1ff", 2, 0x1F},
                 {" 3a", 2, 0x3A},    {"7g", 4, 7},         {"xyz", 4, 0},   {"", 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(parse_hex(c.text, c.digits), c.value) << c.text;
}

TEST_F(DebuggerTest, SubroutineJumpOnCallNzStopsAfterItTakenOrNot) {
    // 4000: CALL NZ,4010h ; 4003: NOP ; 4010: NOP, RET
    poke(0x4000, {0xC4, 0x10, 0x40, 0x00});
    poke(0x4010, {0x00, 0xC9});
    for (uint8_t flags : {uint8_t(0), FLAG_Z}) {
        sys->cpu.pc = 0x4000;
        sys->cpu.sp = 0xF000;
        sys->cpu.f = flags;
        debugger_set_breakpoint(*sys, st, 0x1234);
        debugger_compute_step_over(*sys, st);
        ASSERT_EQ(st.step_over_target, 0x4003);
        debugger_subroutine_jump(*sys, st);
        ASSERT_TRUE(st.running);
        EXPECT_TRUE(debugger_run_tick(*sys, st)) << "flags " << int(flags);
        EXPECT_FALSE(st.running);
        EXPECT_EQ(sys->cpu.pc, 0x4003);
        EXPECT_EQ(sys->cpu.sp, 0xF000);
        EXPECT_EQ(sys->settings.debugger.breakpoint, 0x1234) << "the breakpoint is kept";
    }
}

TEST_F(DebuggerTest, SubroutineJumpOnAnOrdinaryInstructionIsOneStep) {
    poke(0x4000, {0x3E, 0x7F, 0x00}); // LD A,7Fh
    sys->cpu.pc = 0x4000;
    debugger_compute_step_over(*sys, st);
    EXPECT_EQ(st.step_over_target, -1);
    debugger_subroutine_jump(*sys, st);
    EXPECT_FALSE(st.running);
    EXPECT_EQ(sys->cpu.pc, 0x4002);
    EXPECT_EQ(sys->cpu.a, 0x7F);
}

TEST_F(DebuggerTest, HaltIsSteppedOverToo) {
    poke(0x4000, {0x76});
    sys->cpu.pc = 0x4000;
    debugger_compute_step_over(*sys, st);
    EXPECT_EQ(st.step_over_target, 0x4001);
}

TEST_F(DebuggerTest, RunToBreakpointStopsThereUnlessDisabled) {
    // 4000: NOP ; 4001: JR -03h (back to 4000)
    poke(0x4000, {0x00, 0x18, 0xFD});
    sys->cpu.pc = 0x4000;
    debugger_set_breakpoint(*sys, st, 0x4001);

    debugger_run_to_breakpoint(st, /*breakpoint_disabled=*/true);
    EXPECT_FALSE(debugger_run_tick(*sys, st));
    EXPECT_TRUE(st.running) << "a free run goes on until Stop";

    debugger_run_to_breakpoint(st, false);
    EXPECT_TRUE(debugger_run_tick(*sys, st));
    EXPECT_FALSE(st.running);
    EXPECT_EQ(sys->cpu.pc, 0x4001);
}

TEST_F(DebuggerTest, ModifyPatchesTheRomButFillLeavesIt) {
    debugger_modify(*sys, 0x0000, 0xAB);
    EXPECT_EQ(sys->machine.rom[0], 0xAB);
    EXPECT_EQ(bus_read(*sys, 0x0000), 0xAB);
    EXPECT_EQ(sys->machine.write_floor, 0x4000);

    debugger_fill_4k(*sys, 0x0000, 0x55);
    EXPECT_EQ(sys->machine.rom[0], 0xAB);
    EXPECT_EQ(sys->machine.rom[0xFFF], 0);

    debugger_fill_4k(*sys, 0x4000, 0x55);
    EXPECT_EQ(bus_read(*sys, 0x4000), 0x55);
    EXPECT_EQ(bus_read(*sys, 0x4FFF), 0x55);
    EXPECT_EQ(bus_read(*sys, 0x5000), 0);
}

TEST_F(DebuggerTest, ModifyStillRespectsTheTopOfRam) {
    sys->machine.ram_top = 0x7FFF;
    machine_map_memory(*sys);
    debugger_modify(*sys, 0x8000, 0x12);
    EXPECT_EQ(bus_read(*sys, 0x8000), 0);
    sys->machine.ram_top = 0xFFFF;
    machine_map_memory(*sys);
    EXPECT_EQ(bus_read(*sys, 0x8000), 0) << "the write reached no RAM";
}

TEST_F(DebuggerTest, LoadBinaryWritesFromTheAddressWrappingIntoRom) {
    test::TempDir dir;
    const std::string path = (dir / "code.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << '\x11' << '\x22' << '\x33';
    }
    ASSERT_TRUE(debugger_load_binary(*sys, 0xFFFF, path.c_str()));
    EXPECT_EQ(bus_read(*sys, 0xFFFF), 0x11);
    EXPECT_EQ(sys->machine.rom[0], 0x22);
    EXPECT_EQ(sys->machine.rom[1], 0x33);
    EXPECT_EQ(bus_read(*sys, 0x0001), 0x33);
    EXPECT_EQ(sys->machine.write_floor, 0x4000);
    EXPECT_FALSE(debugger_load_binary(*sys, 0x4000, (dir / "missing.bin").string().c_str()));
}

TEST_F(DebuggerTest, TraceHasTenThousandLinesOldestFirst) {
    poke(0x4000, {0x00, 0x3E, 0x01});
    auto& s = sys->sched;
    s.pc_index = 7;
    s.pc_history[7] = 0x4001; // newest
    s.pc_history[8] = 0x4000; // oldest
    test::TempDir dir;
    const std::string path = (dir / TRACE_FILE_NAME).string();
    ASSERT_TRUE(debugger_write_trace(*sys, path.c_str()));

    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = content.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(content.substr(start, nl - start));
    EXPECT_EQ(start, content.size()) << "every line ends in LF";
    ASSERT_EQ(lines.size(), 10000u);
    EXPECT_EQ(lines.front(), "4000  00       \tNOP");
    EXPECT_EQ(lines[1].substr(0, 4), "0000") << "never-filled entries hold 0";
    EXPECT_EQ(lines.back(), "4001  3e01     \tLD A,01h");
    EXPECT_EQ(content.find('\r'), std::string::npos);
}

TEST_F(DebuggerTest, TraceThatCannotBeCreatedFails) {
    EXPECT_FALSE(debugger_write_trace(*sys, "/nonexistent-folder/quibel_trace.txt"));
}

TEST_F(DebuggerTest, ListsAreUpperCasedAndStopBeforeTheTopOfMemory) {
    poke(0x4000, {0x3E, 0xAB});
    sys->cpu.pc = 0x4000;
    auto pc_lines = debugger_pc_lines(*sys);
    ASSERT_EQ(pc_lines.size(), 20u);
    EXPECT_EQ(pc_lines[0], "4000  3EAB     \tLD A,ABH");

    auto hex = debugger_dump_hex(*sys, 0xF800);
    ASSERT_EQ(hex.size(), 128u);
    EXPECT_EQ(hex.back().substr(0, 4), "fff0");
    EXPECT_EQ(debugger_dump_hex(*sys, 0x4000).size(), 256u);
    EXPECT_EQ(debugger_vram_lines(*sys).size(), 1024u);

    sys->machine.port_latch[0xA0] = 0x5A;
    auto ports = debugger_port_lines(*sys);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1].substr(0, 7), "00a0\t5a");
}

TEST(ClipboardText, TabsBecomeSpacesLinesEndInCrLfAndTheTextIsBounded) {
    EXPECT_EQ(debugger_clipboard_text({"4000\t00", "x"}), "4000 00\r\nx\r\n");
    std::vector<std::string> many(70, std::string(1000, 'a'));
    EXPECT_EQ(debugger_clipboard_text(many).size(), 64u * 1002u);
}

} // namespace
} // namespace quibel
