// Per-instruction vectors of the Z80 (fuse-tests.in/.expected from
// QUIBEL_TESTDATA_DIR/z80). Every vector runs from its state, WZ included;
// every register, R and WZ, the flip-flops, the interrupt mode, the halt
// state, the T-states and memory must match. Two run rules of this core
// shape the expectation, never loosen it: the instruction after an EI runs
// in the same call (the vectors follow EI with a NOP, which is expected
// too), and HALT ends the call, handing the rest of the budget back to the
// machine, so a vector that halts has no T-state count to compare.
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_run.h"
#include "support/test_env.h"

namespace quibel {
namespace {

// The registers as read_state takes them from either file. run_case picks the words by index (SP
// is 10, PC 11, MEMPTR 12), so their order is fixed. In the input state tstates is the budget to
// run with; in the expected state it is the count that must be spent.
struct FuseState {
    std::array<uint16_t, 13> words{}; // AF BC DE HL AF' BC' DE' HL' IX IY SP PC MEMPTR
    unsigned i = 0, r = 0, iff1 = 0, iff2 = 0, im = 0, halted = 0;
    int tstates = 0;
};

struct MemBlock {
    uint16_t addr = 0;
    std::vector<uint8_t> bytes;
};

// mem is laid over zeroed memory before the run. changed lists only what differs from that
// afterwards, so an address in neither must still be zero.
struct FuseCase {
    std::string name;
    FuseState in, out;
    std::vector<MemBlock> mem, changed;
};

bool read_state(std::istream& is, FuseState& s) {
    for (auto& w : s.words) {
        unsigned v;
        if (!(is >> std::hex >> v))
            return false;
        w = uint16_t(v);
    }
    is >> std::hex >> s.i >> s.r >> std::dec >> s.iff1 >> s.iff2 >> s.im >> s.halted >> s.tstates;
    return bool(is);
}

// "<addr> <byte>... -1" lines; a lone "-1" ends the list.
void read_blocks(std::istream& is, std::vector<MemBlock>& out, bool until_blank) {
    std::string line;
    while (std::getline(is, line)) {
        if (line.empty()) {
            // In the expected file a blank line ends the list. The input file ends it with a lone
            // "-1" instead, so there blank lines are skipped.
            if (until_blank)
                return;
            continue;
        }
        std::istringstream ls(line);
        std::string tok;
        ls >> tok;
        if (tok == "-1")
            return;
        MemBlock b;
        b.addr = uint16_t(std::stoul(tok, nullptr, 16));
        // Here "-1" ends only this line's bytes: "1234 00 ff -1" gives two bytes from 0x1234, and
        // the next line may start another block.
        while (ls >> tok && tok != "-1")
            b.bytes.push_back(uint8_t(std::stoul(tok, nullptr, 16)));
        out.push_back(std::move(b));
    }
}

std::vector<FuseCase> load_cases(const std::filesystem::path& dir) {
    std::vector<FuseCase> cases;
    std::ifstream in(dir / "fuse-tests.in");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        FuseCase c;
        c.name = line;
        if (!read_state(in, c.in))
            break;
        std::getline(in, line); // rest of the state line
        read_blocks(in, c.mem, false);
        cases.push_back(std::move(c));
    }
    std::ifstream ex(dir / "fuse-tests.expected");
    size_t k = 0;
    while (std::getline(ex, line)) {
        if (line.empty())
            continue;
        // The two files are matched by position, so the names must agree one by one. Returning no
        // cases at all makes the size check in the test fail too, rather than comparing against
        // the wrong vector.
        if (k >= cases.size() || line != cases[k].name) {
            ADD_FAILURE() << "expected file out of step at " << line;
            return {};
        }
        // Bus events (indented lines) come before the registers.
        std::streampos pos = ex.tellg();
        // The loop has to read one line too many to find the end of the events, so pos remembers
        // the start of that line and the seek goes back to it for read_state.
        while (std::getline(ex, line) && !line.empty() && line[0] == ' ')
            pos = ex.tellg();
        ex.seekg(pos);
        read_state(ex, cases[k].out);
        // This takes the rest of the T-state line. Left unread, it would look like a blank line to
        // read_blocks, which would stop there and drop every changed block.
        std::getline(ex, line);
        read_blocks(ex, cases[k].changed, true);
        ++k;
    }
    // The names are checked only for entries present, so this catches an expected file that ends
    // early.
    EXPECT_EQ(k, cases.size());
    return cases;
}

struct FlatBus {
    std::array<uint8_t, 65536> mem{};
    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint16_t port) { return uint8_t(port >> 8); } // as the vectors were measured
    void out(uint16_t, uint8_t) {}
    void trap(CpuRegs&) {}
};

enum class Result { full, failed, halt };

struct Outcome {
    Result result;
    std::string detail; // what differs
};

