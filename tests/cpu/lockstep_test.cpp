// Lockstep against libz80ex, an independent Z80 core: both run from the same
// state, instruction by instruction, the reference reading the same port
// values and taking the same interrupts at the same points. After every
// step the registers, R, the flip-flops, the interrupt mode, the halt state,
// the memory writes, the port accesses and the T-states must agree.
//
// Where libz80ex is known to differ, the step is counted under its name and
// the reference is set to this core's values:
// - SCF and CCF right after an instruction that left F alone: libz80ex takes
//   F bits 3 and 5 from A alone, the chip (and this core, which ZEXALL
//   checks) from A OR F.
// Not compared, by the run rules of this core: the T-states of a HALT (it
// ends the call and hands the rest of the budget back) and of an interrupt
// acknowledge (the core charges none; the machine's scheduler owns that
// time). Interrupts are raised only where libz80ex accepts them too: never
// right after a DD/FD prefix step (libz80ex holds them off there), never
// with IFF1 clear (this core still leaves HALT then).
//
// Two runs: BASIC 1.1 booting and running a typed program, and a stream of
// random instructions from random states.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_run.h"
#include "input/keysim.h"
#include "machine/machine_fixture.h"
#include "machine/system.h"
#include "support/test_env.h"

#ifdef QUIBEL_HAVE_Z80EX
#include <z80ex/z80ex.h>
#endif

