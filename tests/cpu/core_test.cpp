// Execution core: cycle accounting, EI/DI/HALT, interrupts, R, flags, block
// instructions, the index and ED groups, the ED holes.
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_run.h"

namespace quibel {
namespace {

struct PortAccess {
    uint16_t port;
    int value; // -1 for a read
    bool operator==(const PortAccess&) const = default;
};

struct TestBus {
    std::array<uint8_t, 65536> mem{};
    std::vector<PortAccess> ports;
    std::vector<uint16_t> trap_pcs;
    uint8_t in_value = 0x5A;

    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint16_t port) {
        ports.push_back({port, -1});
        return in_value++;
    }
    void out(uint16_t port, uint8_t v) { ports.push_back({port, v}); }
    void trap(CpuRegs& r) { trap_pcs.push_back(r.pc); }
};

class Core : public ::testing::Test {
  protected:
    void SetUp() override {
        bus = std::make_unique<TestBus>();
        cpu_reset(r);
    }
    void load(std::initializer_list<uint8_t> code, uint16_t at = 0) {
        for (uint8_t b : code)
            bus->mem[at++] = b;
    }
    int32_t run(int32_t budget = 1) { return cpu_run(r, *bus, budget); }

    CpuRegs r;
    std::unique_ptr<TestBus> bus;
};

TEST_F(Core, ResetValues) {
    r.pc = 0x1234;
    r.state = 0xFF;
    r.budget = 7;
    r.ei_saved_budget = 3;
    r.memptr = 0x1234;
    cpu_reset(r);
    EXPECT_EQ(r.pc, 0);
    EXPECT_EQ(r.sp, 0xF000);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.af(), 0);
    EXPECT_EQ(r.budget, 0);
    EXPECT_EQ(r.ei_saved_budget, 0);
    EXPECT_EQ(r.memptr, 0);
    EXPECT_EQ(r.q_end, CPU_NO_Q);
}

TEST_F(Core, RegisterBlockIsStoredInItsFixedLayout) {
    r.set_af(0x0102);
    r.set_bc(0x0304);
    r.set_de(0x0506);
    r.set_hl(0x0708);
    r.ix = 0x090A;
    r.iy = 0x0B0C;
    r.pc = 0x0D0E;
    r.sp = 0x0F10;
    r.af_alt = 0x1112;
    r.bc_alt = 0x1314;
    r.de_alt = 0x1516;
    r.hl_alt = 0x1718;
    r.state = 0x19;
    r.i = 0x1A;
    r.r = 0x1B;
    uint8_t block[CPU_REG_BLOCK_SIZE];
    cpu_store_block(r, block);
    const uint8_t want[CPU_REG_BLOCK_SIZE] = {2,    1,    4,    3,    6,    5,    8,    7,    0x0A,
                                              0x09, 0x0C, 0x0B, 0x0E, 0x0D, 0x10, 0x0F, 0x12, 0x11,
                                              0x14, 0x13, 0x16, 0x15, 0x18, 0x17, 0x19, 0x1A, 0x1B};
    EXPECT_EQ(0, std::memcmp(block, want, sizeof want));
    EXPECT_EQ(r.a, 1);
    EXPECT_EQ(r.c, 4);
    CpuRegs back;
    back.budget = 99;
    back.memptr = 0x1234;
    back.q_end = 0x0100;
    cpu_load_block(back, block);
    EXPECT_EQ(back.hl(), 0x0708);
    EXPECT_EQ(back.hl_alt, 0x1718);
    EXPECT_EQ(back.r, 0x1B);
    EXPECT_EQ(back.budget, 99);
    EXPECT_EQ(back.memptr, 0); // not in the block: back to the reset values
    EXPECT_EQ(back.q_end, CPU_NO_Q);
}

// One call with budget 1: result and where PC ends.
struct CostCase {
    const char* what;
    std::vector<uint8_t> code;
    uint8_t f;
    int32_t result;
    uint16_t pc;
};

