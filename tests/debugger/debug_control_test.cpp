// The debugging service's run control on small made-up programs in RAM:
// breakpoints and watchpoints stop the machine inside Emulator::run at the
// exact instruction, steps over and out land where the instruction or the
// subroutine ends, event breaks, and the stop event.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "frontend/emulator_internal.h"
#include "machine/system.h"
#include "peripherals/tape.h"

namespace quibel {
namespace {

constexpr uint16_t CODE = 0x5000;
constexpr uint16_t STACK = 0x7F00;

class DebugControl : public ::testing::Test {
  protected:
    Emulator emu;
    System& sys = emulator_system(emu).core;
    Debugger& dbg = emu.debugger();

    // Bytes at `address`, the ROM area included.
    void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        sys.machine.write_floor = 0;
        for (uint8_t b : bytes)
            bus_write(sys, address++, b);
        sys.machine.write_floor = RAM_START;
    }
    uint8_t mem(uint16_t address) { return bus_read(sys, address); }
    // The CPU at `pc`, interrupts disabled.
    void start(uint16_t pc = CODE) {
        cpu_reset(sys.cpu);
        sys.cpu.pc = pc;
        sys.cpu.sp = STACK;
        sys.cpu.state = 0;
    }
    // Runs buffers until the debugger stops the machine (at most `limit`).
    bool run_to_stop(int limit = 200) {
        std::array<uint8_t, BUFFER_SAMPLES> pcm{};
        for (int i = 0; i < limit && !dbg.stopped(); ++i)
            emu.run(BUFFER_SAMPLES, pcm.data());
        return dbg.stopped();
    }
    int32_t add(BreakKind kind, uint16_t first, uint16_t last = 0, std::string condition = {},
                uint32_t hit_count = 0) {
        BreakSpec spec;
        spec.kind = kind;
        spec.first = first;
        spec.last = last;
        spec.condition = std::move(condition);
        spec.hit_count = hit_count;
        ExprValue error;
        const int32_t id = dbg.break_add(spec, &error);
        EXPECT_NE(id, 0) << error.error;
        return id;
    }
    std::vector<DebugStop> stop_events() {
        std::vector<DebugStop> stops;
        for (Event e; emu.event_next(e);)
            if (e.kind == EventKind::debugger_stopped)
                stops.push_back(e.stop);
        return stops;
    }
};

// 5000 INC A / 5001 LD (6000),A / 5004 JR 5000
constexpr std::initializer_list<uint8_t> COUNTER = {0x3C, 0x32, 0x00, 0x60, 0x18, 0xFA};

TEST_F(DebugControl, ExecBreakpointStopsInsideTheRunBeforeTheInstruction) {
    load(CODE, COUNTER);
    start();
    const int32_t id = add(BreakKind::exec, 0x5001);
    ASSERT_TRUE(run_to_stop());
    const DebugStop stop = dbg.last_stop();
    EXPECT_EQ(stop.reason, StopReason::breakpoint);
    EXPECT_EQ(stop.id, id);
    EXPECT_EQ(stop.pc, 0x5001);
    EXPECT_EQ(sys.cpu.pc, 0x5001);
    EXPECT_EQ(sys.cpu.a, 1); // INC A ran once, the store not yet
    EXPECT_EQ(mem(0x6000), 0);
    const std::vector<DebugStop> events = stop_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, StopReason::breakpoint);
    EXPECT_EQ(events[0].pc, 0x5001);

    // Stopped, the run is silent and the machine stays where it is; the
    // picture is still offered now and then, as when paused.
    std::array<uint8_t, BUFFER_SAMPLES> pcm{};
    const uint64_t cycles = sys.sched.elapsed;
    int frames = 0;
    for (int i = 0; i < PAUSE_REFRESH_PERIOD + 1; ++i) {
        emu.run(BUFFER_SAMPLES, pcm.data());
        for (uint8_t s : pcm)
            ASSERT_EQ(s, PCM_SILENCE);
        for (Event e; emu.event_next(e);)
            frames += e.kind == EventKind::frame_ready;
    }
    EXPECT_GE(frames, 1);
    EXPECT_EQ(sys.cpu.pc, 0x5001);
    EXPECT_EQ(sys.sched.elapsed, cycles);

    // Resuming runs the instruction under the breakpoint and stops at the
    // next time round.
    dbg.resume();
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(sys.cpu.pc, 0x5001);
    EXPECT_EQ(sys.cpu.a, 2);
    EXPECT_EQ(mem(0x6000), 1);
    EXPECT_EQ(dbg.breaks()[0].hits, 2u);
}