namespace quibel {
namespace {

#ifdef QUIBEL_HAVE_Z80EX

struct Access {
    uint16_t addr;
    uint8_t value;
    bool operator==(const Access&) const = default;
};

// What one step did on the bus, for either core.
struct StepLog {
    std::vector<Access> writes, port_reads, port_writes;
    void clear() {
        writes.clear();
        port_reads.clear();
        port_writes.clear();
    }
};

// What LoggingBus forwards to, behind one interface so that the core is
// instantiated once for both tests.
struct InnerBus {
    virtual ~InnerBus() = default;
    virtual uint8_t read(uint16_t a) = 0;
    virtual void write(uint16_t a, uint8_t v) = 0;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t v) = 0;
    virtual void trap(CpuRegs& r) = 0;
};

template <class Bus> struct Inner final : InnerBus {
    Bus& bus;
    explicit Inner(Bus& b) : bus(b) {}
    uint8_t read(uint16_t a) override { return bus.read(a); }
    void write(uint16_t a, uint8_t v) override { bus.write(a, v); }
    uint8_t in(uint16_t port) override { return bus.in(port); }
    void out(uint16_t port, uint8_t v) override { bus.out(port, v); }
    void trap(CpuRegs& r) override { bus.trap(r); }
};

// This core's bus: the machine's (or a flat one), with every access logged.
struct LoggingBus {
    InnerBus& inner;
    StepLog log;
    uint8_t read(uint16_t a) { return inner.read(a); }
    void write(uint16_t a, uint8_t v) {
        inner.write(a, v);
        log.writes.push_back({a, v});
    }
    uint8_t in(uint16_t port) {
        const uint8_t v = inner.in(port);
        log.port_reads.push_back({port, v});
        return v;
    }
    void out(uint16_t port, uint8_t v) {
        inner.out(port, v);
        log.port_writes.push_back({port, v});
    }
    void trap(CpuRegs& r) { inner.trap(r); }
};

// libz80ex with its own copy of memory; port reads replay this core's.
class Reference {
  public:
    Reference() {
        ctx_ = z80ex_create(mem_read, this, mem_write, this, port_read, this, port_write, this,
                            int_read, this);
    }
    ~Reference() { z80ex_destroy(ctx_); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    std::array<uint8_t, 65536> mem{};
    std::array<bool, 65536> writable{};
    StepLog log;
    const std::vector<Access>* replay = nullptr; // this core's port reads of the step
    size_t replay_pos = 0;
    bool replay_mismatch = false;

    // A fresh start (out of HALT), then this core's registers.
    void start(const CpuRegs& r) {
        z80ex_reset(ctx_);
        set_state(r);
    }
    void set_state(const CpuRegs& r) {
        z80ex_set_reg(ctx_, regAF, r.af());
        z80ex_set_reg(ctx_, regBC, r.bc());
        z80ex_set_reg(ctx_, regDE, r.de());
        z80ex_set_reg(ctx_, regHL, r.hl());
        z80ex_set_reg(ctx_, regAF_, r.af_alt);
        z80ex_set_reg(ctx_, regBC_, r.bc_alt);
        z80ex_set_reg(ctx_, regDE_, r.de_alt);
        z80ex_set_reg(ctx_, regHL_, r.hl_alt);
        z80ex_set_reg(ctx_, regIX, r.ix);
        z80ex_set_reg(ctx_, regIY, r.iy);
        z80ex_set_reg(ctx_, regSP, r.sp);
        z80ex_set_reg(ctx_, regPC, r.pc);
        z80ex_set_reg(ctx_, regI, r.i);
        z80ex_set_reg(ctx_, regR, r.r & 0x7F);
        z80ex_set_reg(ctx_, regR7, r.r & 0x80);
        z80ex_set_reg(ctx_, regIM, (r.state & IM2) ? 2 : (r.state & IM1) ? 1 : 0);
        z80ex_set_reg(ctx_, regIFF1, (r.state & IFF1) ? 1 : 0);
        z80ex_set_reg(ctx_, regIFF2, (r.state & IFF2) ? 1 : 0);
    }
    uint16_t reg(Z80_REG_T k) const { return z80ex_get_reg(ctx_, k); }
    uint8_t r() const { return uint8_t((reg(regR) & 0x7F) | (reg(regR7) & 0x80)); }
    bool halted() const { return z80ex_doing_halt(ctx_) != 0; }
    bool int_possible() const { return z80ex_int_possible(ctx_) != 0; }
    bool nmi_possible() const { return z80ex_nmi_possible(ctx_) != 0; }
    bool after_prefix() const { return z80ex_last_op_type(ctx_) != 0; }

    // One instruction, or one lone prefix when this core's step ended
    // right after it (at `stop_pc`).
    int instruction(uint16_t stop_pc) {
        int t = 0;
        do
            t += z80ex_step(ctx_);
        while (after_prefix() && reg(regPC) != stop_pc);
        return t;
    }
    void interrupt() { z80ex_int(ctx_); }
    void nmi() { z80ex_nmi(ctx_); }

  private:
    static Reference& self(void* p) { return *static_cast<Reference*>(p); }
    static Z80EX_BYTE mem_read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* p) {
        return self(p).mem[a];
    }
    static void mem_write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* p) {
        Reference& s = self(p);
        if (s.writable[a])
            s.mem[a] = v;
        s.log.writes.push_back({a, v});
    }
    static Z80EX_BYTE port_read(Z80EX_CONTEXT*, Z80EX_WORD port, void* p) {
        Reference& s = self(p);
        uint8_t v = 0xFF;
        if (s.replay && s.replay_pos < s.replay->size()) {
            const Access& want = (*s.replay)[s.replay_pos++];
            v = want.value;
            if (want.addr != port)
                s.replay_mismatch = true;
        } else {
            s.replay_mismatch = true;
        }
        s.log.port_reads.push_back({port, v});
        return v;
    }
    static void port_write(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE v, void* p) {
        self(p).log.port_writes.push_back({port, v});
    }
    static Z80EX_BYTE int_read(Z80EX_CONTEXT*, void*) { return 0xFF; }

    Z80EX_CONTEXT* ctx_ = nullptr;
};

std::string hex(unsigned v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", width, v);
    return buf;
}

std::string describe(const std::vector<Access>& v) {
    std::string s;
    for (const auto& a : v)
        s += " " + hex(a.addr, 4) + ":" + hex(a.value, 2);
    return s.empty() ? " none" : s;
}

// Runs both cores step by step and counts what differs.
class Lockstep {
  public:
    explicit Lockstep(Reference& ref) : ref_(ref) {}

    int64_t steps = 0;
    int64_t divergences = 0;
    int64_t known_scf_ccf = 0;
    std::string first_report;