TEST_F(Core, CyclesChargedPerCall) {
    const CostCase cases[] = {
        {"NOP", {0x00}, 0, -3, 1},
        {"CALL nn", {0xCD, 0x00, 0x10}, 0, -16, 0x1000},
        {"JR taken", {0x18, 0x10}, 0, -11, 0x12},
        {"JR NZ not taken", {0x20, 0x10}, FLAG_Z, -6, 2},
        {"JR NZ taken", {0x20, 0x10}, 0, -11, 0x12},
        {"DJNZ taken (B=0 wraps)", {0x10, 0x10}, 0, -12, 0x12},
        {"RET Z taken", {0xC8}, FLAG_Z, -10, 0},
        {"RET Z not taken", {0xC8}, 0, -4, 1},
        {"CALL C taken", {0xDC, 0x00, 0x20}, FLAG_C, -16, 0x2000},
        {"CALL C not taken", {0xDC, 0x00, 0x20}, 0, -9, 3},
        {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, 0, -13, 4},
        // A prefix in front of an opcode without HL is a step of its own.
        {"DD 01: the prefix alone", {0xDD, 0x01, 0x34, 0x12}, 0, -3, 1},
        {"DD DD 21: the first prefix alone", {0xDD, 0xDD, 0x21, 0x34, 0x12}, 0, -3, 1},
        {"DD C3: the prefix alone", {0xDD, 0xC3, 0x00, 0x00}, 0, -3, 1},
        {"DD 76: the prefix alone", {0xDD, 0x76}, 0, -3, 1},
        {"INC IXh", {0xDD, 0x24}, 0, -7, 2},
        {"LD IXh,n", {0xFD, 0x26, 0x12}, 0, -10, 3},
        {"ADD A,IYl", {0xFD, 0x85}, 0, -7, 2},
        {"RLC (IX+5)", {0xDD, 0xCB, 0x05, 0x06}, 0, -22, 4},
        {"BIT 0,(IX+5)", {0xDD, 0xCB, 0x05, 0x46}, 0, -19, 4},
        {"RLC (IX+5),B", {0xDD, 0xCB, 0x05, 0x00}, 0, -22, 4},
        {"ED 4C: NEG", {0xED, 0x4C}, 0, -7, 2},
        {"ED 71: OUT (C),0", {0xED, 0x71}, 0, -11, 2},
        {"ED 77: no-op", {0xED, 0x77}, 0, -7, 2},
        {"ED 00: hole", {0xED, 0x00}, 0, -7, 2},
        {"ED ED: hole", {0xED, 0xED, 0x4A}, 0, -7, 2},
        {"ED FE without a trap", {0xED, 0xFE}, 0, -7, 2},
        {"NEG", {0xED, 0x44}, 0, -7, 2},
        {"EX (SP),IX", {0xFD, 0xE3}, 0, -22, 2},
    };
    for (const auto& c : cases) {
        SetUp();
        for (size_t k = 0; k < c.code.size(); ++k)
            bus->mem[k] = c.code[k];
        r.f = c.f;
        r.sp = 0x8000;
        EXPECT_EQ(run(), c.result) << c.what;
        EXPECT_EQ(r.pc, c.pc) << c.what;
    }
}

TEST_F(Core, EiDelaysInterruptsByOneInstruction) {
    load({0xFB, 0x00});
    EXPECT_EQ(run(), -7); // EI and the NOP in one call
    EXPECT_EQ(r.pc, 2);
    EXPECT_EQ(r.state & (IFF1 | IFF2 | EI_PENDING), IFF1 | IFF2);

    SetUp();
    load({0xFB, 0x00});
    r.state = IFF1 | IFF2;
    EXPECT_EQ(run(), -3); // already enabled: no delay
    EXPECT_EQ(r.pc, 1);

    SetUp();
    load({0xFB, 0xF3}); // EI; DI
    EXPECT_EQ(run(), 1 - 8);
    EXPECT_EQ(r.state & (IFF1 | IFF2 | EI_PENDING), 0);

    SetUp();
    load({0xFB, 0x00});
    // The delay leaves a larger budget as it would be without it: 9 - 4 - 4
    // leaves 1, so a second NOP runs.
    EXPECT_EQ(run(9), -3);
    EXPECT_EQ(r.pc, 3);
}

