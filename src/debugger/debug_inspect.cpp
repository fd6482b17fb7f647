// The debugging service's state side: registers, memory, the EF9345,
// counters, the PC history and call stack, expressions, symbols, the
// disassembly with labels, and the window's tools (persisted values, "Load
// 4Kbytes", loading bytes). What takes a path is in debug_files.cpp.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "cpu/disasm.h"
#include "debugger/debug_core.h"
#include "debugger/debugger.h"
#include "machine/system.h"

namespace quibel {

namespace {

// Farthest a "name+offset" label reaches past its symbol.
constexpr uint16_t LABEL_REACH = 0x100;
// Stack words looked at for return addresses.
constexpr int CALL_STACK_WORDS = 128;

// Plugged into ExprReader::reg by debug_expr_reader, so the context must be the System passed
// there. The 8-bit registers come back zero-extended: an A of 0xFF reads as 255, not -1.
uint16_t expr_reg(const void* context, ExprReg reg) {
    const CpuRegs& c = static_cast<const System*>(context)->cpu;
    switch (reg) {
    case ExprReg::a:
        return c.a;
    case ExprReg::f:
        return c.f;
    case ExprReg::b:
        return c.b;
    case ExprReg::c:
        return c.c;
    case ExprReg::d:
        return c.d;
    case ExprReg::e:
        return c.e;
    case ExprReg::h:
        return c.h;
    case ExprReg::l:
        return c.l;
    case ExprReg::i:
        return c.i;
    case ExprReg::r:
        return c.r;
    case ExprReg::af:
        return c.af();
    case ExprReg::bc:
        return c.bc();
    case ExprReg::de:
        return c.de();
    case ExprReg::hl:
        return c.hl();
    case ExprReg::ix:
        return c.ix;
    case ExprReg::iy:
        return c.iy;
    case ExprReg::sp:
        return c.sp;
    case ExprReg::pc:
        return c.pc;
    case ExprReg::af2:
        return c.af_alt;
    case ExprReg::bc2:
        return c.bc_alt;
    case ExprReg::de2:
        return c.de_alt;
    case ExprReg::hl2:
        return c.hl_alt;
    default:
        // The flags are taken from F by the evaluator; VALUE and ADDR,
        // a watchpoint's access, are 0 outside one.
        return 0;
    }
}

// The machine is taken as const, so inspection code goes through here for its reads and the write
// functions stay separate.
uint8_t machine_peek(const System& sys, uint16_t address) {
    return bus_read(sys, address);
}

uint8_t expr_byte(const void* context, uint16_t address) {
    return machine_peek(*static_cast<const System*>(context), address);
}

// The registers, pairs, state bits and flags reg_set knows by name.
enum class RegKind : uint8_t { byte, word, pair, pc, im, state_bit, flag };

// The kind decides which member pointer is valid: byte, word and pair each use their own,
// state_bit and flag use the mask, and pc and im need none. A row whose kind and pointer disagree
// would make reg_field_set go through a null member pointer.
struct RegSetName {
    const char* name;
    RegKind kind;
    uint8_t CpuRegs::*byte = nullptr;
    uint16_t CpuRegs::*word = nullptr;
    void (CpuRegs::*pair)(uint16_t) = nullptr;
    uint8_t bits = 0; // a state bit, or a flag of F
};

// Searched from the top by Debugger::reg_set, ignoring case. C and H are the registers, so their
// flags appear as CF and HF, while Z, S and N have no register to clash with. WZ and MEMPTR are
// two names for one field, as are PV and P/V for one flag.
constexpr RegSetName REG_SET_NAMES[] = {
    {"A", RegKind::byte, &CpuRegs::a},
    {"F", RegKind::byte, &CpuRegs::f},
    {"B", RegKind::byte, &CpuRegs::b},
    {"C", RegKind::byte, &CpuRegs::c},
    {"D", RegKind::byte, &CpuRegs::d},
    {"E", RegKind::byte, &CpuRegs::e},
    {"H", RegKind::byte, &CpuRegs::h},
    {"L", RegKind::byte, &CpuRegs::l},
    {"I", RegKind::byte, &CpuRegs::i},
    {"R", RegKind::byte, &CpuRegs::r},
    {"AF", RegKind::pair, nullptr, nullptr, &CpuRegs::set_af},
    {"BC", RegKind::pair, nullptr, nullptr, &CpuRegs::set_bc},
    {"DE", RegKind::pair, nullptr, nullptr, &CpuRegs::set_de},
    {"HL", RegKind::pair, nullptr, nullptr, &CpuRegs::set_hl},
    {"IX", RegKind::word, nullptr, &CpuRegs::ix},
    {"IY", RegKind::word, nullptr, &CpuRegs::iy},
    {"SP", RegKind::word, nullptr, &CpuRegs::sp},
    {"PC", RegKind::pc},
    {"WZ", RegKind::word, nullptr, &CpuRegs::memptr},
    {"MEMPTR", RegKind::word, nullptr, &CpuRegs::memptr},
    {"AF'", RegKind::word, nullptr, &CpuRegs::af_alt},
    {"BC'", RegKind::word, nullptr, &CpuRegs::bc_alt},
    {"DE'", RegKind::word, nullptr, &CpuRegs::de_alt},
    {"HL'", RegKind::word, nullptr, &CpuRegs::hl_alt},
    {"IM", RegKind::im},
    {"IFF1", RegKind::state_bit, nullptr, nullptr, nullptr, IFF1},
    {"IFF2", RegKind::state_bit, nullptr, nullptr, nullptr, IFF2},
    {"Z", RegKind::flag, nullptr, nullptr, nullptr, FLAG_Z},
    {"CF", RegKind::flag, nullptr, nullptr, nullptr, FLAG_C},
    {"S", RegKind::flag, nullptr, nullptr, nullptr, FLAG_S},
    {"PV", RegKind::flag, nullptr, nullptr, nullptr, FLAG_PV},
    {"P/V", RegKind::flag, nullptr, nullptr, nullptr, FLAG_PV},
    {"HF", RegKind::flag, nullptr, nullptr, nullptr, FLAG_H},
    {"N", RegKind::flag, nullptr, nullptr, nullptr, FLAG_N},
};

// Values wider than the destination are truncated: 0x1234 written to a byte register stores 0x34.
// For state bits and flags, nonzero sets the bit and zero clears it, leaving the other bits of the
// same byte alone.
void reg_field_set(CpuRegs& c, const RegSetName& n, uint32_t value) {
    switch (n.kind) {
    case RegKind::byte:
        c.*n.byte = uint8_t(value);
        break;
    case RegKind::word:
        c.*n.word = uint16_t(value);
        break;
    case RegKind::pair:
        (c.*n.pair)(uint16_t(value));
        break;
    case RegKind::pc:
        // A new PC leaves the HALT the CPU may be in.
        c.pc = uint16_t(value);
        c.state = uint8_t(c.state & ~HALTED);
        break;
    case RegKind::im:
        // Both mode bits are cleared first, so going from mode 2 to mode 1 cannot leave the two
        // set together. Mode 0 has no bit of its own: it is the absence of both.
        c.state = uint8_t((c.state & ~(IM1 | IM2)) | (value == 1 ? IM1 : value == 2 ? IM2 : 0));
        break;
    case RegKind::state_bit:
        c.state = uint8_t(value ? c.state | n.bits : c.state & ~n.bits);
        break;
    case RegKind::flag:
        c.f = uint8_t(value ? c.f | n.bits : c.f & ~n.bits);
        break;
    }
}

// Writes with the write floor lowered to 0: the ROM image can be patched,
// the other limits of the memory map (the VxDOS window, above the RAM's
// top) still hold.
void write_unlocked(System& sys, uint16_t address, uint8_t value) {
    // The floor is saved and put back around a single write, so the program's own writes meet the
    // usual limit again as soon as this returns.
    const int32_t floor = sys.machine.write_floor;
    sys.machine.write_floor = 0;
    bus_write(sys, address, value);
    sys.machine.write_floor = floor;
}

// The cast matters: isxdigit is undefined for a negative char, which a byte above 0x7F can be.
bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The jump, call or RST target of the instruction in `code` at `address`,
// or -1; `relative` tells a JR/DJNZ, whose text gives an offset.
int32_t branch_target(const uint8_t* code, uint16_t address, bool& relative) {
    // Up to three bytes of code are read depending on the opcode, so the caller must supply at
    // least that many; debug_disasm passes four.
    const uint8_t op = code[0];
    relative = false;
    // 0x10 is DJNZ and 0x18 is JR; the mask ignores the two condition bits and so matches 0x20,
    // 0x28, 0x30 and 0x38.
    if (op == 0x10 || op == 0x18 || (op & 0xE7) == 0x20) {
        relative = true;
        // The displacement is signed and counts from the instruction after this two-byte one. At
        // 0x8000, the bytes 18 FE give 0x8000 + 2 - 2 = 0x8000, a jump to itself. The cast wraps
        // the result at 16 bits.
        return uint16_t(address + 2 + int8_t(code[1]));
    }
    // Masking with 0xC7 drops bits 3 to 5, which hold the condition, so one comparison covers all
    // eight conditional forms; the call test below works the same way.
    const bool jp = op == 0xC3 || (op & 0xC7) == 0xC2;
    const bool call = op == 0xCD || (op & 0xC7) == 0xC4;
    if (jp || call)
        return code[1] | code[2] << 8;
    // An RST carries its destination in bits 3 to 5 of the opcode itself: 0xEF & 0x38 gives 0x28.
    if ((op & 0xC7) == 0xC7)
        return op & 0x38;
    // RET and JP (HL) also end here, since their destination is not in the instruction bytes.
    return -1;
}

// Appends `piece` to the text being built in out[0..size), cut to fit.
void text_put(char* out, std::size_t size, std::size_t& used, std::string_view piece) {
    // One byte is held back for the terminator. This needs size to be at least 1 and used to stay
    // at or below size - 1, otherwise the unsigned subtraction wraps; each call keeps that true
    // for the next one.
    const std::size_t n = std::min(piece.size(), size - 1 - used);
    std::memcpy(out + used, piece.data(), n);
    used += n;
    out[used] = 0;
}

// The disassembler's text with a relative jump's offset turned into its
// target, and a 16-bit operand that is a label's address into its name.
void text_with_symbols(const SymbolTable& symbols, const char* text, int32_t target, bool relative,
                       char* out, std::size_t size) {
    std::size_t used = 0;
    out[0] = 0;
    const std::string_view t(text);
    if (relative) {
        // Everything from the last sign on is the offset and is dropped, so the mnemonic and any
        // condition before it are kept and the target takes the offset's place.
        const std::size_t sign = t.find_last_of("+-");
        text_put(out, size, used, t.substr(0, sign));
        if (const Symbol* s = symbol_at(symbols, uint16_t(target))) {
            text_put(out, size, used, s->name);
        } else {
            char hex[8];
            // For a relative jump the target is already a 16-bit value, so this is four digits,
            // the h and the terminator, six bytes in all.
            std::snprintf(hex, sizeof hex, "%04Xh", unsigned(target));
            text_put(out, size, used, hex);
        }
        return;
    }
    // Looks for four hex digits followed by a lowercase h. The bound is written as an addition
    // because t.size() - 5 would wrap for a short text.
    for (std::size_t i = 0; i + 5 <= t.size(); ++i) {
        // A letter or digit just before means these digits are the tail of a longer word, not a
        // whole operand; the check after the h does the same for the other end.
        if (i > 0 && std::isalnum(static_cast<unsigned char>(t[i - 1])))
            continue;
        if (!(is_hex(t[i]) && is_hex(t[i + 1]) && is_hex(t[i + 2]) && is_hex(t[i + 3]) &&
              t[i + 4] == 'h'))
            continue;
        if (i + 5 < t.size() && std::isalnum(static_cast<unsigned char>(t[i + 5])))
            continue;
        unsigned value = 0;
        // Builds the value a digit at a time: 12ABh goes 0x1, 0x12, 0x12A, 0x12AB.
        for (std::size_t k = i; k < i + 4; ++k)
            value = value * 16 +
                    unsigned(std::isdigit(static_cast<unsigned char>(t[k]))
                                 ? t[k] - '0'
                                 : std::toupper(static_cast<unsigned char>(t[k])) - 'A' + 10);
        // The name replaces exactly the five characters of the number. With a symbol SCREEN at
        // 0x4000, "LD HL,4000h" becomes "LD HL,SCREEN".
        if (const Symbol* s = symbol_at(symbols, uint16_t(value))) {
            text_put(out, size, used, t.substr(0, i));
            text_put(out, size, used, s->name);
            text_put(out, size, used, t.substr(i + 5));
            return;
        }
        // Only the first four-digit operand is considered. If it has no symbol, the loop ends and
        // the text is copied unchanged below.
        break;
    }
    text_put(out, size, used, t);
}

// Whether the bytes before `return_to` are a CALL (any condition) or an
// RST that would push it; `call_pc` and `target` receive the instruction.
bool call_before(const System& sys, uint16_t return_to, uint16_t& call_pc, uint16_t& target) {
    // A CALL is three bytes long and an RST one, so the opcode is sought three bytes and one byte
    // before the return address. The casts wrap, so a return address of 0 looks at 0xFFFF and
    // 0xFFFD.
    const uint8_t rst = machine_peek(sys, uint16_t(return_to - 1));
    const uint8_t op = machine_peek(sys, uint16_t(return_to - 3));
    // The CALL is tested first because its last operand byte sits where an RST would be. For CD 00
    // FF, the 0xFF is the high half of the target, not an RST 38h. Data that happens to look like
    // either instruction matches too.
    if (op == 0xCD || (op & 0xC7) == 0xC4) {
        call_pc = uint16_t(return_to - 3);
        target = uint16_t(machine_peek(sys, uint16_t(return_to - 2)) |
                          machine_peek(sys, uint16_t(return_to - 1)) << 8);
        return true;
    }
    if ((rst & 0xC7) == 0xC7) {
        call_pc = uint16_t(return_to - 1);
        target = uint16_t(rst & 0x38);
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- machine side

ExprReader debug_expr_reader(const System& sys) {
    // The reader keeps a pointer to the machine rather than a copy, so it sees the current state
    // at each evaluation and must not outlive it.
    return {&sys, expr_reg, expr_byte};
}

// Points into the core's symbol table, so the core has to outlive the result. It is needed only
// while parsing, as names are resolved to numbers then.
ExprSymbols debug_expr_symbols(const DebuggerCore& core) {
    return {&core.symbols, symbol_table_lookup};
}

// Parses and evaluates in one go, keeping nothing for later calls. A failure of either step
// returns early with its message and column, and ok is set only once both have succeeded.
ExprValue debug_eval(const DebuggerCore& core, const System& sys, std::string_view text) {
    ExprValue out;
    Expr expr;
    ExprError error;
    if (!expr_parse(text, debug_expr_symbols(core), expr, error)) {
        out.error = error.message;
        out.column = error.column;
        return out;
    }
    int32_t column = 0;
    const char* message = nullptr;
    if (!expr_eval(expr, debug_expr_reader(sys), out.value, column, message)) {
        out.error = message ? message : "cannot be evaluated";
        out.column = column;
        return out;
    }
    out.ok = true;
    return out;
}

// Returns the instruction's length and sets target to the branch destination, or -1 when there is
// none. All four entries of bytes are filled whatever the length, so a caller showing the
// instruction must stop at the returned length.
int debug_disasm(const DebuggerCore& core, const System& sys, uint16_t address, uint8_t bytes[4],
                 char* text, std::size_t size, int32_t& target) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = machine_peek(sys, uint16_t(address + i));
    char plain[DISASM_TEXT_SIZE];
    const int length = disassemble(plain, bytes);
    bool relative = false;
    target = branch_target(bytes, address, relative);
    text_with_symbols(core.symbols, plain, target, relative, text, size);
    // A length outside 1 to 4 is reported as 1, so a caller stepping through memory keeps
    // advancing and never indexes past the four bytes.
    return length < 1 || length > 4 ? 1 : length;
}

// The scheduler's clock and the frame count keep running; their present values become the
// baselines that Debugger::counters subtracts. The instruction count belongs to the core, so it
// can be zeroed directly.
void debug_counters_reset(DebuggerCore& core, const System& sys) {
    core.reset_elapsed = sys.sched.elapsed;
    core.stopwatch_mark = sys.sched.elapsed;
    core.instructions = 0;
    core.frames_at_reset = sys.frames;
}

// ---------------------------------------------------------------- registers

DebugRegs Debugger::regs() const {
    const CpuRegs& c = sys_.cpu;
    DebugRegs r;
    r.af = c.af();
    r.bc = c.bc();
    r.de = c.de();
    r.hl = c.hl();
    r.af2 = c.af_alt;
    r.bc2 = c.bc_alt;
    r.de2 = c.de_alt;
    r.hl2 = c.hl_alt;
    r.ix = c.ix;
    r.iy = c.iy;
    r.sp = c.sp;
    r.pc = c.pc;
    r.wz = c.memptr;
    r.i = c.i;
    r.r = c.r;
    // Reverses the encoding used by regs_set: neither mode bit set reads as mode 0.
    r.im = (c.state & IM2) ? 2 : (c.state & IM1) ? 1 : 0;
    r.iff1 = (c.state & IFF1) != 0;
    r.iff2 = (c.state & IFF2) != 0;
    r.halted = (c.state & HALTED) != 0;
    return r;
}

void Debugger::regs_set(const DebugRegs& r) {
    CpuRegs& c = sys_.cpu;
    c.set_af(r.af);
    c.set_bc(r.bc);
    c.set_de(r.de);
    c.set_hl(r.hl);
    c.af_alt = r.af2;
    c.bc_alt = r.bc2;
    c.de_alt = r.de2;
    c.hl_alt = r.hl2;
    c.ix = r.ix;
    c.iy = r.iy;
    c.sp = r.sp;
    c.pc = r.pc;
    c.memptr = r.wz;
    c.i = r.i;
    c.r = r.r;
    // DebugRegs has no field for the pending EI, so that bit is carried over from the CPU. The
    // rest of the state is rebuilt from r, and an interrupt mode other than 1 or 2 becomes mode 0.
    uint8_t state = uint8_t(c.state & EI_PENDING);
    state |= r.im == 2 ? IM2 : r.im == 1 ? IM1 : 0;
    state |= r.iff1 ? IFF1 : 0;
    state |= r.iff2 ? IFF2 : 0;
    state |= r.halted ? HALTED : 0;
    c.state = state;
}

// False for an unknown name, with no register touched.
bool Debugger::reg_set(std::string_view name, uint32_t value) {
    for (const RegSetName& n : REG_SET_NAMES)
        if (debug_same_letters(name, n.name)) {
            // The interrupt mode is the one value checked for range; the other kinds truncate or
            // test for nonzero in reg_field_set.
            if (n.kind == RegKind::im && value > 2)
                return false;
            reg_field_set(sys_.cpu, n, value);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- memory

uint8_t Debugger::peek(uint16_t address) const {
    return machine_peek(sys_, address);
}

// An ordinary bus write, so the write floor applies; poke_raw is the variant that gets below it.
void Debugger::poke(uint16_t address, uint8_t value) {
    bus_write(sys_, address, value);
}

void Debugger::poke_raw(uint16_t address, uint8_t value) {
    write_unlocked(sys_, address, value);
}

// The address wraps from 0xFFFF to 0, so a span starting near the top continues at the bottom of
// memory.
void Debugger::memory_read(uint16_t address, std::span<uint8_t> out) const {
    for (uint8_t& b : out) {
        b = machine_peek(sys_, address);
        address = uint16_t(address + 1);
    }
}

bool Debugger::load_bytes(uint16_t address, std::span<const uint8_t> bytes) {
    // Checked before the first write, so a refused load changes nothing. Exactly 64K is accepted;
    // one byte more would wrap round and overwrite the start of the data.
    if (bytes.size() > 0x10000)
        return false;
    for (uint8_t b : bytes) {
        write_unlocked(sys_, address, b);
        address = uint16_t(address + 1);
    }
    // True means the size was accepted. Bytes aimed where the memory map still refuses writes are
    // not reported.
    return true;
}

// Honours the write floor, unlike load_bytes. The address wraps at 16 bits, and a count above
// 0x10000 just writes the same cells again.
void Debugger::fill(uint16_t address, uint8_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        bus_write(sys_, uint16_t(address + i), value);
}

// ---------------------------------------------------------------- EF9345

DebugVideo Debugger::video() const {
    const Ef9345& v = sys_.video;
    DebugVideo d;
    std::copy(v.r.begin(), v.r.end(), d.r);
    const bool sync = v.sync_flag && !v.sync_mask;
    // The status byte is assembled from the separate fields, with sync counted only while
    // unmasked. A busy chip with sync showing and nothing else set gives 0x80 | 0x04 = 0x84.
    d.status = uint8_t((v.busy > 0 ? 0x80 : 0) | (v.alarm ? 0x40 : 0) | (v.mp_end ? 0x20 : 0) |
                       (v.ap_end ? 0x10 : 0) | (v.r1_msb ? 0x08 : 0) | (sync ? 0x04 : 0));
    d.tgs = v.tgs;
    d.mat = v.mat;
    d.pat = v.pat;
    d.dor = v.dor;
    d.ror = v.ror;
    d.busy = v.busy > 0;
    return d;
}

void Debugger::video_reg_set(int32_t index, uint8_t value) {
    Ef9345& v = sys_.video;
    // R0-R7, then the indirect registers TGS, MAT, PAT, DOR, ROR.
    uint8_t* const fields[] = {&v.tgs, &v.mat, &v.pat, &v.dor, &v.ror};
    // R0-R7 are stored as they are, while a change to an indirect register is followed by
    // ef9345_update. An index outside 0 to 12 is ignored.
    if (index >= 0 && index < 8) {
        v.r[size_t(index)] = value;
    } else if (index >= 8 && index < 13) {
        *fields[index - 8] = value;
        ef9345_update(v);
    }
}

// The mask folds a 16-bit address into the video memory, so high addresses alias low ones instead
// of indexing past the end; vram_poke does the same.
uint8_t Debugger::vram_peek(uint16_t address) const {
    return sys_.video.vram[address & VRAM_MASK];
}

void Debugger::vram_poke(uint16_t address, uint8_t value) {
    sys_.video.vram[address & VRAM_MASK] = value;
}

// ---------------------------------------------------------------- counters

DebugCounters Debugger::counters() const {
    const DebuggerCore& core = *core_;
    const Scheduler& s = sys_.sched;
    DebugCounters c;
    // Both times are differences from the same running clock. With elapsed at 1000, a reset at 400
    // and a mark at 900, cycles is 600 and stopwatch 100.
    c.cycles = s.elapsed - core.reset_elapsed;
    c.stopwatch = s.elapsed - core.stopwatch_mark;
    c.instructions = core.instructions;
    c.frame = uint32_t(sys_.frames - core.frames_at_reset);
    c.line = s.line_number;
    return c;
}

// Moves only the stopwatch's mark; the cycles since the reset are unaffected.
void Debugger::stopwatch_reset() {
    core_->stopwatch_mark = sys_.sched.elapsed;
}

std::string Debugger::history_text() const {
    const Scheduler& s = sys_.sched;
    int index = s.pc_index;
    char line[DISASM_LINE_SIZE];
    std::string text;
    text.reserve(size_t(PC_HISTORY_SIZE) * 40);
    for (int n = 0; n < PC_HISTORY_SIZE; ++n) {
        // The history is a ring with its newest entry at pc_index. Stepping before reading
        // therefore starts at the oldest entry and finishes on the newest.
        index = (index + 1) % PC_HISTORY_SIZE;
        // The history holds addresses only, so the text comes from what memory contains now, which
        // may differ from what ran if the code has since been overwritten.
        disasm_line(sys_, s.pc_history[size_t(index)], line);
        text += line;
        text += '\n';
    }
    return text;
}

size_t Debugger::pc_history(std::span<uint16_t> out) const {
    const Scheduler& s = sys_.sched;
    const size_t count = std::min(out.size(), size_t(PC_HISTORY_SIZE));
    // The newest `count` entries, oldest first; the newest is at pc_index.
    int32_t index = s.pc_index - int32_t(count) + 1;
    // With pc_index at 2 and a count of 5, the start is 2 - 5 + 1 = -2, two places back from the
    // end of the ring. As count never exceeds the ring's size, one addition is enough.
    if (index < 0)
        index += PC_HISTORY_SIZE;
    for (size_t n = 0; n < count; ++n) {
        out[n] = s.pc_history[size_t(index)];
        index = index + 1 < PC_HISTORY_SIZE ? index + 1 : 0;
    }
    return count;
}

std::vector<DebugFrame> Debugger::call_stack() const {
    // Inferred from the stack: each word from SP up that is the address
    // after a CALL or an RST is taken as a return address.
    std::vector<DebugFrame> frames;
    uint16_t sp = sys_.cpu.sp;
    // The scan is bounded, so frames deeper than CALL_STACK_WORDS words are not found. Stepping by
    // two assumes that the entries are whole words aligned with the current SP.
    for (int n = 0; n < CALL_STACK_WORDS && sp < 0xFFFF; ++n, sp = uint16_t(sp + 2)) {
        if (sp < RAM_START)
            break;
        const uint16_t word =
            uint16_t(machine_peek(sys_, sp) | machine_peek(sys_, uint16_t(sp + 1)) << 8);
        DebugFrame f;
        // Saved registers and other data normally fail this test and are skipped, but a pushed
        // value that happens to follow a CALL or an RST is listed as a frame too.
        if (!call_before(sys_, word, f.call_pc, f.target))
            continue;
        f.return_to = word;
        f.sp = sp;
        frames.push_back(f);
        // This is the last whole word of memory; adding 2 would wrap SP to 0.
        if (sp == 0xFFFE)
            break;
    }
    // The scan meets the innermost call first, so reversing puts the outermost caller at the front
    // and the current routine last.
    std::reverse(frames.begin(), frames.end());
    return frames;
}

// ---------------------------------------------------------------- expressions, symbols

ExprValue Debugger::eval(std::string_view expression) const {
    return debug_eval(*core_, sys_, expression);
}

SymbolLoadReport Debugger::symbols_load(std::string_view origin, std::string_view text) {
    std::vector<SymbolProblem> problems;
    SymbolLoadReport report;
    // The qualifier is required: inside this member function the plain name would find the member
    // itself and hide the free function.
    report.loaded = quibel::symbols_load(core_->symbols, origin, text, problems);
    for (const SymbolProblem& p : problems)
        report.problems.push_back({p.line, p.message});
    return report;
}

// Loads into a throwaway table, so the debugger's own symbols are untouched. Text that yields no
// symbol at all counts as a failure, even when no problem was reported.
bool symbols_text_parses(std::string_view text) {
    SymbolTable scratch;
    std::vector<SymbolProblem> problems;
    return quibel::symbols_load(scratch, "", text, problems) > 0 && problems.empty();
}

// Expressions parsed earlier keep working, since their symbols were already turned into numbers.
void Debugger::symbols_clear() {
    core_->symbols = SymbolTable{};
}

bool Debugger::symbol_address(std::string_view name, uint16_t& address) const {
    const Symbol* s = symbol_find(core_->symbols, name);
    // A symbol can hold a value that is not an address. One outside 0 to 0xFFFF is refused rather
    // than truncated, and address is left as it was.
    if (s == nullptr || s->value < 0 || s->value > 0xFFFF)
        return false;
    address = uint16_t(s->value);
    return true;
}

std::string Debugger::symbol_label(uint16_t address) const {
    return symbol_label_text(core_->symbols, address, LABEL_REACH);
}

DisasmLine Debugger::disasm(uint16_t address) const {
    DisasmLine line;
    line.address = address;
    char text[DEBUG_DISASM_TEXT_SIZE];
    line.length =
        uint8_t(debug_disasm(*core_, sys_, address, line.bytes, text, sizeof text, line.target));
    // The label is set only for a symbol at exactly this address; names standing for operands are
    // already part of the text.
    if (const Symbol* s = symbol_at(core_->symbols, address))
        line.label = s->name;
    line.text = text;
    return line;
}

// ---------------------------------------------------------------- persisted values

DebuggerValues Debugger::persisted() const {
    return sys_.debugger_values;
}

// Replaces the whole set held by the machine, so to change one value a caller starts from
// persisted().
void Debugger::persisted_set(const DebuggerValues& values) {
    sys_.debugger_values = values;
}

} // namespace quibel