    // One cpu_run call of this core with a budget of 1, and the matching
    // instructions of the reference; returns the T-states charged.
    int step(CpuRegs& r, LoggingBus& bus) {
        const uint16_t pc = r.pc;
        const uint8_t op = bus.inner.read(pc);
        // EI with interrupts off takes the next instruction into its call.
        const bool ei_pair = op == 0xFB && !(r.state & IFF1);
        // SCF or CCF, alone or after such an EI (which leaves F alone).
        const uint8_t scf_op = ei_pair ? bus.inner.read(uint16_t(pc + 1)) : op;
        const bool scf_ccf = scf_op == 0x37 || scf_op == 0x3F;
        const uint8_t f_before = r.f;
        const bool q_before = !ei_pair && r.q_end == pc;
        bus.log.clear();
        ref_.log.clear();
        const int32_t left = cpu_run(r, bus, 1);
        const int t = 1 - left;
        ref_.replay = &bus.log.port_reads;
        ref_.replay_pos = 0;
        ref_.replay_mismatch = false;
        int ref_t = ref_.instruction(r.pc);
        if (ei_pair)
            ref_t += ref_.instruction(r.pc);
        ++steps;

        std::ostringstream d;
        const unsigned f_diff = ref_.reg(regAF) ^ r.af();
        if (scf_ccf && !q_before && f_diff != 0 && f_diff == (f_before & ~r.a & 0x28u)) {
            ++known_scf_ccf;
            ref_.set_state(r); // the named difference: the reference takes this F
        }
        compare(r, d);
        const bool halt_call = (r.state & HALTED) && left == 0;
        if (!halt_call && t != ref_t)
            d << " T=" << t << "(ref " << ref_t << ")";
        if (bus.log.writes != ref_.log.writes)
            d << " writes" << describe(bus.log.writes) << " (ref" << describe(ref_.log.writes)
              << ")";
        if (bus.log.port_writes != ref_.log.port_writes)
            d << " port writes" << describe(bus.log.port_writes) << " (ref"
              << describe(ref_.log.port_writes) << ")";
        if (ref_.replay_mismatch || ref_.replay_pos != bus.log.port_reads.size())
            d << " port reads" << describe(bus.log.port_reads) << " (ref"
              << describe(ref_.log.port_reads) << ")";
        if (!d.str().empty()) {
            ++divergences;
            if (first_report.size() < 4000)
                first_report += "step " + std::to_string(steps) + " at " + hex(pc, 4) + " (" +
                                hex(op, 2) + " " + hex(bus.inner.read(uint16_t(pc + 1)), 2) + " " +
                                hex(bus.inner.read(uint16_t(pc + 2)), 2) + "):" + d.str() + "\n";
            ref_.set_state(r); // carry on from this core's state
        }
        return t;
    }

    // Raises the maskable interrupt on both where both accept it.
    bool interrupt(CpuRegs& r, LoggingBus& bus) {
        if (!(r.state & IFF1) || !ref_.int_possible())
            return false;
        bus.log.clear();
        ref_.log.clear();
        cpu_interrupt(r, bus, 0xFF);
        ref_.interrupt();
        after_interrupt(r, bus);
        return true;
    }

    bool nmi(CpuRegs& r, LoggingBus& bus) {
        if (!ref_.nmi_possible())
            return false;
        bus.log.clear();
        ref_.log.clear();
        cpu_interrupt(r, bus, CPU_NMI);
        ref_.nmi();
        after_interrupt(r, bus);
        return true;
    }

  private:
    void after_interrupt(CpuRegs& r, LoggingBus& bus) {
        std::ostringstream d;
        compare(r, d);
        if (bus.log.writes != ref_.log.writes)
            d << " writes" << describe(bus.log.writes) << " (ref" << describe(ref_.log.writes)
              << ")";
        if (!d.str().empty()) {
            ++divergences;
            if (first_report.size() < 4000)
                first_report += "interrupt:" + d.str() + "\n";
            ref_.set_state(r);
        }
    }