TEST_F(Core, HaltWaitsForAnyInterrupt) {
    load({0x76});
    r.sp = 0x8000;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(r.pc, 0);
    EXPECT_TRUE(r.state & HALTED);
    EXPECT_EQ(run(50), 0); // re-executed, budget discarded
    EXPECT_EQ(r.pc, 0);

    cpu_interrupt(r, *bus, 0xFF); // refused (IFF1 clear) but leaves HALT
    EXPECT_FALSE(r.state & HALTED);
    EXPECT_EQ(r.pc, 1);
    EXPECT_EQ(r.sp, 0x8000);

    SetUp();
    load({0xFB, 0x76}); // HALT right after EI
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(r.state & (IFF1 | HALTED), IFF1 | HALTED);

    SetUp();
    load({0xDD, 0x76}); // the prefix is a step of its own, then HALT
    EXPECT_EQ(run(), -3);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(r.pc, 1); // on the 76 byte
}

// A prefix in front of an opcode without HL is a step of its own: an
// interrupt taken after it returns to the opcode, which runs unprefixed.
TEST_F(Core, InterruptBetweenALonePrefixAndItsOpcode) {
    load({0xFD, 0x3E, 0x42}); // FD, LD A,42
    r.state = IFF1 | IFF2 | IM1;
    r.sp = 0x8000;
    EXPECT_EQ(run(), -3);
    cpu_interrupt(r, *bus, 0xFF);
    EXPECT_EQ(r.pc, 0x0038);
    EXPECT_EQ(bus->mem[0x7FFE], 0x01); // back to the 3E byte
    EXPECT_EQ(r.memptr, 0x0038);
    r.pc = 1;
    EXPECT_EQ(run(), -6);
    EXPECT_EQ(r.a, 0x42);
    EXPECT_EQ(r.iy, 0);
}

TEST_F(Core, InterruptModes) {
    struct Case {
        const char* what;
        uint8_t state;
        uint16_t value;
        uint16_t pc;
        bool pushed;
    };
    const Case cases[] = {
        {"mode 1", IFF1 | IFF2 | IM1, 0xFF, 0x0038, true},
        {"mode 2 vector", IFF1 | IFF2 | IM2, 0xFF, 0xBEEF, true},
        {"mode 0 RST 10", IFF1 | IFF2, 0xD7, 0x0010, true},
        {"mode 0 other byte", IFF1 | IFF2, 0x00, 0x4321, true},
        {"disabled: dropped", IM1, 0xFF, 0x4321, false},
        {"NMI while disabled", IFF2, CPU_NMI, 0x0066, true},
    };
    for (const auto& c : cases) {
        SetUp();
        r.pc = 0x4321;
        r.sp = 0x8000;
        r.i = 0x12;
        bus->mem[0x12FF] = 0xEF;
        bus->mem[0x1300] = 0xBE;
        r.state = c.state;
        r.budget = 5;
        cpu_interrupt(r, *bus, c.value);
        EXPECT_EQ(r.pc, c.pc) << c.what;
        EXPECT_EQ(r.budget, 5) << c.what;
        if (c.pushed) {
            EXPECT_EQ(r.sp, 0x7FFE) << c.what;
            EXPECT_EQ(bus->mem[0x7FFF], 0x43) << c.what;
            EXPECT_EQ(bus->mem[0x7FFE], 0x21) << c.what;
            EXPECT_FALSE(r.state & IFF1) << c.what;
        } else {
            EXPECT_EQ(r.sp, 0x8000) << c.what;
        }
    }
    // NMI keeps IFF2 and RETN brings it back to IFF1; maskable clears both.
    EXPECT_TRUE(r.state & IFF2);
    load({0xED, 0x45}, 0x0066);
    run();
    EXPECT_EQ(r.pc, 0x4321);
    EXPECT_TRUE(r.state & IFF1);

    SetUp();
    r.state = IFF1 | IFF2 | IM1;
    cpu_interrupt(r, *bus, 0xFF);
    EXPECT_EQ(r.state & (IFF1 | IFF2), 0);
}

