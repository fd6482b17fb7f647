// The debugging service on BASIC 1.1, through the public facade alone:
// breaks that are never hit leave the run byte for byte as it was, a write
// watchpoint on a BASIC variable, a port watchpoint on the EF9345, and
// steps over the ROM's own calls while its interrupt runs.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

// BASIC 1.1 at its prompt.
std::unique_ptr<Emulator> booted(const fs::path& firmware) {
    auto emu = std::make_unique<Emulator>();
    MachineConfig config = emu->config();
    config.basic_rom = BasicRom::basic_11;
    emu->configure(config);
    emu->firmware_load(std::span<const fs::path>(&firmware, 1));
    if (!emu->firmware_missing().empty())
        return nullptr;
    emu->hard_reset();
    for (int n = 0; n < 100 && emu->screen_text().find("Ok") == std::string::npos; ++n)
        emu->run(10 * 400);
    return emu;
}

// Types `text` and lets the machine run half a second after it.
void type(Emulator& emu, std::string_view text) {
    ASSERT_TRUE(emu.type_text(text));
    for (int n = 0; n < 4000 && emu.typing(); ++n)
        emu.run(BUFFER_SAMPLES);
    emu.run(25 * 400);
}

bool run_to_stop(Emulator& emu, int buffers = 400) {
    for (int i = 0; i < buffers && !emu.debugger().stopped(); ++i)
        emu.run(BUFFER_SAMPLES);
    return emu.debugger().stopped();
}

BreakSpec spec_of(BreakKind kind, uint16_t first, uint16_t last, std::string condition = {}) {
    BreakSpec spec;
    spec.kind = kind;
    spec.first = first;
    spec.last = last;
    spec.condition = std::move(condition);
    return spec;
}

// A program that prints, scrolls and beeps, typed and
// run for two seconds with `breaks` set; its sound, frame and state image.
struct ProgramRun {
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> image;
};

ProgramRun program_run(const fs::path& firmware, const std::vector<BreakSpec>& breaks) {
    ProgramRun out;
    auto emu = booted(firmware);
    if (!emu)
        return out;
    for (const BreakSpec& b : breaks)
        EXPECT_NE(emu->debugger().break_add(b), 0);
    type(*emu, "10 PRINT I;\"ABCDEFGHIJ\":I=I+1:IF I=40 THEN PRINT CHR$(7):I=0\r"
               "20 GOTO 10\rRUN\r");
    std::array<uint8_t, BUFFER_SAMPLES> pcm{};
    for (int i = 0; i < 2 * 20000 / BUFFER_SAMPLES; ++i) {
        emu->run(BUFFER_SAMPLES, pcm.data());
        out.pcm.insert(out.pcm.end(), pcm.begin(), pcm.end());
    }
    EXPECT_FALSE(emu->debugger().stopped());
    out.image = emu->state_save();
    return out;
}

TEST(DebugControlOnBasic, BreaksNeverHitLeaveTheRunAsItWas) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    const ProgramRun plain = program_run(firmware, {});
    ASSERT_FALSE(plain.image.empty());
    const std::vector<BreakSpec> cases[] = {
        // Where the program never goes: the run's fast path.
        {spec_of(BreakKind::exec, 0x7000, 0x7000), spec_of(BreakKind::exec, 0x3FF0, 0x3FFF),
         spec_of(BreakKind::mem_write, 0x7100, 0x7101), spec_of(BreakKind::port_in, 0x10, 0x10)},
        // Everywhere, on conditions that never hold: every step, access and
        // port looked at.
        {spec_of(BreakKind::exec, 0x0000, 0xFFFF, "A > 255"),
         spec_of(BreakKind::mem_rw, 0x0000, 0xFFFF, "VALUE > 255"),
         spec_of(BreakKind::port_io, 0x00, 0xFF, "VALUE == 256")},
    };
    for (const std::vector<BreakSpec>& breaks : cases) {
        const ProgramRun watched = program_run(firmware, breaks);
        EXPECT_TRUE(watched.pcm == plain.pcm);
        EXPECT_TRUE(watched.image == plain.image);
    }
}

TEST(DebugControlOnBasic, WriteWatchpointOnAVariableStopsAtTheWritingInstruction) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    auto emu = booted(firmware);
    ASSERT_TRUE(emu);
    Debugger& dbg = emu->debugger();
    type(*emu, "A=12345\r");
    // The variable: its name "A" and 12345 as a 4-byte float (00 E4 40 8E).
    std::vector<uint8_t> ram(0x4000);
    dbg.memory_read(0x4000, ram);
    const uint8_t stored[] = {'A', 0x00, 0x00, 0xE4, 0x40, 0x8E};
    int32_t at = -1;
    for (size_t i = 0; i + sizeof stored <= ram.size() && at < 0; ++i)
        if (std::equal(std::begin(stored), std::end(stored), ram.begin() + long(i)))
            at = int32_t(0x4000 + i + 2);
    ASSERT_GE(at, 0) << "A's value not found";
    const auto value = uint16_t(at);

    const int32_t id =
        dbg.break_add(spec_of(BreakKind::mem_write, value, uint16_t(value + 3), "VALUE == 0x82"));
    ASSERT_NE(id, 0);
    type(*emu, "A=2\r");
    ASSERT_TRUE(run_to_stop(*emu));
    const DebugStop stop = dbg.last_stop();
    EXPECT_EQ(stop.reason, StopReason::watchpoint);
    EXPECT_EQ(stop.id, id);
    EXPECT_TRUE(stop.write);
    EXPECT_EQ(stop.address, value + 3); // 2 is 00 00 00 82: the exponent
    EXPECT_EQ(stop.value, 0x82);
    EXPECT_EQ(dbg.peek(stop.address), 0x82);
    EXPECT_LT(stop.pc, 0x4000) << "the ROM writes it";
    const DisasmLine writer = dbg.disasm(stop.pc);
    const bool stores = writer.text.find("LD (") != std::string::npos ||
                        writer.text.find("LDI") != std::string::npos ||
                        writer.text.find("LDD") != std::string::npos;
    EXPECT_TRUE(stores) << writer.text;
    EXPECT_NE(dbg.regs().pc, stop.pc) << "the stop comes after the instruction";

    dbg.break_clear();
    dbg.resume();
    emu->run(25 * 400);
    std::array<uint8_t, 4> two{};
    dbg.memory_read(value, two);
    EXPECT_EQ(two, (std::array<uint8_t, 4>{0x00, 0x00, 0x00, 0x82}));
}