    void compare(const CpuRegs& r, std::ostringstream& d) {
        const std::pair<const char*, std::pair<unsigned, unsigned>> regs[] = {
            {"AF", {r.af(), ref_.reg(regAF)}},
            {"BC", {r.bc(), ref_.reg(regBC)}},
            {"DE", {r.de(), ref_.reg(regDE)}},
            {"HL", {r.hl(), ref_.reg(regHL)}},
            {"AF'", {r.af_alt, ref_.reg(regAF_)}},
            {"BC'", {r.bc_alt, ref_.reg(regBC_)}},
            {"DE'", {r.de_alt, ref_.reg(regDE_)}},
            {"HL'", {r.hl_alt, ref_.reg(regHL_)}},
            {"IX", {r.ix, ref_.reg(regIX)}},
            {"IY", {r.iy, ref_.reg(regIY)}},
            {"SP", {r.sp, ref_.reg(regSP)}},
            {"PC", {r.pc, ref_.reg(regPC)}},
            {"I", {r.i, ref_.reg(regI)}},
            {"R", {r.r, ref_.r()}},
            {"IFF1", {(r.state & IFF1) != 0, ref_.reg(regIFF1)}},
            {"IFF2", {(r.state & IFF2) != 0, ref_.reg(regIFF2)}},
            {"IM",
             {unsigned((r.state & IM2)   ? 2
                       : (r.state & IM1) ? 1
                                         : 0),
              ref_.reg(regIM)}},
            {"halted", {(r.state & HALTED) != 0, ref_.halted()}},
        };
        for (const auto& [name, v] : regs)
            if (v.first != v.second)
                d << " " << name << "=" << hex(v.first, 2) << "(ref " << hex(v.second, 2) << ")";
    }

    Reference& ref_;
};

void report(const Lockstep& ls, const char* what) {
    std::printf("%s: %lld steps, %lld divergences; known libz80ex difference: SCF/CCF after "
                "an instruction that left F alone %lld times\n",
                what, static_cast<long long>(ls.steps), static_cast<long long>(ls.divergences),
                static_cast<long long>(ls.known_scf_ccf));
    EXPECT_EQ(ls.divergences, 0) << ls.first_report;
}

// ---- BASIC 1.1: boot, then a typed program -----------------------------------

TEST(Lockstep, Basic11BootAndTypedProgramMatchLibz80ex) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    test::RecordingHost host;
    auto sys = test::basic11_system(host, dir);
    ASSERT_TRUE(sys->firmware.has_basic11) << "basic11.rom missing in " << dir;

    MachineBus machine{*sys};
    Inner<MachineBus> inner{machine};
    LoggingBus bus{inner, {}};
    auto ref = std::make_unique<Reference>();
    for (int a = 0; a < 65536; ++a) {
        const uint16_t addr = uint16_t(a);
        const uint8_t v = bus_read(*sys, addr);
        bus_write(*sys, addr, uint8_t(v ^ 0xFF));
        ref->writable[addr] = bus_read(*sys, addr) == uint8_t(v ^ 0xFF);
        bus_write(*sys, addr, v);
        ref->mem[addr] = v;
    }
    CpuRegs& cpu = sys->cpu;
    ref->set_state(cpu);
    Lockstep ls(*ref);

    // The machine around the CPU, as far as the CPU sees it: the 50 Hz
    // interrupt and the EF9345 busy countdown. Keys are typed the way the
    // keyboard simulation types them, on both cores: at the ROM's key scan,
    // A takes the character and PC the scan's return.
    const std::string text = "10 FOR I=1 TO 12:PRINT I;I*I*I;I/7:NEXT I\r"
                             "20 A$=\"\":FOR J=1 TO 20:A$=A$+CHR$(64+J):NEXT J:PRINT A$\r"
                             "RUN\r";
    size_t typed = 0;
    int64_t cycles = 0;
    int irq = 0;
    bool irq_due = false;
    const int64_t boot_end = 3 * 4'000'000;
    const int64_t limit = 40 * 4'000'000;
    int64_t run_end = limit;
    uint8_t& key_flag = sys->machine.memory[ROM_KEY_FLAG];
    while (cycles < run_end && ls.divergences < 20) {
        if (cycles >= boot_end && typed < text.size() && cpu.pc == ROM_KEY_SCAN) {
            key_flag = 0;
            ref->mem[ROM_KEY_FLAG] = 0;
            cpu.a = uint8_t(text[typed++]);
            cpu.pc = ROM_KEY_RETURN;
            ref->set_state(cpu);
            if (typed == text.size()) // then four seconds for the program
                run_end = cycles + 4 * 4'000'000;
        }
        const int c = ls.step(cpu, bus) + 1;
        cycles += c;
        Ef9345& video = sys->video;
        if (video.busy > 0)
            video.busy -= c;
        irq += c;
        if (irq > IRQ_PERIOD) {
            irq -= IRQ_PERIOD;
            irq_due = true;
        }
        // A request that meets a prefix step waits for the next boundary.
        if (irq_due && (!(cpu.state & IFF1) || ls.interrupt(cpu, bus)))
            irq_due = false;
    }
    EXPECT_EQ(typed, text.size()) << "the ROM never asked for all the keys";
    const auto& vram = sys->video.vram;
    const std::string printed = "ABCDEFGHIJKLMNOPQRST";
    bool found = false;
    for (size_t a = 0; a + printed.size() <= vram.size() && !found; ++a) {
        size_t k = 0;
        while (k < printed.size() && (vram[a + k] & 0x7F) == uint8_t(printed[k]))
            ++k;
        found = k == printed.size();
    }
    std::string screen;
    {
        const Ef9345& v = sys->video;
        for (int row = 1; row <= 24; ++row) {
            const int y = row + (v.ror & 0x1F) - 1;
            const int plane = v.renderer == Renderer::render_short ? 0x800 : 0;
            for (int c = 0; c < 40; ++c) {
                char ch = char(v.vram[(v.display_base + plane + y * 64 + c) & VRAM_MASK] & 0x7F);
                screen += (ch >= 32 && ch < 127) ? ch : '.';
            }
            screen += "\n";
        }
    }
    EXPECT_TRUE(found) << "the typed program did not run to its last PRINT\n" << screen;
    report(ls, "BASIC 1.1 lockstep");
}