// R counts opcode fetches in its low seven bits: one per opcode and per
// prefix, none for operands and displacements, two per repeated block step,
// one per accepted interrupt; bit 7 is kept.
TEST_F(Core, RefreshRegisterCountsOpcodeFetches) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        int32_t budget;
        uint8_t r_before, r_after;
    };
    const Case cases[] = {
        {"NOP", {0x00}, 1, 0x00, 0x01},
        {"bit 7 kept, low bits wrap", {0x00}, 1, 0xFF, 0x80},
        {"LD BC,nn", {0x01, 0x34, 0x12}, 1, 0x10, 0x11},
        {"CB 00", {0xCB, 0x00}, 1, 0x00, 0x02},
        {"ED 44", {0xED, 0x44}, 1, 0x00, 0x02},
        {"ED hole", {0xED, 0x00}, 1, 0x7F, 0x01},
        {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, 1, 0x00, 0x02},
        {"RLC (IX+d)", {0xDD, 0xCB, 0x05, 0x06}, 1, 0x00, 0x02},
        {"DD alone, then NOP", {0xDD, 0x00}, 8, 0x00, 0x02},
        {"DD DD 21", {0xDD, 0xDD, 0x21, 0x00, 0x00}, 18, 0x00, 0x03},
        {"LDIR, 3 steps in one call", {0xED, 0xB0}, 21 + 21 + 16, 0x80, 0x86},
        {"LD A,R reads R after its fetches", {0xED, 0x5F}, 1, 0x80, 0x82},
        {"LD R,A", {0xED, 0x4F}, 1, 0x00, 0x3C},
    };
    for (const auto& c : cases) {
        SetUp();
        for (size_t k = 0; k < c.code.size(); ++k)
            bus->mem[k] = c.code[k];
        r.r = c.r_before;
        r.a = 0x3C;
        r.set_bc(3);
        r.set_hl(0x4000);
        r.set_de(0x5000);
        run(c.budget);
        EXPECT_EQ(r.r, c.r_after) << c.what;
        if (c.code == std::vector<uint8_t>{0xED, 0x5F}) {
            EXPECT_EQ(r.a, 0x82) << c.what;
            EXPECT_EQ(r.f & (FLAG_S | FLAG_PV), FLAG_S) << "P/V from IFF2";
        }
    }

    SetUp();
    r.state = IFF1 | IFF2 | IM1;
    r.r = 0x7F;
    cpu_interrupt(r, *bus, 0xFF); // the acknowledge is an opcode fetch
    EXPECT_EQ(r.r, 0x00);
    cpu_interrupt(r, *bus, 0xFF); // refused: IFF1 is clear
    EXPECT_EQ(r.r, 0x00);

    SetUp();
    load({0xED, 0x57}); // LD A,I: P/V from IFF2
    r.state = IFF2;
    r.i = 0x20;
    run();
    EXPECT_EQ(r.a, 0x20);
    EXPECT_EQ(r.f, FLAG_PV | FLAG_5);
}

struct FlagCase {
    const char* what;
    std::vector<uint8_t> code;
    uint8_t a, f, want_a, want_f;
};

