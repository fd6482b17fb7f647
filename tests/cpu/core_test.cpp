// Execution core: cycle accounting, EI/DI/HALT, interrupts, flags, block
// instructions, the index and ED groups, unrecognized opcodes.
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_exec.h"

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
    std::vector<std::string> lines;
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
    void diagnostic(const char* line) { lines.emplace_back(line); }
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
    r.budget_reload = 7;
    r.diagnostics = 1;
    r.cpu_id = 3;
    cpu_reset(r);
    EXPECT_EQ(r.pc, 0);
    EXPECT_EQ(r.sp, 0xF000);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.af(), 0);
    EXPECT_EQ(r.budget, 7);
    EXPECT_EQ(r.pending_irq, 0xFFFF);
    EXPECT_EQ(r.diagnostics, 1); // run-control settings survive
    EXPECT_EQ(r.cpu_id, 3u);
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
    cpu_load_block(back, block);
    EXPECT_EQ(back.hl(), 0x0708);
    EXPECT_EQ(back.hl_alt, 0x1718);
    EXPECT_EQ(back.r, 0x1B);
    EXPECT_EQ(back.budget, 99);
}

// One call with budget 1: result and where PC ends. Zero-cost instructions
// let the following NOP run in the same call.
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
        {"DD 01: LD BC,nn for nothing", {0xDD, 0x01, 0x34, 0x12}, 0, -3, 5},
        {"INC IXh", {0xDD, 0x24}, 0, -8, 2},
        {"RLC (IX+5)", {0xDD, 0xCB, 0x05, 0x06}, 0, -22, 4},
        {"BIT 0,(IX+5)", {0xDD, 0xCB, 0x05, 0x46}, 0, -19, 4},
        {"DD CB 05 00 unrecognized", {0xDD, 0xCB, 0x05, 0x00}, 0, -3, 5},
        {"ED 4C unrecognized", {0xED, 0x4C}, 0, -3, 3},
        {"ED 71 unrecognized", {0xED, 0x71}, 0, -3, 3},
        {"ED 77 unrecognized", {0xED, 0x77}, 0, -3, 3},
        {"ED ED 4A: ADC HL,BC", {0xED, 0xED, 0x4A}, 0, -14, 3},
        {"ED FE without a trap", {0xED, 0xFE}, 0, -3, 3},
        {"DD DD 21: LD IX,nn", {0xDD, 0xDD, 0x21, 0x34, 0x12}, 0, -13, 5},
        {"NEG", {0xED, 0x44}, 0, -7, 2},
        {"EX (SP),IX", {0xFD, 0xE3}, 0, -22, 2},
        // A prefixed jump is charged as the plain one, so a jump to itself
        // still consumes budget and the call returns.
        {"DD C3 to itself", {0xDD, 0xC3, 0x00, 0x00}, 0, -9, 0},
        {"DD 18 FD to itself", {0xDD, 0x18, 0xFD}, 0, -11, 0},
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

TEST_F(Core, PendingRequestIsTakenWhenEiCompletes) {
    load({0xFB, 0x00});
    r.state = IM1;
    r.sp = 0x8000;
    r.pending_irq = 0x00FF;
    r.irq_autoclear = 1;
    run();
    EXPECT_EQ(r.pc, 0x0038);
    EXPECT_EQ(bus->mem[0x7FFE], 0x02); // return address 0x0002
    EXPECT_EQ(r.pending_irq, 0xFFFF);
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
    load({0xDD, 0x76});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(r.pc, 1); // on the 76 byte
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

TEST_F(Core, LdARMixesTheRemainingBudgetIntoR) {
    load({0xED, 0x5F});
    r.r = 0x80;
    run(20); // 11 left after its 9 T-states
    EXPECT_EQ(r.r, uint8_t(0x80 | ((0x80 - 11) & 0x7F)));
    EXPECT_EQ(r.a, r.r);
    EXPECT_TRUE(r.f & FLAG_S);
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
        {"SBC A,A carry", {0x9F}, 0x55, 0x01, 0xFF, 0x93},
        {"SBC A,A no carry", {0x9F}, 0x55, 0x00, 0x00, 0x42},
        {"DAA 3C", {0x27}, 0x3C, 0x00, 0x42, 0x14},
        {"DAA 9A", {0x27}, 0x9A, 0x00, 0x00, 0x55},
        {"DAA EE after subtract", {0x27}, 0xEE, 0x13, 0x88, 0x8F},
        {"ADD overflow", {0xC6, 0x01}, 0x7F, 0x00, 0x80, 0x94},
        {"SUB borrow", {0xD6, 0x01}, 0x00, 0x00, 0xFF, 0x93},
        {"AND sets H", {0xE6, 0x0F}, 0x3C, 0xFF, 0x0C, 0x14},
        {"NEG 80", {0xED, 0x44}, 0x80, 0x00, 0x80, 0x87},
        {"NEG 00", {0xED, 0x44}, 0x00, 0x00, 0x00, 0x42},
        {"INC A 7F", {0x3C}, 0x7F, 0x01, 0x80, 0x95},
        {"DEC A 80", {0x3D}, 0x80, 0x00, 0x7F, 0x16},
        {"CCF", {0x3F}, 0x00, 0x01, 0x00, 0x10},
        {"SCF keeps 3/5", {0x37}, 0x00, 0xFE & ~0x13, 0x00, (0xFE & ~0x13) | 0x01},
        {"CPL", {0x2F}, 0x0F, 0x00, 0xF0, 0x12},
        {"RLCA", {0x07}, 0x81, 0xC4, 0x03, 0xC5},
        {"BIT 7,A set", {0xCB, 0x7F}, 0x80, 0x01, 0x80, 0x91},
        {"BIT 0,A clear", {0xCB, 0x47}, 0x80, 0x00, 0x80, 0x54},
        {"SLL A", {0xCB, 0x37}, 0x80, 0x00, 0x01, 0x01},
        {"IN F,(C) stores nothing", {0xED, 0x70}, 0x11, 0x01, 0x11, 0x05},
    };
    for (const auto& c : cases) {
        SetUp();
        for (size_t k = 0; k < c.code.size(); ++k)
            bus->mem[k] = c.code[k];
        r.a = c.a;
        r.f = c.f;
        r.set_bc(0x0010);
        bus->in_value = 0x5A; // IN F,(C): even parity
        run();
        EXPECT_EQ(r.a, c.want_a) << c.what;
        EXPECT_EQ(r.f, c.want_f) << c.what;
    }
}

