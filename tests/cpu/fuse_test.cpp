// Per-instruction vectors measured on a real Z80 (fuse-tests.in/.expected
// from QUIBEL_TESTDATA_DIR/z80). Every vector runs; registers, flip-flops,
// halt state, T-states and memory are compared. Where this core departs from
// silicon on purpose, the rules below mask exactly that part, or skip the
// vector, each with its reason.
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_exec.h"
#include "support/test_env.h"

namespace quibel {
namespace {

struct FuseState {
    std::array<uint16_t, 13> words{}; // AF BC DE HL AF' BC' DE' HL' IX IY SP PC MEMPTR
    unsigned i = 0, r = 0, iff1 = 0, iff2 = 0, im = 0, halted = 0;
    int tstates = 0;
};

struct MemBlock {
    uint16_t addr = 0;
    std::vector<uint8_t> bytes;
};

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
        if (k >= cases.size() || line != cases[k].name) {
            ADD_FAILURE() << "expected file out of step at " << line;
            return {};
        }
        // Bus events (indented lines) come before the registers.
        std::streampos pos = ex.tellg();
        while (std::getline(ex, line) && !line.empty() && line[0] == ' ')
            pos = ex.tellg();
        ex.seekg(pos);
        read_state(ex, cases[k].out);
        std::getline(ex, line);
        read_blocks(ex, cases[k].changed, true);
        ++k;
    }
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
    void diagnostic(const char*) {}
};

// What a rule allows to differ.
struct Mask {
    uint8_t f_bits = 0;   // F bits not compared
    bool a = false;       // A not compared
    bool tstates = false; // T-state count not compared
    const char* skip = nullptr;
    std::vector<const char*> reasons;
};

bool is_ed_recognized(uint8_t op) {
    if (op >= 0x40 && op <= 0x7F) {
        static constexpr uint8_t not_recognized[] = {0x4C, 0x4E, 0x54, 0x55, 0x5C, 0x5D, 0x64,
                                                     0x65, 0x66, 0x6C, 0x6D, 0x6E, 0x71, 0x74,
                                                     0x75, 0x76, 0x77, 0x7C, 0x7D, 0x7E, 0x7F};
        for (uint8_t n : not_recognized)
            if (op == n)
                return false;
        return true;
    }
    return (op >= 0xA0 && op <= 0xBB && (op & 7) < 4) || op == 0xED || op == 0xFE;
}

// The rules, one reason each, chosen by the instruction's bytes and the
// vector's T-state count.
Mask rules_for(const uint8_t* code, int tstates) {
    Mask m;
    m.f_bits = FLAG_3 | FLAG_5;
    m.reasons.push_back("F bits 3 and 5 are never derived from results");
    uint8_t b0 = code[0];
    size_t at = 0;
    while ((b0 == 0xDD || b0 == 0xFD) && (code[at + 1] == 0xDD || code[at + 1] == 0xFD))
        b0 = code[++at]; // a prefix followed by a prefix has no effect
    const uint8_t b1 = code[at + 1];
    if (b0 == 0xED) {
        if (!is_ed_recognized(b1)) {
            m.skip = "undocumented ED opcode left unrecognized (a no-op here)";
            return m;
        }
        if (b1 == 0x5F) {
            m.a = true;
            m.f_bits |= FLAG_S | FLAG_Z;
            m.reasons.push_back("LD A,R: R is fed by the scheduler, not a refresh counter");
        }
        if ((b1 & 0xE4) == 0xA0 && (b1 & 3) >= 2) {
            m.f_bits = 0xFF;
            m.reasons.push_back("block I/O flags follow the simplified rules");
        }
    }
    if (b0 == 0xDD || b0 == 0xFD) {
        if (b1 == 0xCB) {
            const uint8_t op = code[at + 3];
            if ((op & 7) != 6 && !(op >= 0x40 && op < 0x80)) {
                m.skip = "DD CB / FD CB register-copy forms left unrecognized";
                return m;
            }
        } else if (b1 == 0xED) {
            m.skip = "DD ED / FD ED pair left unrecognized";
            return m;
        } else if (cycles_index[b1] == 0) {
            if (tstates > 1) {
                m.skip = "several instructions in one budget, one a prefix pair costing nothing";
                return m;
            }
            m.tstates = true;
            m.reasons.push_back("a prefix in front of an opcode without HL costs nothing");
        } else if (cycles_index[b1] == 9) {
            m.tstates = true;
            m.reasons.push_back("the undocumented IXh/IXl/IYh/IYl forms cost 9");
        }
    }
    if (at > 0) {
        m.tstates = true;
        m.reasons.push_back("a prefix followed by a prefix costs nothing");
    }
    return m;
}

enum class Result { full, masked, skipped, failed };

struct Outcome {
    Result result;
    std::string detail; // the reasons of a mask or skip, or what differs
};