TEST_F(Core, FlagResults) {
    const FlagCase cases[] = {
        {"SUB A", {0x97}, 0x55, 0x00, 0x00, 0x42},
        {"CP A", {0xBF}, 0x55, 0x00, 0x55, 0x42},
        {"XOR A", {0xAF}, 0x55, 0xFF, 0x00, 0x44},
        {"SBC A,A carry", {0x9F}, 0x55, 0x01, 0xFF, 0xBB},
        {"SBC A,A no carry", {0x9F}, 0x55, 0x00, 0x00, 0x42},
        {"DAA 3C", {0x27}, 0x3C, 0x00, 0x42, 0x14},
        {"DAA 9A", {0x27}, 0x9A, 0x00, 0x00, 0x55},
        {"DAA EE after subtract", {0x27}, 0xEE, 0x13, 0x88, 0x8F},
        {"ADD overflow", {0xC6, 0x01}, 0x7F, 0x00, 0x80, 0x94},
        {"SUB borrow", {0xD6, 0x01}, 0x00, 0x00, 0xFF, 0xBB},
        {"AND sets H", {0xE6, 0x0F}, 0x3C, 0xFF, 0x0C, 0x1C},
        {"CP: bits 3 and 5 from the operand", {0xFE, 0x28}, 0x00, 0x00, 0x00, 0xBB},
        {"NEG 80", {0xED, 0x44}, 0x80, 0x00, 0x80, 0x87},
        {"NEG 00", {0xED, 0x44}, 0x00, 0x00, 0x00, 0x42},
        {"INC A 7F", {0x3C}, 0x7F, 0x01, 0x80, 0x95},
        {"DEC A 80", {0x3D}, 0x80, 0x00, 0x7F, 0x3E},
        {"CCF", {0x3F}, 0x00, 0x01, 0x00, 0x10},
        {"CPL", {0x2F}, 0x0F, 0x00, 0xF0, 0x32},
        {"RLCA", {0x07}, 0x81, 0xC4, 0x03, 0xC5},
        {"RRCA", {0x0F}, 0x51, 0x00, 0xA8, 0x29},
        {"BIT 7,A set", {0xCB, 0x7F}, 0x80, 0x01, 0x80, 0x91},
        {"BIT 0,A clear", {0xCB, 0x47}, 0x80, 0x00, 0x80, 0x54},
        {"SLL A", {0xCB, 0x37}, 0x80, 0x00, 0x01, 0x01},
        {"BIT 3,B: bits 3 and 5 from B", {0xCB, 0x58}, 0x00, 0x00, 0x00, 0x38},
        {"IN F,(C) stores nothing", {0xED, 0x70}, 0x11, 0x01, 0x11, 0x0D},
    };
    for (const auto& c : cases) {
        SetUp();
        for (size_t k = 0; k < c.code.size(); ++k)
            bus->mem[k] = c.code[k];
        r.a = c.a;
        r.f = c.f;
        r.set_bc(0x2810);
        bus->in_value = 0x5A; // IN F,(C): even parity
        run();
        EXPECT_EQ(r.a, c.want_a) << c.what;
        EXPECT_EQ(r.f, c.want_f) << c.what;
    }
}

// SCF and CCF: bits 3 and 5 from A after an instruction that wrote F, from
// A OR F after one that did not (an accepted interrupt counts as one that
// did not).
TEST_F(Core, ScfAndCcfTakeBits3And5FromTheLastFlagWriter) {
    // POP AF (A 00, F 28), SCF, CCF, LD A,20, SCF, XOR A, SCF
    load({0xF1, 0x37, 0x3F, 0x3E, 0x20, 0x37, 0xAF, 0x37});
    r.sp = 0x8000;
    bus->mem[0x8000] = 0x28;
    const uint8_t want[7] = {0x28, 0x28, 0x00, 0x00, 0x20, 0x00, 0x00};
    for (int k = 0; k < 7; ++k) {
        run();
        EXPECT_EQ(r.f & 0x28, want[k]) << "instruction " << k;
    }

    SetUp();
    load({0xB7, 0x37}); // OR A with A = 28: F gets 28
    load({0xFB, 0xED, 0x4D}, 0x38);
    r.a = 0x28;
    r.state = IFF1 | IFF2 | IM1;
    r.sp = 0x8000;
    run();
    r.a = 0x00;
    cpu_interrupt(r, *bus, 0xFF); // EI, RETI: no flags written before SCF
    run();
    EXPECT_EQ(r.pc, 1);
    run();
    EXPECT_EQ(r.f & 0x28, 0x28);
}

TEST_F(Core, LdirRunsOneStepPerCallAndSuspends) {
    load({0xED, 0xB0});
    r.set_hl(0x1000);
    r.set_de(0x2000);
    r.set_bc(3);
    load({1, 2, 3}, 0x1000);
    EXPECT_EQ(run(), -20);
    EXPECT_EQ(r.pc, 0);
    EXPECT_TRUE(r.f & FLAG_PV);
    EXPECT_EQ(run(), -20);
    EXPECT_EQ(r.pc, 0);
    EXPECT_EQ(run(), -15);
    EXPECT_EQ(r.pc, 2);
    EXPECT_EQ(r.bc(), 0);
    EXPECT_FALSE(r.f & FLAG_PV);
    EXPECT_EQ(bus->mem[0x2002], 3);

    // With a larger budget the steps run inside the one instruction.
    SetUp();
    load({0xED, 0xB0});
    r.set_hl(0x1000);
    r.set_de(0x2000);
    r.set_bc(3);
    EXPECT_EQ(run(21 + 21 + 16), 0);
    EXPECT_EQ(r.pc, 2);
}

