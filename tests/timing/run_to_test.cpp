// scheduler_run_to against what it stands for: scheduler_run(sys, 1) again
// and again until the PC reaches the target or the steps run out. A small
// program issues EF9345 commands (busy counts from 4 to 16000 cycles), polls
// the status, changes the sound level, halts while the chip is busy and
// takes interrupts; runs to several targets (one just after a sound change,
// one inside the busy poll) with small and large step allowances must leave
// both machines alike after every run, with the same events.
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "machine/system.h"
#include "timing_support.h"

namespace quibel {
namespace {

constexpr uint16_t TABLE = 0x0100;
constexpr uint16_t AFTER_SOUND = 0x001F; // the step before it changes the level
constexpr uint16_t POLL = 0x0020;        // reading the status while busy
constexpr uint16_t LOOP = 0x0009;

// Command table: (EF9345 command, sound port value, halt after it).
constexpr uint8_t COMMANDS[][3] = {
    {0x00, 0x08, 0}, // KRF write, 16 cycles busy
    {0x60, 0x00, 1}, // EXP, 988: halted while busy
    {0x91, 0x01, 0}, // NOP, 4
    {0x05, 0x00, 0}, // CLF, 16000
    {0x70, 0x09, 1}, // CMP, 1608
    {0x08, 0x09, 0}, // KRF read, 30: the level stays
    {0x02, 0x00, 0}, // KRG write, 22
};
constexpr int ENTRIES = int(std::size(COMMANDS));

std::unique_ptr<System> machine(test::EventRecorder& rec) {
    auto sys = std::make_unique<System>();
    sys->host = &rec;
    sys->sched.probe = &rec;
    auto& rom = sys->machine.custom_rom;
    sys->machine.rom = rom.data();
    const uint8_t program[] = {
        0x31, 0x00,        0x70, // 0000 LD SP,7000h
        0xED, 0x56,              // 0003 IM 1
        0xFB,                    // 0005 EI
        0x21, 0x00,        0x01, // 0006 LD HL,TABLE
        0x3E, 0x28,              // 0009 loop: LD A,28h (R0, execute)
        0xD3, 0x8F,              // 000B OUT (8Fh),A
        0x7E,                    // 000D LD A,(HL)
        0xD3, 0xCF,              // 000E OUT (CFh),A: the command starts
        0x23,                    // 0010 INC HL
        0x3E, 0x20,              // 0011 LD A,20h (status)
        0xD3, 0x8F,              // 0013 OUT (8Fh),A
        0x7E,                    // 0015 LD A,(HL): halt flag
        0x23,                    // 0016 INC HL
        0xB7,                    // 0017 OR A
        0x28, 0x01,              // 0018 JR Z,+1
        0x76,                    // 001A HALT (the chip still busy)
        0x7E,                    // 001B LD A,(HL)
        0x23,                    // 001C INC HL
        0xD3, 0xAF,              // 001D OUT (AFh),A: sound level
        0x00,                    // 001F NOP
        0xDB, 0xCF,              // 0020 poll: IN A,(CFh)
        0xB7,                    // 0022 OR A
        0xFA, 0x20,        0x00, // 0023 JP M,0020h: busy poll
        0x7D,                    // 0026 LD A,L
        0xFE, 3 * ENTRIES,       // 0027 CP end of table
        0x38, 0xDE,              // 0029 JR C,loop
        0x21, 0x00,        0x01, // 002B LD HL,TABLE
        0x18, 0xD9,              // 002E JR loop
    };
    std::copy(std::begin(program), std::end(program), rom.begin());
    rom[0x0038] = 0xFB; // EI
    rom[0x0039] = 0xED; // RETI
    rom[0x003A] = 0x4D;
    // The table holds (command, halt flag, sound value) in program order.
    for (int i = 0; i < ENTRIES; ++i) {
        rom[TABLE + 3 * i] = COMMANDS[i][0];
        rom[TABLE + 3 * i + 1] = COMMANDS[i][2];
        rom[TABLE + 3 * i + 2] = COMMANDS[i][1];
    }
    sys->options.clock_khz = 4000;
    set_line_period(*sys);
    machine_set_ram_bounds(*sys);
    cpu_reset(sys->cpu);
    return sys;
}

TEST(SchedulerRunTo, MatchesOneStepPerCall) {
    test::EventRecorder ref_events, fast_events;
    auto ref = machine(ref_events);
    auto fast = machine(fast_events);
    const uint16_t targets[] = {AFTER_SOUND, POLL, LOOP, 0x0023, AFTER_SOUND, 0x001B};
    const int32_t allowances[] = {1000000, 3, 50, 1000000, 7, 200000};
    int reached = 0;
    for (int round = 0; round < 400; ++round) {
        const uint16_t target = targets[round % std::size(targets)];
        const int32_t allowance = allowances[round % std::size(allowances)];
        int32_t ref_left = allowance;
        bool ref_reached = true;
        while (ref->cpu.pc != target) {
            if (ref_left <= 0) {
                ref_reached = false;
                break;
            }
            scheduler_run(*ref, 1);
            --ref_left;
        }
        int32_t fast_left = allowance;
        const bool fast_reached = scheduler_run_to(*fast, target, fast_left);
        ASSERT_EQ(fast_reached, ref_reached) << "round " << round;
        ASSERT_EQ(fast_left, ref_left) << "round " << round;
        ASSERT_TRUE(test::machine_state(*fast) == test::machine_state(*ref))
            << "round " << round << " target " << target << ", PC " << fast->cpu.pc << " / "
            << ref->cpu.pc;
        reached += ref_reached;
        // Leave the target as the keyboard simulation does, by running on.
        scheduler_run(*ref, 1);
        scheduler_run(*fast, 1);
    }
    EXPECT_GT(reached, 200);
    EXPECT_GT(ref_events.events.size(), 100u) << "interrupts and lines fired";
    EXPECT_TRUE(fast_events.events == ref_events.events);
    ref->host = &ref->default_host;
    fast->host = &fast->default_host;
}

} // namespace
} // namespace quibel