Outcome run_case(const FuseCase& c) {
    static FlatBus bus;
    bus.mem.fill(0);
    for (const auto& b : c.mem)
        for (size_t k = 0; k < b.bytes.size(); ++k)
            bus.mem[uint16_t(b.addr + k)] = b.bytes[k];
    std::array<uint8_t, 65536> before = bus.mem;

    CpuRegs r;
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
    r.i = uint8_t(c.in.i);
    r.r = uint8_t(c.in.r);
    r.state = uint8_t((c.in.iff1 ? IFF1 : 0) | (c.in.iff2 ? IFF2 : 0) |
                      (c.in.im == 1   ? IM1
                       : c.in.im == 2 ? IM2
                                      : 0) |
                      (c.in.halted ? HALTED : 0));
    const uint8_t code[4] = {bus.mem[r.pc], bus.mem[uint16_t(r.pc + 1)],
                             bus.mem[uint16_t(r.pc + 2)], bus.mem[uint16_t(r.pc + 3)]};

    const int32_t left = cpu_run(r, bus, c.in.tstates);
    // HALT discards what is left; otherwise the T-states spent are exact.
    const int spent = c.in.tstates - left;

    Mask m = rules_for(code, c.in.tstates);
    if (m.skip)
        return {Result::skipped, m.skip};

    // The instruction after an EI runs in the same call; the vectors follow
    // EI with a NOP, so expect that NOP too.
    auto x = c.out.words;
    int want_t = c.out.tstates;
    const uint8_t* op = code;
    while (*op == 0xDD || *op == 0xFD)
        ++op;
    if (*op == 0xFB && !c.in.iff1 && bus.mem[uint16_t(x[11])] == 0x00) {
        x[11] = uint16_t(x[11] + 1);
        want_t += 4;
    }
    std::array<uint16_t, 12> got = {r.af(),   r.bc(),   r.de(), r.hl(), r.af_alt, r.bc_alt,
                                    r.de_alt, r.hl_alt, r.ix,   r.iy,   r.sp,     r.pc};
    static const char* names[12] = {"AF",  "BC",  "DE", "HL", "AF'", "BC'",
                                    "DE'", "HL'", "IX", "IY", "SP",  "PC"};
    std::ostringstream diff;
    bool full = true, masked = true;
    for (int k = 0; k < 12; ++k) {
        if (got[k] == x[k])
            continue;
        full = false;
        uint16_t care = 0xFFFF;
        if (k == 0)
            care = uint16_t((m.a ? 0x0000 : 0xFF00) | uint8_t(~m.f_bits));
        if ((got[k] & care) != (x[k] & care)) {
            masked = false;
            char buf[64];
            std::snprintf(buf, sizeof buf, " %s=%04X(want %04X)", names[k], got[k], x[k]);
            diff << buf;
        }
    }
    const unsigned iff1 = (r.state & IFF1) != 0, iff2 = (r.state & IFF2) != 0;
    const unsigned im = (r.state & IM2) ? 2 : (r.state & IM1) ? 1 : 0;
    const unsigned halted = (r.state & HALTED) != 0;
    if (iff1 != c.out.iff1 || iff2 != c.out.iff2 || im != c.out.im || halted != c.out.halted) {
        full = masked = false;
        diff << " state=" << std::hex << unsigned(r.state);
    }
    if (r.i != c.out.i) {
        full = masked = false;
        diff << " I";
    }
    // HALT returns 0 whatever the budget was; its spent count is not exact.
    const bool halt_ended = halted && left == 0;
    if (!halt_ended && spent != want_t) {
        full = false;
        if (!m.tstates) {
            masked = false;
            diff << " T=" << std::dec << spent << "(want " << want_t << ")";
        }
    }
    std::array<uint8_t, 65536> want = before;
    for (const auto& b : c.changed)
        for (size_t k = 0; k < b.bytes.size(); ++k)
            want[uint16_t(b.addr + k)] = b.bytes[k];
    if (want != bus.mem) {
        full = masked = false;
        for (size_t a = 0; a < want.size(); ++a)
            if (want[a] != bus.mem[a]) {
                char buf[48];
                std::snprintf(buf, sizeof buf, " mem[%04zX]=%02X(want %02X)", a, bus.mem[a],
                              want[a]);
                diff << buf;
                break;
            }
    }
    if (full)
        return {Result::full, ""};
    if (!masked)
        return {Result::failed, diff.str()};
    std::string why;
    for (auto* reason : m.reasons)
        why += std::string(why.empty() ? "" : "; ") + reason;
    return {Result::masked, why};
}

TEST(FuseVectors, EveryVectorMatchesSiliconOrADeliberateRule) {
    QUIBEL_REQUIRE_TESTDATA(dir);
    const auto cases = load_cases(dir / "z80");
    ASSERT_GT(cases.size(), 1000u) << "no vectors read from " << dir / "z80";
    int full = 0, masked = 0, skipped = 0;
    std::map<std::string, int> reasons;
    for (const auto& c : cases) {
        const Outcome o = run_case(c);
        switch (o.result) {
        case Result::full:
            ++full;
            break;
        case Result::masked:
            ++masked;
            ++reasons["masked: " + o.detail];
            break;
        case Result::skipped:
            ++skipped;
            ++reasons["skipped: " + o.detail];
            break;
        case Result::failed:
            ADD_FAILURE() << c.name << ":" << o.detail;
            break;
        }
    }
    std::printf("fuse vectors: %d matched in full, %d matched under a mask, %d skipped, of %zu\n",
                full, masked, skipped, cases.size());
    for (const auto& [why, n] : reasons)
        std::printf("  %4d %s\n", n, why.c_str());
}

} // namespace
} // namespace quibel