TEST_F(Core, FlagBits3And5SurviveWhereFlagsAreKept) {
    // POP AF with F = 0x28, then SCF, CCF, CPL, RLCA, ADD HL,BC keep them;
    // INC A rebuilds F and clears them.
    load({0xF1, 0x37, 0x3F, 0x2F, 0x07, 0x09});
    r.sp = 0x8000;
    bus->mem[0x8000] = 0x28;
    bus->mem[0x8001] = 0x00;
    for (int k = 0; k < 6; ++k) {
        run();
        EXPECT_EQ(r.f & 0x28, 0x28) << "instruction " << k;
    }
    load({0x3C}, 6);
    run();
    EXPECT_EQ(r.f & 0x28, 0);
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
    EXPECT_EQ(r.f, 0x42);

    SetUp();
    load({0xED, 0xB3}); // OTIR: the port carries the decremented B
    r.set_hl(0x3000);
    r.set_bc(0x0110);
    bus->mem[0x3000] = 0xFF;
    run();
    ASSERT_EQ(bus->ports.size(), 1u);
    EXPECT_EQ(bus->ports[0], (PortAccess{0x0010, 0xFF}));
    EXPECT_EQ(r.f, 0x53); // 0xFF + L (0x01) > 255

    SetUp();
    load({0xED, 0xA3}); // OUTI with B left nonzero
    r.set_hl(0x3000);
    r.set_bc(0x0210);
    bus->mem[0x3000] = 0x01;
    run();
    EXPECT_EQ(r.f, 0x02);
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
    EXPECT_EQ(r.de(), 0x2222);
    EXPECT_EQ(r.hl(), 0x1111);
    EXPECT_EQ(r.ix, 0x3333);

    SetUp();
    load({0xFD, 0xDD, 0x21, 0x34, 0x12}); // the last prefix wins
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
    load({0xDD, 0xCB, 0x00, 0xC0}); // SET 0,(IX+0),B: unrecognized, nothing changes
    r.ix = 0x6000;
    run();
    EXPECT_EQ(bus->mem[0x6000], 0);
    EXPECT_EQ(r.b, 0);
}

TEST_F(Core, TrapSeesPcPastTheOpcode) {
    load({0x00, 0xED, 0xFE});
    run();
    run();
    ASSERT_EQ(bus->trap_pcs.size(), 1u);
    EXPECT_EQ(bus->trap_pcs[0], 3);
}

TEST_F(Core, UnrecognizedInstructionReports) {
    // The unrecognized forms cost nothing, so one call runs them all up to
    // the NOP at 8.
    load({0xED, 0x4C, 0xDD, 0xCB, 0x05, 0x00, 0xDD, 0xED, 0x00, 0xFD, 0xED, 0x00});
    EXPECT_EQ(run(), -3);
    EXPECT_EQ(r.pc, 9);
    EXPECT_TRUE(bus->lines.empty()); // silent without diagnostics...
    run();
    ASSERT_EQ(bus->lines.size(), 1u); // ... except FD ED
    EXPECT_EQ(bus->lines[0], "Unrecognized instruction: FD ED at PC=0009\n");

    SetUp();
    load({0xED, 0x4C, 0xDD, 0xCB, 0x05, 0x00, 0xDD, 0xED, 0x00});
    r.diagnostics = 1;
    r.cpu_id = 0xAB;
    run();
    ASSERT_EQ(bus->lines.size(), 3u);
    EXPECT_EQ(bus->lines[0], "[Z80 AB] Unrecognized instruction: ED 4C at PC=0000\n");
    EXPECT_EQ(bus->lines[1], "[Z80 AB] Unrecognized instruction: DD CB 05 00 at PC=0002\n");
    EXPECT_EQ(bus->lines[2], "[Z80 AB] Unrecognized instruction: DD ED at PC=0006\n");
    // Registers other than PC are untouched.
    EXPECT_EQ(r.af(), 0);
    EXPECT_EQ(r.bc(), 0);
    EXPECT_EQ(r.sp, 0xF000);
}

} // namespace
} // namespace quibel