// ---- Random instructions from random states -----------------------------------

struct RandomBus {
    std::array<uint8_t, 65536>& mem;
    std::mt19937& rng;
    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint16_t) { return uint8_t(rng()); }
    void out(uint16_t, uint8_t) {}
    void trap(CpuRegs&) {}
};

TEST(Lockstep, RandomInstructionStreamMatchesLibz80ex) {
    std::mt19937 rng(20261222);
    auto mem = std::make_unique<std::array<uint8_t, 65536>>();
    RandomBus random{*mem, rng};
    Inner<RandomBus> inner{random};
    LoggingBus bus{inner, {}};
    auto ref = std::make_unique<Reference>();
    ref->writable.fill(true);
    Lockstep ls(*ref);
    constexpr int EPISODES = 400;
    constexpr int STEPS = 5000;
    for (int e = 0; e < EPISODES && ls.divergences < 20; ++e) {
        for (auto& b : *mem)
            b = uint8_t(rng());
        ref->mem = *mem;
        CpuRegs r;
        cpu_reset(r);
        uint8_t block[CPU_REG_BLOCK_SIZE];
        for (auto& b : block)
            b = uint8_t(rng());
        cpu_load_block(r, block);
        r.state = uint8_t(r.state & (IFF1 | IFF2 | IM1 | IM2)); // no halt, no EI pending
        if ((r.state & (IM1 | IM2)) == (IM1 | IM2))
            r.state &= uint8_t(~IM2);
        if (r.state & IFF1)
            r.state |= IFF2;
        ref->start(r);
        int next_irq = 50 + int(rng() % 400);
        for (int s = 0; s < STEPS && ls.divergences < 20; ++s) {
            ls.step(r, bus);
            if (--next_irq <= 0) {
                const bool nmi = rng() % 8 == 0;
                if (nmi ? ls.nmi(r, bus) : ls.interrupt(r, bus))
                    next_irq = 50 + int(rng() % 400);
                else if (!(r.state & IFF1) && (r.state & HALTED))
                    next_irq = 1; // halted with interrupts off: an NMI wakes it
            }
        }
    }
    report(ls, "random lockstep");
}

#else

TEST(Lockstep, NeedsLibz80ex) {
    GTEST_SKIP() << "libz80ex is not installed (scripts/setup.sh installs libz80ex-dev)";
}

#endif

} // namespace
} // namespace quibel
