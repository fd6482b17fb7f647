// ZEXDOC and ZEXALL, the instruction exercisers, under a minimal CP/M shim:
// the program at 0x0100, BDOS functions 2 and 9 behind CALL 5, and the end
// when the program jumps back to 0. The exercisers print one line per group
// ending in "OK" or "ERROR"; that output is shown as it comes.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_run.h"
#include "support/test_env.h"

namespace quibel {
namespace {

constexpr uint16_t BDOS = 0xFE00; // ED FE (trap), C9 (RET)

struct CpmBus {
    std::array<uint8_t, 65536> mem{};
    std::string output;

    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint16_t) { return 0xFF; }
    void out(uint16_t, uint8_t) {}
    void trap(CpuRegs& r) {
        if (r.pc != BDOS + 2)
            return;
        if (r.c == 2) {
            put(char(r.e));
        } else if (r.c == 9) {
            for (uint16_t a = r.de(); mem[a] != '$'; ++a)
                put(char(mem[a]));
        }
    }
    void put(char ch) {
        output += ch;
        std::fputc(ch, stdout);
        if (ch == '\n')
            std::fflush(stdout);
    }
};

struct Groups {
    std::vector<std::string> ok, failed;
};

// `steps`: through cpu_run_steps, the machine's way of running the core
// (its own instantiation of the instruction loop), rather than cpu_run.
Groups run_exerciser(const std::filesystem::path& com, bool steps = false) {
    static CpmBus bus; // 64 KB: keep it off the stack
    bus.mem.fill(0);
    bus.output.clear();
    const auto image = test::read_file(com);
    EXPECT_FALSE(image.empty()) << "cannot read " << com;
    EXPECT_LE(image.size(), size_t(BDOS - 0x100));
    for (size_t k = 0; k < image.size() && k < size_t(BDOS - 0x100); ++k)
        bus.mem[0x100 + k] = image[k];
    bus.mem[0x0000] = 0x76; // warm boot: HALT ends the run
    bus.mem[0x0005] = 0xC3; // JP BDOS; (6) is also the top of the program's memory
    bus.mem[0x0006] = uint8_t(BDOS);
    bus.mem[0x0007] = uint8_t(BDOS >> 8);
    bus.mem[BDOS] = 0xED;
    bus.mem[BDOS + 1] = 0xFE;
    bus.mem[BDOS + 2] = 0xC9;

    CpuRegs r;
    cpu_reset(r);
    r.pc = 0x0100;
    r.sp = BDOS;
    std::array<uint16_t, 64> history{};
    CpuStepRun run;
    run.history = history.data();
    run.history_size = int32_t(history.size());
    while (!(r.state & HALTED)) {
        if (steps) {
            run.budget = 1 << 24;
            cpu_run_steps(r, bus, run);
        } else {
            cpu_run(r, bus, 1 << 24);
        }
    }
    std::fflush(stdout);

    Groups g;
    size_t start = 0;
    while (start < bus.output.size()) {
        size_t end = bus.output.find('\n', start);
        if (end == std::string::npos)
            end = bus.output.size();
        std::string line = bus.output.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.size() > 2 && line.compare(line.size() - 2, 2, "OK") == 0)
            g.ok.push_back(line);
        else if (line.find("ERROR") != std::string::npos)
            g.failed.push_back(line);
        start = end + 1;
    }
    return g;
}

// Every group prints OK: 67 of them, none in error.
void expect_every_group_ok(const std::filesystem::path& com, bool steps = false) {
    const Groups g = run_exerciser(com, steps);
    for (const auto& line : g.failed)
        ADD_FAILURE() << line;
    EXPECT_EQ(g.ok.size(), 67u);
    EXPECT_TRUE(g.failed.empty());
}

TEST(Zex, ZexdocReportsEveryGroupOk) {
    QUIBEL_REQUIRE_TESTDATA(dir);
    expect_every_group_ok(dir / "z80" / "zexdoc.com");
}

// ZEXALL also checks F bits 3 and 5.
TEST(Zex, ZexallReportsEveryGroupOk) {
    QUIBEL_REQUIRE_TESTDATA(dir);
    expect_every_group_ok(dir / "z80" / "zexall.com");
}

TEST(Zex, ZexallThroughTheStepLoopReportsEveryGroupOk) {
    QUIBEL_REQUIRE_TESTDATA(dir);
    expect_every_group_ok(dir / "z80" / "zexall.com", true);
}

} // namespace
} // namespace quibel