TEST_F(DebugControl, BreakNowFromTheFrameListenerStopsTheRunThere) {
    load(CODE, COUNTER);
    start();
    add(BreakKind::exec, 0x7000); // never reached: the checked run
    uint16_t pc_at_frame = 0;
    emu.frame_listener_set([&] {
        if (!dbg.stopped()) {
            dbg.break_now();
            pc_at_frame = sys.cpu.pc;
        }
    });
    std::array<uint8_t, BUFFER_SAMPLES> pcm{};
    for (int i = 0; i < 4 && !dbg.stopped(); ++i)
        emu.run(BUFFER_SAMPLES, pcm.data());
    ASSERT_TRUE(dbg.stopped());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::break_now);
    EXPECT_EQ(sys.cpu.pc, pc_at_frame);
    EXPECT_EQ(pcm.back(), PCM_SILENCE);
    emu.frame_listener_set(nullptr);
}

TEST_F(DebugControl, ConditionAndHitCountChooseTheStop) {
    load(CODE, COUNTER);
    start();
    // Hits counted only while the condition holds: A = 2, 3, 4.
    const int32_t id = add(BreakKind::exec, 0x5001, 0x5001, "A >= 2", 3);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, id);
    EXPECT_EQ(sys.cpu.a, 4);
    EXPECT_EQ(dbg.breaks()[0].hits, 3u);

    // Symbols in a condition are those loaded.
    ASSERT_TRUE(dbg.symbols_load("test.sym", "counter = $6000\n").problems.empty());
    dbg.break_clear();
    dbg.resume();
    add(BreakKind::exec, 0x5004, 0x5004, "[counter] == 6");
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(mem(0x6000), 6);
    EXPECT_EQ(sys.cpu.pc, 0x5004);

    ExprValue error;
    BreakSpec bad;
    bad.first = 0x5000;
    bad.condition = "A == (1";
    EXPECT_EQ(dbg.break_add(bad, &error), 0);
    EXPECT_FALSE(error.ok);
    EXPECT_EQ(error.column, 8);
    EXPECT_FALSE(error.error.empty());
    const int32_t kept = dbg.breaks()[0].id;
    EXPECT_FALSE(dbg.break_change(kept, bad, &error));
    EXPECT_EQ(dbg.breaks()[0].spec.condition, "[counter] == 6"); // unchanged
    EXPECT_FALSE(dbg.break_change(kept + 100, BreakSpec{}, nullptr));
    BreakSpec unknown;
    unknown.condition = "nowhere > 1";
    EXPECT_EQ(dbg.break_add(unknown, &error), 0);
    EXPECT_EQ(error.column, 1);
}

TEST_F(DebugControl, DisabledRemovedAndTemporaryBreakpoints) {
    load(CODE, COUNTER);
    start();
    const int32_t off = add(BreakKind::exec, 0x5000);
    ASSERT_TRUE(dbg.break_enable(off, false));
    BreakSpec once;
    once.first = 0x5004;
    once.temporary = true;
    const int32_t temp = dbg.break_add(once);
    ASSERT_NE(temp, 0);
    EXPECT_NE(temp, off);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, temp);
    EXPECT_EQ(sys.cpu.pc, 0x5004);
    ASSERT_EQ(dbg.breaks().size(), 1u); // the temporary one is gone
    EXPECT_EQ(dbg.breaks()[0].id, off);
    EXPECT_EQ(dbg.breaks()[0].hits, 0u);

    // Nothing left enabled: the machine runs as without a debugger.
    dbg.resume();
    EXPECT_FALSE(run_to_stop(4));
    EXPECT_TRUE(dbg.break_remove(off));
    EXPECT_FALSE(dbg.break_remove(off));
    EXPECT_TRUE(dbg.breaks().empty());
    const int32_t again = add(BreakKind::exec, 0x5000);
    EXPECT_GT(again, temp); // ids are never reused
    dbg.break_clear();
    EXPECT_TRUE(dbg.breaks().empty());
}

TEST_F(DebugControl, TheInstructionAfterAnEiStopsAtTheEi) {
    // 5000 EI / 5001 DI / 5002 JR 5000: EI and DI run as one step.
    load(CODE, {0xFB, 0xF3, 0x18, 0xFC});
    start();
    const int32_t id = add(BreakKind::exec, 0x5001);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, id);
    EXPECT_EQ(sys.cpu.pc, 0x5000);
    dbg.step_into();
    EXPECT_EQ(sys.cpu.pc, 0x5002);
    dbg.break_clear();
    dbg.run_to(0x5001);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::step);
    EXPECT_EQ(sys.cpu.pc, 0x5000);
}