Outcome run_case(const FuseCase& c) {
    static FlatBus bus;
    // The bus is static and still holds the previous case's memory, so it is cleared before the
    // blocks go in.
    bus.mem.fill(0);
    for (const auto& b : c.mem)
        for (size_t k = 0; k < b.bytes.size(); ++k)
            bus.mem[uint16_t(b.addr + k)] = b.bytes[k];
    std::array<uint8_t, 65536> before = bus.mem;

    CpuRegs r;
    // The reset also sets the fields that no vector gives, such as the budget and the flag
    // history, which would otherwise be undefined input to the run.
    cpu_reset(r);
    const auto& w = c.in.words;
    r.set_af(w[0]);
    r.set_bc(w[1]);
    r.set_de(w[2]);
    r.set_hl(w[3]);
    r.af_alt = w[4];
    r.bc_alt = w[5];
    r.de_alt = w[6];
    r.hl_alt = w[7];
    r.ix = w[8];
    r.iy = w[9];
    r.sp = w[10];
    r.pc = w[11];
    r.memptr = w[12];
    r.i = uint8_t(c.in.i);
    r.r = uint8_t(c.in.r);
    // Interrupt mode 0 has no bit of its own: it is the absence of IM1 and IM2, and is read back
    // the same way below.
    r.state = uint8_t((c.in.iff1 ? IFF1 : 0) | (c.in.iff2 ? IFF2 : 0) |
                      (c.in.im == 1   ? IM1
                       : c.in.im == 2 ? IM2
                                      : 0) |
                      (c.in.halted ? HALTED : 0));
    // The opcode bytes are taken before the run because an instruction may write over itself. The
    // addresses wrap, so one at 0xFFFF goes on at 0x0000.
    const uint8_t code[4] = {bus.mem[r.pc], bus.mem[uint16_t(r.pc + 1)],
                             bus.mem[uint16_t(r.pc + 2)], bus.mem[uint16_t(r.pc + 3)]};

    const int32_t left = cpu_run(r, bus, c.in.tstates);
    // The return value is negative when the last instruction overshoots the budget, and
    // subtracting it still gives the true count: a budget of 1 with -3 left means 4 T-states.
    const int spent = c.in.tstates - left;

    auto x = c.out.words;
    int want_t = c.out.tstates;
    unsigned want_r = c.out.r;
    const uint8_t* op = code;
    while (*op == 0xDD || *op == 0xFD)
        ++op;
    // An EI that turns interrupts on runs the following NOP in the same call, so the expectation
    // moves on by one byte, 4 T-states and one opcode fetch. R counts in its low seven bits with
    // bit 7 kept: 0x7F becomes 0x00 and 0xFF becomes 0x80. With IFF1 already set there is no
    // delay, hence no allowance.
    if (*op == 0xFB && !c.in.iff1 && bus.mem[uint16_t(x[11])] == 0x00) {
        x[11] = uint16_t(x[11] + 1);
        want_t += 4;
        want_r = (want_r & 0x80) | ((want_r + 1) & 0x7F);
    }
    std::array<uint16_t, 13> got = {r.af(),   r.bc(), r.de(), r.hl(), r.af_alt, r.bc_alt, r.de_alt,
                                    r.hl_alt, r.ix,   r.iy,   r.sp,   r.pc,     r.memptr};
    static const char* names[13] = {"AF",  "BC", "DE", "HL", "AF'", "BC'",   "DE'",
                                    "HL'", "IX", "IY", "SP", "PC",  "MEMPTR"};
    std::ostringstream diff;
    for (int k = 0; k < 13; ++k)
        if (got[k] != x[k]) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " %s=%04X(want %04X)", names[k], got[k], x[k]);
            diff << buf;
        }
    const unsigned iff1 = (r.state & IFF1) != 0, iff2 = (r.state & IFF2) != 0;
    const unsigned im = (r.state & IM2) ? 2 : (r.state & IM1) ? 1 : 0;
    const unsigned halted = (r.state & HALTED) != 0;
    if (iff1 != c.out.iff1 || iff2 != c.out.iff2 || im != c.out.im || halted != c.out.halted)
        diff << " state=" << std::hex << unsigned(r.state);
    if (r.i != c.out.i)
        diff << " I=" << std::hex << unsigned(r.i);
    if (r.r != want_r)
        diff << " R=" << std::hex << unsigned(r.r) << "(want " << want_r << ")";
    // HALT gives up the remaining budget, so nothing is left and spent equals the whole budget
    // whatever the instruction cost. Only the T-state check is dropped for it; registers, state
    // and memory are still compared.
    const bool halt_ended = halted && left == 0;
    if (!halt_ended && spent != want_t)
        diff << " T=" << std::dec << spent << "(want " << want_t << ")";
    std::array<uint8_t, 65536> want = before;
    for (const auto& b : c.changed)
        for (size_t k = 0; k < b.bytes.size(); ++k)
            want[uint16_t(b.addr + k)] = b.bytes[k];
    // All 64K are compared, so a write to an address the vector does not mention fails as well.
    // Only the first difference is reported, to keep the message short.
    if (want != bus.mem) {
        for (size_t a = 0; a < want.size(); ++a)
            if (want[a] != bus.mem[a]) {
                char buf[48];
                std::snprintf(buf, sizeof buf, " mem[%04zX]=%02X(want %02X)", a, bus.mem[a],
                              want[a]);
                diff << buf;
                break;
            }
    }
    if (!diff.str().empty())
        return {Result::failed, diff.str()};
    return {halt_ended ? Result::halt : Result::full, ""};
}

TEST(FuseVectors, EveryVectorMatchesInFull) {
    QUIBEL_REQUIRE_TESTDATA(dir);
    const auto cases = load_cases(dir / "z80");
    // Missing files and files out of step both end in an empty list, which would pass the loop
    // below without testing anything.
    ASSERT_GT(cases.size(), 1000u) << "no vectors read from " << dir / "z80";
    int full = 0;
    std::vector<std::string> halts;
    for (const auto& c : cases) {
        const Outcome o = run_case(c);
        if (o.result == Result::failed)
            ADD_FAILURE() << c.name << ":" << o.detail;
        else if (o.result == Result::halt)
            halts.push_back(c.name);
        else
            ++full;
    }
    std::printf("fuse vectors: %d of %zu matched in full", full, cases.size());
    for (const auto& name : halts)
        std::printf(", %s matched but for its T-states (HALT ends the call)", name.c_str());
    std::printf("\n");
    // Halted vectors escape the T-state check, so their number is bounded; a core that wrongly
    // halted elsewhere could not hide behind that exception.
    EXPECT_LE(halts.size(), 1u);
}

} // namespace
} // namespace quibel