TEST_F(Core, CpirAndCpdrStopOnAMatch) {
    for (const bool down : {false, true}) {
        SetUp();
        load({0xED, uint8_t(down ? 0xB9 : 0xB1)});
        const uint16_t start = down ? 0x1002 : 0x1000;
        r.set_hl(start);
        r.set_bc(5);
        r.a = 0x42;
        bus->mem[down ? 0x1001 : 0x1001] = 0x42;
        r.f = FLAG_C;
        EXPECT_EQ(run(21 + 16), 0) << down;
        EXPECT_EQ(r.bc(), 3) << down;
        EXPECT_EQ(r.hl(), down ? 0x1000 : 0x1002) << down;
        EXPECT_EQ(r.f & (FLAG_Z | FLAG_PV | FLAG_N | FLAG_C), FLAG_Z | FLAG_PV | FLAG_N | FLAG_C);
        EXPECT_EQ(r.pc, 2);

        // Suspension when the budget runs out before the match.
        SetUp();
        load({0xED, uint8_t(down ? 0xB9 : 0xB1)});
        r.set_hl(start);
        r.set_bc(5);
        r.a = 0x99;
        EXPECT_EQ(run(), -20);
        EXPECT_EQ(r.pc, 0);
        EXPECT_EQ(r.f & (FLAG_PV | FLAG_N), FLAG_PV | FLAG_N);
    }
}

TEST_F(Core, BlockIo) {
    load({0xED, 0xB2}); // INIR, B = 0: 256 bytes
    r.set_hl(0x3000);
    r.set_bc(0x0007);
    EXPECT_EQ(run(255 * 21 + 16), 0);
    EXPECT_EQ(bus->ports.size(), 256u);
    EXPECT_EQ(bus->ports.front(), (PortAccess{0x0007, -1}));
    EXPECT_EQ(bus->ports.back(), (PortAccess{0x0107, -1}));
    EXPECT_EQ(r.hl(), 0x3100);
    // Last byte 0x59: Z from B = 0, N from the byte's bit 7, no carry from
    // 0x59 + C + 1, P/V the parity of ((0x59 + 8) & 7) ^ B: odd.
    EXPECT_EQ(r.f, 0x40);

    SetUp();
    load({0xED, 0xB3}); // OTIR: the port carries the decremented B
    r.set_hl(0x3000);
    r.set_bc(0x0110);
    bus->mem[0x3000] = 0xFF;
    run();
    ASSERT_EQ(bus->ports.size(), 1u);
    EXPECT_EQ(bus->ports[0], (PortAccess{0x0010, 0xFF}));
    EXPECT_EQ(r.f, 0x57); // 0xFF + L (0x01) > 255: H, C; N from bit 7; P/V from 0 ^ B

    SetUp();
    load({0xED, 0xA3}); // OUTI with B left nonzero
    r.set_hl(0x3000);
    r.set_bc(0x0210);
    bus->mem[0x3000] = 0x01;
    run();
    EXPECT_EQ(r.f, 0x04); // k = 1 + L = 2, parity of 2 ^ B (1): even
}

TEST_F(Core, PortAddresses) {
    load({0xDB, 0x80, 0xD3, 0x81, 0xED, 0x78, 0xED, 0x41});
    r.a = 0x12;
    r.set_bc(0x3456);
    run();
    EXPECT_EQ(bus->ports[0], (PortAccess{0x1280, -1}));
    const uint8_t a = r.a;
    run();
    EXPECT_EQ(bus->ports[1], (PortAccess{uint16_t(a << 8 | 0x81), a}));
    run();
    run();
    EXPECT_EQ(bus->ports[2], (PortAccess{0x3456, -1}));
    EXPECT_EQ(bus->ports[3], (PortAccess{0x3456, 0x34}));
}