TEST_F(DebugControl, StepIntoRunsOneInstructionAndStops) {
    load(CODE, COUNTER);
    start();
    dbg.break_now();
    ASSERT_TRUE(dbg.stopped());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::break_now);
    const uint16_t expected[] = {0x5001, 0x5004, 0x5000, 0x5001};
    for (uint16_t pc : expected) {
        dbg.step_into();
        EXPECT_TRUE(dbg.stopped());
        EXPECT_EQ(dbg.last_stop().reason, StopReason::step);
        EXPECT_EQ(sys.cpu.pc, pc);
        EXPECT_EQ(dbg.last_stop().pc, pc);
    }
    EXPECT_EQ(sys.cpu.a, 2);
    EXPECT_EQ(mem(0x6000), 1);
    EXPECT_EQ(stop_events().size(), 1u); // only the newest stop waits
}

// Step over: each instruction at 5000 runs whole, the machine stops at the
// instruction after it with SP as it was.
struct OverCase {
    const char* name;
    std::vector<uint8_t> code; // at 5000, followed by JR $ at `after`
    uint16_t after;
    uint8_t f = 0; // flags before
    uint16_t bc = 0;
};

// 6000: a subroutine calling another (6010) which loops 3 times.
constexpr std::initializer_list<uint8_t> NESTED = {0xCD, 0x10, 0x60, 0x3C, 0xC9};
constexpr std::initializer_list<uint8_t> INNER = {0x06, 0x03, 0xC5, 0xC1, 0x10, 0xFC, 0xC9};

TEST_F(DebugControl, StepOverRunsTheWholeInstruction) {
    const OverCase cases[] = {
        {"CALL", {0xCD, 0x00, 0x60}, 0x5003},
        {"CALL NZ not taken", {0xC4, 0x00, 0x60}, 0x5003, FLAG_Z},
        {"CALL Z taken", {0xCC, 0x00, 0x60}, 0x5003, FLAG_Z},
        {"RST 28", {0xEF}, 0x5001},
        {"DJNZ", {0x3C, 0x10, 0xFD}, 0x5003, 0, 0x0500}, // a loop ending on DJNZ: start at DJNZ
        {"LDIR", {0xED, 0xB0}, 0x5002, 0, 0x0040},
        {"plain", {0x3C}, 0x5001},
    };
    load(0x6000, NESTED);
    load(0x6010, INNER);
    load(0x0028, {0xC3, 0x00, 0x60}); // RST 28: JP 6000
    for (const OverCase& c : cases) {
        SCOPED_TRACE(c.name);
        dbg.resume();
        for (uint16_t a = CODE; a < CODE + 8; ++a)
            load(a, {0x00});
        uint16_t at = CODE;
        for (uint8_t b : c.code)
            load(at++, {b});
        load(c.after, {0x18, 0xFE});
        const bool djnz = c.code[0] == 0x3C && c.code.size() == 3;
        start(djnz ? CODE + 1 : CODE);
        sys.cpu.f = c.f;
        sys.cpu.set_bc(c.bc);
        sys.cpu.set_hl(0x6000);
        sys.cpu.set_de(0x7000);
        sys.cpu.a = 0;
        dbg.step_over();
        ASSERT_TRUE(run_to_stop());
        EXPECT_EQ(dbg.last_stop().reason, StopReason::step);
        EXPECT_EQ(sys.cpu.pc, c.after);
        EXPECT_EQ(sys.cpu.sp, STACK);
        if (c.bc != 0) {
            EXPECT_EQ(sys.cpu.b, 0);
        }
    }
    EXPECT_EQ(mem(0x703F), mem(0x603F)); // LDIR copied its 0x40 bytes
}

