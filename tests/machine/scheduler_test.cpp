#include <initializer_list>

#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace quibel {
namespace {

using test::RecordingHost;

constexpr uint16_t PROGRAM = 0x4000;

class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = test::make_system(host);
        hard_reset(*sys);
        machine_set_ram_bounds(*sys);
        sys->cpu.pc = PROGRAM;
        sys->cpu.sp = 0x7000;
    }
    // Fills RAM from PROGRAM with `count` copies of the instruction bytes.
    void program(std::initializer_list<uint8_t> bytes, int count = 1) {
        int a = PROGRAM;
        for (int i = 0; i < count; ++i)
            for (uint8_t b : bytes)
                sys->machine.memory[size_t(a++)] = b;
    }
    Scheduler& s() { return sys->sched; }

    RecordingHost host;
    std::unique_ptr<System> sys;
};

TEST_F(SchedulerTest, EachInstructionIsChargedItsCyclesPlusOne) {
    program({0x00}, 100); // NOP: 4 T-states
    scheduler_run(*sys, 200);
    EXPECT_EQ(sys->cpu.pc, PROGRAM + 40);
    EXPECT_EQ(s().cycle_carry, 0);
}

TEST_F(SchedulerTest, HaltedStepsAreChargedTwoCyclesAndAdvanceR) {
    // NOP then HALT; the reference replays the charging rule call by call:
    // NOP is charged 5; every HALT call returns 0, so is charged 2, and
    // each call fetches one opcode, which R counts in its low seven bits.
    program({0x00, 0x76});
    sys->machine.sound_level = 1;
    sys->cpu.r = 0x35;
    bool nop_done = false;
    for (int cycles : {200, 201, 37, 2000}) {
        const int carry0 = s().cycle_carry;
        const int budget = carry0 < cycles ? cycles - carry0 : cycles;
        int total = 0;
        uint8_t r = sys->cpu.r;
        while (total < budget) {
            total += nop_done ? 2 : 5;
            nop_done = true;
            r = uint8_t((r & 0x80) | ((r + 1) & 0x7F));
        }
        scheduler_run(*sys, cycles);
        EXPECT_EQ(sys->cpu.r, r) << cycles;
        EXPECT_EQ(s().sound_accumulator, total) << cycles;
        EXPECT_EQ(s().cycle_carry, total - budget) << cycles;
        EXPECT_EQ(sys->cpu.pc, PROGRAM + 1);
        EXPECT_TRUE(sys->cpu.state & HALTED);
    }
}

TEST_F(SchedulerTest, BudgetTakesTheCarryOrDropsIt) {
    program({0x23}, 200); // INC HL: 6 T-states, charged 7
    scheduler_run(*sys, 200);
    EXPECT_EQ(sys->cpu.pc, PROGRAM + 29); // 29 x 7 = 203
    EXPECT_EQ(s().cycle_carry, 3);
    scheduler_run(*sys, 200); // budget 197: again 29 instructions
    EXPECT_EQ(sys->cpu.pc, PROGRAM + 58);
    EXPECT_EQ(s().cycle_carry, 6);

    s().cycle_carry = 0;
    scheduler_run(*sys, 1);
    EXPECT_EQ(sys->cpu.pc, PROGRAM + 59);
    s().cycle_carry = 5; // not below the budget: dropped
    scheduler_run(*sys, 1);
    EXPECT_EQ(sys->cpu.pc, PROGRAM + 60);
    EXPECT_EQ(s().cycle_carry, 6);
}

TEST_F(SchedulerTest, RefreshRegisterIsTheCpusOwn) {
    program({0x00}, 200); // 40 NOPs fill a budget of 200
    sys->cpu.r = 0xF0;
    scheduler_run(*sys, 200);
    EXPECT_EQ(sys->cpu.r, 0x80 | ((0xF0 + 40) & 0x7F));
}

