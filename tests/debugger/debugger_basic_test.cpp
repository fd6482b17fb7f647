// The debugger on the BASIC ROM: stepping over the ROM's own calls while
// the interrupt and display events run, and the trace of a real run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/debugger.h"
#include "frontend/firmware_files.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

std::unique_ptr<System> booted(const std::filesystem::path& firmware) {
    auto sys = std::make_unique<System>();
    const std::vector<std::filesystem::path> folders{firmware};
    firmware_load(*sys, folders);
    hard_reset(*sys);
    for (int i = 0; i < 20000; ++i) // one second: BASIC waits for a key
        scheduler_run(*sys, 200);
    return sys;
}

TEST(DebuggerOnBasic, SubroutineJumpOverRomCallsLandsAfterEachCall) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    auto sys = booted(firmware);
    DebuggerState st;
    int calls = 0;
    for (int steps = 0; steps < 200000 && calls < 20; ++steps) {
        debugger_compute_step_over(*sys, st);
        if (st.step_over_target < 0) {
            debugger_next_step(*sys, st);
            continue;
        }
        char line[DISASM_LINE_SIZE];
        disasm_line(*sys, sys->cpu.pc, line);
        if (!std::strstr(line, "CALL")) {
            debugger_next_step(*sys, st);
            continue;
        }
        const auto target = uint16_t(st.step_over_target);
        const uint16_t sp = sys->cpu.sp;
        debugger_subroutine_jump(*sys, st);
        int ticks = 0;
        while (st.running && ticks < 200)
            debugger_run_tick(*sys, st), ++ticks;
        ASSERT_FALSE(st.running) << line;
        EXPECT_EQ(sys->cpu.pc, target) << line;
        EXPECT_EQ(sys->cpu.sp, sp) << line;
        ++calls;
    }
    EXPECT_EQ(calls, 20);
}

TEST(DebuggerOnBasic, TraceEndsWithTheCurrentAddress) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    auto sys = booted(firmware);
    test::TempDir dir;
    const std::string path = (dir / TRACE_FILE_NAME).string();
    ASSERT_TRUE(debugger_write_trace(*sys, path.c_str()));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 10000u);
    char pc[8];
    std::snprintf(pc, sizeof pc, "%04x", sys->cpu.pc);
    EXPECT_EQ(lines.back().substr(0, 4), pc);
    // A real run fills the ring: no never-executed 0000 entries but the reset one.
    int zeros = 0;
    for (const std::string& l : lines)
        zeros += l.compare(0, 4, "0000") == 0;
    EXPECT_LT(zeros, 10);
}

} // namespace
} // namespace quibel