TEST_F(DebugControl, StepOutLeavesTheCurrentSubroutineNotTheNextReturn) {
    // 5000 CALL 6000 / 5003 JR $; 6000 calls 6010, whose loop pushes and
    // pops.
    load(CODE, {0xCD, 0x00, 0x60, 0x18, 0xFE});
    load(0x6000, NESTED);
    load(0x6010, INNER);
    start();
    add(BreakKind::exec, 0x6012); // PUSH BC in the inner loop
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(sys.cpu.sp, STACK - 4);
    dbg.break_clear();
    dbg.step_out(); // the inner routine returns into 6000's body
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::step);
    EXPECT_EQ(sys.cpu.pc, 0x6003);
    EXPECT_EQ(sys.cpu.sp, STACK - 2);
    EXPECT_EQ(sys.cpu.b, 0);

    // From the entry of 6000, the nested call's RET is passed by.
    start();
    dbg.resume();
    add(BreakKind::exec, 0x6000);
    ASSERT_TRUE(run_to_stop());
    dbg.break_clear();
    dbg.step_out();
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(sys.cpu.pc, 0x5003);
    EXPECT_EQ(sys.cpu.sp, STACK);
}

TEST_F(DebugControl, RunToInstructionsAndCycles) {
    for (uint16_t a = CODE; a < CODE + 0x100; ++a)
        load(a, {0x00}); // NOPs: 5 cycles each
    start();
    dbg.run_to(0x5010);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(sys.cpu.pc, 0x5010);
    dbg.run_instructions(7);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::step);
    EXPECT_EQ(sys.cpu.pc, 0x5017);
    const uint64_t before = sys.sched.elapsed;
    dbg.run_cycles(50);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(sys.cpu.pc, 0x5021);
    EXPECT_EQ(sys.sched.elapsed - before, 50u);
    dbg.run_instructions(0);
    EXPECT_TRUE(dbg.stopped());
    EXPECT_EQ(sys.cpu.pc, 0x5021);
}

TEST_F(DebugControl, WriteWatchpointStopsAfterTheWritingInstructionWithItsValue) {
    load(CODE, COUNTER);
    start();
    const int32_t id = add(BreakKind::mem_write, 0x6000, 0x6000, "VALUE > 3 && ADDR == $6000");
    ASSERT_TRUE(run_to_stop());
    const DebugStop stop = dbg.last_stop();
    EXPECT_EQ(stop.reason, StopReason::watchpoint);
    EXPECT_EQ(stop.id, id);
    EXPECT_EQ(stop.pc, 0x5001); // the LD (6000),A
    EXPECT_EQ(sys.cpu.pc, 0x5004);
    EXPECT_EQ(stop.address, 0x6000);
    EXPECT_EQ(stop.value, 4);
    EXPECT_TRUE(stop.write);
    EXPECT_EQ(mem(0x6000), 4);
}

TEST_F(DebugControl, ReadWatchpointIgnoresInstructionFetches) {
    // 5000 LD A,(5006) / 5003 JR 5000 / 5005 NOP / 5006 data
    load(CODE, {0x3A, 0x06, 0x50, 0x18, 0xFB, 0x00, 0x99});
    start();
    const int32_t id = add(BreakKind::mem_rw, 0x5000, 0x5006);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, id);
    EXPECT_EQ(dbg.last_stop().pc, 0x5000);
    EXPECT_EQ(dbg.last_stop().address, 0x5006);
    EXPECT_EQ(dbg.last_stop().value, 0x99);
    EXPECT_FALSE(dbg.last_stop().write);
    EXPECT_EQ(sys.cpu.pc, 0x5003);
    EXPECT_EQ(dbg.breaks()[0].hits, 1u);
}

TEST_F(DebugControl, PortWatchpointsOnTheLowByte) {
    // 5000 LD A,42 / OUT (CF),A / LD BC,12AF / IN A,(C) / JR $
    load(CODE, {0x3E, 0x42, 0xD3, 0xCF, 0x01, 0xAF, 0x12, 0xED, 0x78, 0x18, 0xFE});
    start();
    const int32_t out = add(BreakKind::port_out, 0xCF);
    const int32_t in = add(BreakKind::port_in, 0xA0, 0xAF);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, out);
    EXPECT_EQ(dbg.last_stop().pc, 0x5002);
    EXPECT_EQ(dbg.last_stop().address, 0xCF);
    EXPECT_EQ(dbg.last_stop().value, 0x42);
    EXPECT_TRUE(dbg.last_stop().write);
    dbg.resume();
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, in);
    EXPECT_EQ(dbg.last_stop().pc, 0x5007);
    EXPECT_EQ(dbg.last_stop().address, 0xAF);
    EXPECT_FALSE(dbg.last_stop().write);
    EXPECT_EQ(sys.cpu.pc, 0x5009);
}