TEST_F(Core, IndexGroupOperands) {
    load({0xDD, 0x66, 0x02}); // LD H,(IX+2): H, not IXh
    r.ix = 0x5000;
    bus->mem[0x5002] = 0x77;
    run();
    EXPECT_EQ(r.h, 0x77);
    EXPECT_EQ(r.ix, 0x5000);

    SetUp();
    load({0xFD, 0x74, 0xFE}); // LD (IY-2),H
    r.iy = 0x5000;
    r.h = 0x33;
    run();
    EXPECT_EQ(bus->mem[0x4FFE], 0x33);

    SetUp();
    load({0xDD, 0xEB}); // EX DE,HL whatever the prefix
    r.set_de(0x1111);
    r.set_hl(0x2222);
    r.ix = 0x3333;
    run();
    run();
    EXPECT_EQ(r.de(), 0x2222);
    EXPECT_EQ(r.hl(), 0x1111);
    EXPECT_EQ(r.ix, 0x3333);

    SetUp();
    load({0xFD, 0xDD, 0x21, 0x34, 0x12}); // the last prefix wins
    run();
    run();
    EXPECT_EQ(r.ix, 0x1234);
    EXPECT_EQ(r.iy, 0);

    SetUp();
    load({0xFD, 0x65, 0xDD, 0x36, 0x01, 0x99}); // LD IYh,IYl; LD (IX+1),99
    r.iy = 0x00AB;
    r.ix = 0x6000;
    run();
    EXPECT_EQ(r.iy, 0xABAB);
    run();
    EXPECT_EQ(bus->mem[0x6001], 0x99);

    SetUp();
    load({0xDD, 0xCB, 0xFF, 0x16}); // RL (IX-1) with carry in
    r.ix = 0x6001;
    r.f = FLAG_C;
    bus->mem[0x6000] = 0x80;
    run();
    EXPECT_EQ(bus->mem[0x6000], 0x01);
    EXPECT_EQ(r.f & FLAG_C, FLAG_C);

    SetUp();
    load({0xDD, 0xCB, 0x00, 0xC0}); // SET 0,(IX+0),B: memory and B
    r.ix = 0x6000;
    bus->mem[0x6000] = 0x80;
    run();
    EXPECT_EQ(bus->mem[0x6000], 0x81);
    EXPECT_EQ(r.b, 0x81);

    SetUp();
    load({0xFD, 0xCB, 0x01, 0x3D}); // SRL (IY+1),L: L, not IYl
    r.iy = 0x6000;
    bus->mem[0x6001] = 0x03;
    run();
    EXPECT_EQ(bus->mem[0x6001], 0x01);
    EXPECT_EQ(r.l, 0x01);
    EXPECT_EQ(r.iy, 0x6000);
    EXPECT_EQ(r.f & FLAG_C, FLAG_C);

    SetUp();
    load({0xDD, 0xCB, 0x00, 0x41}); // BIT 0,(IX+0) whatever the operand bits
    r.ix = 0x2800;
    r.c = 0x55;
    run();
    EXPECT_EQ(r.c, 0x55);
    EXPECT_EQ(r.f, FLAG_Z | FLAG_H | FLAG_PV | 0x28); // bits 3 and 5 from the address
}

TEST_F(Core, TrapSeesPcPastTheOpcode) {
    load({0x00, 0xED, 0xFE});
    run();
    run();
    ASSERT_EQ(bus->trap_pcs.size(), 1u);
    EXPECT_EQ(bus->trap_pcs[0], 3);
}

// The ED holes are 8 T-state no-ops.
TEST_F(Core, EdHolesAreEightTStateNoOps) {
    load({0xED, 0x00, 0xFD, 0xED, 0xC0, 0xED, 0xED});
    EXPECT_EQ(run(), -7);
    EXPECT_EQ(run(), -3); // FD alone
    EXPECT_EQ(run(), -7);
    EXPECT_EQ(r.pc, 5);
    EXPECT_EQ(run(), -7);
    EXPECT_EQ(r.pc, 7);
    EXPECT_TRUE(bus->ports.empty());
    EXPECT_TRUE(bus->trap_pcs.empty());
    EXPECT_EQ(r.af(), 0);
    EXPECT_EQ(r.bc(), 0);
    EXPECT_EQ(r.sp, 0xF000);
}

} // namespace
} // namespace quibel
