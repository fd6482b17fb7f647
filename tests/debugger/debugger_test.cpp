// The listing line of the PC history file, and the limits of the memory map
// that ROM patching keeps.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "debugger/debugger.h"
#include "frontend/emulator_internal.h"
#include "machine/system.h"

namespace quibel {
namespace {

// A machine with a zeroed ROM and 48 KB of RAM; programs go into RAM.
class DebuggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys.machine.ram_top = 0xFFFF;
        // The map follows ram_top only once it is rebuilt, so this call comes after the
        // assignment, here and in the ROM patching test.
        machine_map_memory(sys);
    }
    void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            sys.machine.memory[address++] = b;
    }
    Emulator emu;
    System& sys = emulator_system(emu).core;
};

// The bytes fill eight columns, room for an instruction of four bytes, before the closing space
// and tab: 013412 gets two spaces of padding, 00 gets six and dd360512 none.
TEST_F(DebuggerTest, DisassemblyLinePadsTheByteColumnsAndEndsWithSpaceTab) {
    poke(0x4000, {0x01, 0x34, 0x12, 0x00, 0xDD, 0x36, 0x05, 0x12});
    char line[DISASM_LINE_SIZE];
    EXPECT_EQ(disasm_line(sys, 0x4000, line), 3);
    EXPECT_STREQ(line, "4000  013412   \tLD BC,1234h");
    EXPECT_EQ(disasm_line(sys, 0x4003, line), 1);
    EXPECT_STREQ(line, "4003  00       \tNOP");
    EXPECT_EQ(disasm_line(sys, 0x4004, line), 4);
    EXPECT_STREQ(line, "4004  dd360512 \tLD (IX+05h),12h");
}

TEST_F(DebuggerTest, DisassemblyAtTheTopOfMemoryWrapsToTheRom) {
    // Only the opcode of JP sits at 0xFFFF; its operand comes from addresses 0 and 1, low byte
    // first, so 0x34 and 0x12 read as 1234h.
    poke(0xFFFF, {0xC3});
    sys.machine.memory[0] = 0x34;
    sys.machine.memory[1] = 0x12;
    char line[DISASM_LINE_SIZE];
    EXPECT_EQ(disasm_line(sys, 0xFFFF, line), 3);
    EXPECT_STREQ(line, "ffff  c33412   \tJP 1234h");
}

TEST_F(DebuggerTest, RomPatchingStillRespectsTheTopOfRam) {
    sys.machine.ram_top = 0x7FFF;
    machine_map_memory(sys);
    emu.debugger().poke_raw(0x8000, 0x12);
    EXPECT_EQ(bus_read(sys, 0x8000), 0);
    // Raising ram_top again uncovers 0x8000: a byte stored there while the address was out of
    // reach would now read as 0x12.
    sys.machine.ram_top = 0xFFFF;
    machine_map_memory(sys);
    EXPECT_EQ(bus_read(sys, 0x8000), 0) << "the write reached no RAM";
    EXPECT_EQ(sys.machine.write_floor, RAM_START);
}

TEST_F(DebuggerTest, HistoryFileThatCannotBeCreatedFails) {
    const FileOutcome r = emu.debugger_history_write("/nonexistent-folder/quibel_trace.txt");
    EXPECT_FALSE(r.ok());
}

} // namespace
} // namespace quibel