TEST_F(DebugControl, EventBreaks) {
    // An ED hole, then HALT with interrupts on; the handler at 38 returns.
    load(CODE, {0x00, 0xED, 0x00, 0xED, 0x56, 0xFB, 0x76, 0x18, 0xFE});
    load(0x0038, {0x00, 0xFB, 0xC9});
    start();
    dbg.break_opcode_set(0xED, 0x00, 2);
    dbg.event_break_set(DEBUG_EVENT_OPCODE | DEBUG_EVENT_HALT | DEBUG_EVENT_IRQ);
    EXPECT_EQ(dbg.event_break(), DEBUG_EVENT_OPCODE | DEBUG_EVENT_HALT | DEBUG_EVENT_IRQ);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::event_opcode);
    EXPECT_EQ(sys.cpu.pc, 0x5001);
    dbg.resume();
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::event_halt);
    EXPECT_EQ(dbg.last_stop().pc, 0x5006);
    EXPECT_TRUE(sys.cpu.state & HALTED);
    dbg.resume();
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::event_irq);
    EXPECT_EQ(sys.cpu.pc, 0x0038);
    EXPECT_EQ(mem(STACK - 2), 0x07); // the return address after the HALT
    dbg.event_break_set(DEBUG_EVENT_NONE);
    dbg.step_over(); // not a call: one step
    EXPECT_EQ(sys.cpu.pc, 0x0039);
    // HALT stepped over: the interrupt ends it and its handler returns.
    start(0x5006);
    sys.cpu.state = IFF1 | IFF2 | IM1;
    dbg.step_over();
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(sys.cpu.pc, 0x5007);
    EXPECT_EQ(sys.cpu.sp, STACK);
}

TEST_F(DebugControl, TheDeltaKeysNmiStopsAtItsHandler) {
    load(CODE, {0x18, 0xFE});   // JR $
    load(0x0066, {0xED, 0x45}); // RETN
    start();
    dbg.event_break_set(DEBUG_EVENT_NMI);
    EXPECT_FALSE(run_to_stop(2));
    emu.key_event(KEY_DELTA, false);
    emu.key_event(KEY_DELTA, true);
    ASSERT_TRUE(run_to_stop(1));
    EXPECT_EQ(dbg.last_stop().reason, StopReason::event_nmi);
    EXPECT_EQ(sys.cpu.pc, CPU_NMI_ADDRESS);
    EXPECT_EQ(mem(STACK - 2), 0x00); // back to the JR
    EXPECT_EQ(mem(STACK - 1), 0x50);
    dbg.step_into();
    EXPECT_EQ(sys.cpu.pc, CODE);
}

TEST_F(DebugControl, BreakpointOnTheInterruptHandlerIsSeenAfterTheInterrupt) {
    load(CODE, {0xED, 0x56, 0xFB, 0x18, 0xFE}); // IM 1 / EI / JR $
    load(0x0038, {0xFB, 0xC9});
    start();
    add(BreakKind::exec, 0x0038);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::breakpoint);
    EXPECT_EQ(sys.cpu.pc, 0x0038);
    EXPECT_EQ(mem(STACK - 2), 0x03);

    // A write watchpoint on the stack sees the return address the next
    // interrupt pushes, from the instruction it interrupted.
    dbg.break_clear();
    dbg.resume();
    start(CODE + 3);
    sys.cpu.state = IFF1 | IFF2 | IM1;
    const int32_t id = add(BreakKind::mem_write, STACK - 2, STACK - 1, "VALUE == $50");
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, id);
    EXPECT_EQ(dbg.last_stop().pc, 0x5003);
    EXPECT_EQ(dbg.last_stop().address, STACK - 1);
    EXPECT_EQ(sys.cpu.pc, 0x0038);
}

TEST_F(DebugControl, ConditionsReadRAsTheCpuHasItNow) {
    // R counts every opcode fetch; the loop adds them to the record only
    // when it returns, so a condition must see them as it goes. Each
    // write below is watched for the R its instruction sees.
    load(CODE, {
                   0x00, 0x00, 0x00,       // NOP x3
                   0x32, 0x00, 0x60,       // LD (6000),A: R = 4
                   0xED, 0x63, 0x00, 0x61, // LD (6100),HL: R = 6 (ED counts R itself)
                   0xFB, 0x32, 0x00, 0x62, // EI / LD (6200),A, one step: R = 8
                   0xDD, 0x77, 0x00,       // LD (IX+0),A: R = 10
                   0x00, 0x00,             // NOP x2
                   0x18, 0xFE,             // JR $: R = 13 when it is reached
               });
    start();
    sys.cpu.ix = 0x6300;
    const int32_t r4 = add(BreakKind::mem_write, 0x6000, 0x6000, "R == 4");
    const int32_t r6 = add(BreakKind::mem_write, 0x6100, 0x6100, "R == 6");
    const int32_t r8 = add(BreakKind::mem_write, 0x6200, 0x6200, "R == 8");
    const int32_t r10 = add(BreakKind::mem_write, 0x6300, 0x6300, "R == 10");
    const int32_t r13 = add(BreakKind::exec, 0x5013, 0x5013, "R == 13");
    for (const int32_t id : {r4, r6, r8, r10, r13}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(run_to_stop(4));
        EXPECT_EQ(dbg.last_stop().id, id);
        dbg.resume();
    }
    EXPECT_EQ(sys.cpu.pc, 0x5013);
}

