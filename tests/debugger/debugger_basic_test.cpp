// The debugger on the BASIC ROM: stepping over the ROM's own calls while
// the interrupt and display events run, and the PC history of a real run.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "support/test_env.h"

namespace quibel {
namespace {

// BASIC 1.1 at its prompt (one second: it waits for a key).
bool booted(Emulator& emu, const std::filesystem::path& firmware) {
    const std::vector<std::filesystem::path> folders{firmware};
    emu.firmware_load(folders);
    if (!emu.firmware_missing().empty())
        return false;
    emu.hard_reset();
    emu.run(SAMPLE_RATE);
    return true;
}

TEST(DebuggerOnBasic, StepOverRomCallsLandsAfterEachCall) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Emulator emu;
    ASSERT_TRUE(booted(emu, firmware));
    Debugger& dbg = emu.debugger();
    dbg.break_now();
    int calls = 0;
    std::array<uint8_t, 512> pcm{};
    for (int steps = 0; steps < 200000 && calls < 20; ++steps) {
        const DebugRegs before = dbg.regs();
        const DisasmLine line = dbg.disasm(before.pc);
        if (line.text.find("CALL") == std::string::npos) {
            dbg.step_into();
            continue;
        }
        dbg.step_over();
        for (int n = 0; n < 200 && !dbg.stopped(); ++n)
            emu.run(int(pcm.size()), pcm.data());
        ASSERT_TRUE(dbg.stopped()) << line.text;
        EXPECT_EQ(dbg.last_stop().reason, StopReason::step) << line.text;
        EXPECT_EQ(dbg.regs().pc, uint16_t(before.pc + line.length)) << line.text;
        EXPECT_EQ(dbg.regs().sp, before.sp) << line.text;
        ++calls;
    }
    EXPECT_EQ(calls, 20);
}

TEST(DebuggerOnBasic, HistoryEndsWithTheCurrentAddress) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Emulator emu;
    ASSERT_TRUE(booted(emu, firmware));
    test::TempDir dir;
    const std::string path = (dir / "quibel_trace.txt").string();
    ASSERT_TRUE(emu.debugger_history_write(path).ok());
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 10000u);
    char pc[8];
    std::snprintf(pc, sizeof pc, "%04x", emu.debugger().regs().pc);
    EXPECT_EQ(lines.back().substr(0, 4), pc);
    // A real run fills the ring: no never-executed 0000 entries but the reset one.
    int zeros = 0;
    for (const std::string& l : lines)
        zeros += l.compare(0, 4, "0000") == 0;
    EXPECT_LT(zeros, 10);
}

} // namespace
} // namespace quibel