TEST(DebugControlOnBasic, PortWatchpointOnTheEf9345DataPort) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    auto emu = booted(firmware);
    ASSERT_TRUE(emu);
    Debugger& dbg = emu->debugger();
    // Printing a character: the ROM gives the EF9345 its code through the
    // data port, where its commands go too.
    const int32_t id = dbg.break_add(spec_of(BreakKind::port_out, 0xCF, 0xCF));
    ASSERT_NE(id, 0);
    type(*emu, "PRINT \"Q\"\r");
    ASSERT_TRUE(run_to_stop(*emu));
    for (int hits = 0; hits < 20; ++hits) {
        const DebugStop stop = dbg.last_stop();
        ASSERT_EQ(stop.reason, StopReason::watchpoint);
        EXPECT_EQ(stop.id, id);
        EXPECT_EQ(stop.address, 0xCF);
        EXPECT_TRUE(stop.write);
        const DisasmLine out = dbg.disasm(stop.pc);
        EXPECT_EQ(out.text.rfind("OUT", 0), 0u) << out.text;
        const DebugRegs r = dbg.regs();
        if (out.bytes[0] == 0xD3) {
            EXPECT_EQ(stop.value, r.af >> 8); // OUT (n),A
        }
        EXPECT_EQ(r.pc, uint16_t(stop.pc + out.length));
        dbg.resume();
        ASSERT_TRUE(run_to_stop(*emu));
    }
    EXPECT_GE(dbg.breaks()[0].hits, 21u);
}

TEST(DebugControlOnBasic, StepOverTheRomsCallsWhileItsInterruptRuns) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    auto emu = booted(firmware);
    ASSERT_TRUE(emu);
    Debugger& dbg = emu->debugger();
    dbg.break_now();
    int calls = 0;
    for (int steps = 0; steps < 200000 && calls < 20; ++steps) {
        const DebugRegs r = dbg.regs();
        const DisasmLine line = dbg.disasm(r.pc);
        if (line.text.rfind("CALL", 0) != 0) {
            dbg.step_into();
            ASSERT_TRUE(dbg.stopped());
            continue;
        }
        dbg.step_over();
        ASSERT_TRUE(run_to_stop(*emu)) << line.text;
        EXPECT_EQ(dbg.last_stop().reason, StopReason::step);
        EXPECT_EQ(dbg.regs().pc, uint16_t(r.pc + line.length)) << line.text;
        EXPECT_EQ(dbg.regs().sp, r.sp) << line.text;
        ++calls;
    }
    EXPECT_EQ(calls, 20);
}

TEST(DebugControlOnBasic, TypedTextStopsAtABreakpointAndGoesOnWhenResumed) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    auto emu = booted(firmware);
    ASSERT_TRUE(emu);
    Debugger& dbg = emu->debugger();
    // The ROM's tokenizer (0x236B) runs on each line typed, and the key
    // scan's return (where the typing puts each character) on each key.
    const int32_t tokenize = dbg.break_add(spec_of(BreakKind::exec, 0x236B, 0x236B));
    ASSERT_NE(tokenize, 0);
    ASSERT_TRUE(emu->type_text("10 PRINT 11*3\r20 PRINT 7*6\r"));
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(run_to_stop(*emu));
        EXPECT_EQ(dbg.last_stop().reason, StopReason::breakpoint);
        EXPECT_EQ(dbg.last_stop().id, tokenize);
        EXPECT_EQ(dbg.regs().pc, 0x236B);
        EXPECT_EQ(emu->typing(), line == 0); // the stop holds the typing...
        emu->run(10 * 400);
        EXPECT_EQ(dbg.regs().pc, 0x236B);
        dbg.resume(); // ...and going on resumes it
    }
    const int32_t key = dbg.break_add(spec_of(BreakKind::exec, 0x02EE, 0x02EE, "A == 0x52"));
    ASSERT_NE(key, 0);
    dbg.break_remove(tokenize);
    ASSERT_TRUE(emu->type_text("RUN\r"));
    ASSERT_TRUE(run_to_stop(*emu));
    EXPECT_EQ(dbg.last_stop().id, key);
    EXPECT_EQ(dbg.regs().af >> 8, 'R');
    EXPECT_TRUE(emu->typing());
    dbg.break_clear();
    dbg.resume();
    for (int n = 0; n < 4000 && emu->typing(); ++n)
        emu->run(BUFFER_SAMPLES);
    emu->run(25 * 400);
    const std::string screen = emu->screen_text();
    EXPECT_NE(screen.find("33"), std::string::npos) << screen;
    EXPECT_NE(screen.find("42"), std::string::npos) << screen;
}

} // namespace
} // namespace quibel