TEST_F(DebugControl, ABreakpointAfterAWatchpointStopIsStillReported) {
    load(CODE, COUNTER);
    start();
    const int32_t watch = add(BreakKind::mem_write, 0x6000);
    const int32_t brk = add(BreakKind::exec, 0x5004); // the JR after the store
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, watch);
    EXPECT_EQ(sys.cpu.pc, 0x5004);
    // The stop came after the store, before the JR: the JR's breakpoint
    // has not been reported, so going on reports it at once.
    stop_events();
    dbg.resume();
    EXPECT_TRUE(dbg.stopped());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::breakpoint);
    EXPECT_EQ(dbg.last_stop().id, brk);
    EXPECT_EQ(sys.cpu.pc, 0x5004);
    EXPECT_EQ(dbg.breaks()[1].hits, 1u);
    ASSERT_EQ(stop_events().size(), 1u);
    // Reported, it is gone past: the next stop is the next store.
    dbg.resume();
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().id, watch);
    EXPECT_EQ(sys.cpu.a, 2);
    EXPECT_EQ(dbg.breaks()[1].hits, 1u);
    // A step goes past it too (stepping runs the instruction).
    dbg.step_into();
    EXPECT_EQ(sys.cpu.pc, 0x5000);
    EXPECT_EQ(dbg.breaks()[1].hits, 1u);
    // An event stop at a breakpoint's instruction leaves it due as well.
    dbg.break_clear();
    load(CODE, {0x00, 0x76, 0x00, 0x18, 0xFE}); // NOP / HALT / NOP / JR $
    load(0x0038, {0xFB, 0xC9});
    start();
    sys.cpu.state = IFF1 | IFF2 | IM1;
    dbg.resume();
    dbg.event_break_set(DEBUG_EVENT_IRQ);
    const int32_t handler = add(BreakKind::exec, 0x0038);
    ASSERT_TRUE(run_to_stop());
    EXPECT_EQ(dbg.last_stop().reason, StopReason::event_irq);
    dbg.resume();
    EXPECT_EQ(dbg.last_stop().id, handler);
    EXPECT_EQ(sys.cpu.pc, 0x0038);
}

TEST_F(DebugControl, TrapEventStopsAfterTheRomTrapRuns) {
    load_rom(sys); // the traps of the built-in ROM (of zeros here)
    const uint16_t trap = uint16_t(sys.machine.trap_find_leader);
    ASSERT_NE(trap, 0);
    load(trap, {0xED, 0xFE});
    load(TAPE_RESUME_LEADER, {0x18, 0xFE}); // JR $
    // An ED FE that no trap owns runs on as a no-op, and stops nothing.
    load(CODE, {0xED, 0xFE, 0xC3, uint8_t(trap), uint8_t(trap >> 8)});
    start();
    dbg.event_break_set(DEBUG_EVENT_TRAP);
    EXPECT_EQ(dbg.event_break(), DEBUG_EVENT_TRAP);
    ASSERT_TRUE(run_to_stop());
    const DebugStop stop = dbg.last_stop();
    EXPECT_EQ(stop.reason, StopReason::event_trap);
    EXPECT_EQ(stop.pc, trap);
    EXPECT_EQ(stop.address, trap);
    EXPECT_EQ(sys.cpu.pc, TAPE_RESUME_LEADER); // the trap has run
    dbg.resume();
    EXPECT_FALSE(run_to_stop(4));
    // Without the event break the trap runs as before.
    start();
    dbg.event_break_set(DEBUG_EVENT_NONE);
    add(BreakKind::exec, 0x7000);
    EXPECT_FALSE(run_to_stop(4));
    EXPECT_EQ(sys.cpu.pc, TAPE_RESUME_LEADER);
}

} // namespace
} // namespace quibel