TEST_F(SchedulerTest, InterruptFiresOnlyPastItsPeriod) {
    program({0x00}, 1000);
    sys->cpu.state = IFF1 | IFF2 | IM1;
    s().irq_cycles = 80000 - 200;
    scheduler_run(*sys, 200); // reaches 80,000 exactly
    EXPECT_EQ(s().irq_cycles, 80000);
    EXPECT_EQ(sys->cpu.pc, PROGRAM + 40);
    scheduler_run(*sys, 200);
    EXPECT_EQ(s().irq_cycles, 200);
    EXPECT_EQ(sys->cpu.pc, 0x0038);
    EXPECT_EQ(sys->cpu.sp, 0x7000 - 2);
    EXPECT_EQ(sys->machine.memory[0x7000 - 2], 80); // return address low byte

    // Interrupts disabled: the request is dropped, the count still wraps.
    sys->cpu.pc = PROGRAM;
    sys->cpu.state = IM1;
    s().irq_cycles = 80000;
    scheduler_run(*sys, 200);
    EXPECT_EQ(sys->cpu.pc, PROGRAM + 40);
    EXPECT_EQ(s().irq_cycles, 200);
}

TEST_F(SchedulerTest, LineEventsAndTheRefreshAfterTheLastLine) {
    program({0x00}, 1000);
    s().line_period = 2580;
    s().line_cycles = 2580 - 200;
    s().line_number = 30;
    scheduler_run(*sys, 200); // exactly the period: no event
    EXPECT_EQ(s().line_number, 30);
    EXPECT_EQ(host.refreshes, 0);
    scheduler_run(*sys, 200);
    EXPECT_EQ(s().line_number, 0);
    EXPECT_EQ(s().line_cycles, 200);
    EXPECT_EQ(host.refreshes, 1);

    // One frame: 31 line events, one refresh.
    host.refreshes = 0;
    for (int i = 0; i < 31 * 2580 / 200 + 1; ++i) {
        sys->cpu.pc = PROGRAM;
        scheduler_run(*sys, 200);
    }
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(SchedulerTest, BlinkPhaseAndBusyCountdown) {
    program({0x00}, 1000);
    s().blink_cycles = 2000000;
    sys->video.blink_phase = 0;
    sys->video.busy = 16;
    scheduler_run(*sys, 200);
    EXPECT_EQ(sys->video.blink_phase, 1);
    EXPECT_EQ(s().blink_cycles, 200);
    EXPECT_EQ(sys->video.busy, 16 - 200);
    sys->cpu.pc = PROGRAM;
    scheduler_run(*sys, 200);
    EXPECT_EQ(sys->video.busy, 16 - 200); // not counted below zero
}

TEST_F(SchedulerTest, BusyBitLastsUntilTheEndOfTheSlice) {
    program({0x00}, 1000);
    program({
        0x3E, 0x28, 0xD3, 0x8F, // address 0x28: R0 with execute
        0x3E, 0x00, 0xD3, 0xCF, // command 0x00
        0x3E, 0x20, 0xD3, 0x8F, // address 0x20: status
        0xDB, 0xCF,             // IN A,(0xCF)
        0x32, 0x00, 0x50,       // LD (0x5000),A
    });
    scheduler_run(*sys, 200);
    EXPECT_EQ(sys->machine.memory[0x5000] & 0x80, 0x80); // busy within the slice
    EXPECT_LE(sys->video.busy, 0);
    EXPECT_EQ(io_in(*sys, 0xCF) & 0x80, 0); // clear in the next one
}

TEST_F(SchedulerTest, HistoryKeepsOneEntryForAJumpToItself) {
    program({0x18, 0xFE}); // JR $
    s().pc_history.fill(0);
    s().pc_index = 0;
    scheduler_run(*sys, 200);
    scheduler_run(*sys, 200);
    EXPECT_EQ(s().pc_index, 1);
    EXPECT_EQ(s().pc_history[1], PROGRAM);

    s().pc_index = PC_HISTORY_SIZE - 1; // wraps to entry 0
    sys->machine.memory[PROGRAM] = 0x00;
    sys->machine.memory[PROGRAM + 1] = 0x18;
    sys->machine.memory[PROGRAM + 2] = 0xFE;
    s().pc_history[PC_HISTORY_SIZE - 1] = PROGRAM;
    sys->cpu.pc = PROGRAM;
    scheduler_run(*sys, 20);
    EXPECT_EQ(s().pc_index, 0);
    EXPECT_EQ(s().pc_history[0], PROGRAM + 1);
}

TEST_F(SchedulerTest, SoundAccumulatorSumsLevelTimesCycles) {
    program({0x00}, 1000);
    sys->machine.sound_level = 1;
    scheduler_run(*sys, 200);
    EXPECT_EQ(s().sound_accumulator, 200);
    sys->machine.sound_level = 0;
    scheduler_run(*sys, 200);
    EXPECT_EQ(s().sound_accumulator, 0);
}

} // namespace
} // namespace quibel
