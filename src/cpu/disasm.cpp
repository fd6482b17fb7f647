/*
 * Turns the bytes of one Z80 instruction into text by choosing a template and filling its
 * placeholders. The unprefixed table is written out by hand and the other four are computed at
 * compile time: the DD/FD table from the unprefixed one, the DD CB table from the CB one. The
 * exported tables hold pointers into those computed texts. `disassemble` picks a table from the
 * prefix bytes, then copies the template while reading operand bytes, so a template's placeholders
 * decide both the text and the instruction length.
 */
#include "cpu/disasm.h"

#include <cstring>
#include <string_view>

namespace quibel {

namespace {

// The position is the opcode, so an entry may never be inserted or dropped. The PFX_ entries hold
// the places of the prefix bytes, which `disassemble` tests before it looks here. Opcode E9 is
// spelled "LD PC,HL" rather than with "(HL)" because `index_text` would otherwise give its DD/FD
// form a displacement byte that the instruction does not have.
constexpr std::array<const char*, 256> main_templates = {
    "NOP",        "LD BC,#h",  "LD (BC),A",  "INC BC",     "INC B",      "DEC B",      "LD B,*h",
    "RLCA",       "EX AF,AF'", "ADD HL,BC",  "LD A,(BC)",  "DEC BC",     "INC C",      "DEC C",
    "LD C,*h",    "RRCA",      "DJNZ @h",    "LD DE,#h",   "LD (DE),A",  "INC DE",     "INC D",
    "DEC D",      "LD D,*h",   "RLA",        "JR @h",      "ADD HL,DE",  "LD A,(DE)",  "DEC DE",
    "INC E",      "DEC E",     "LD E,*h",    "RRA",        "JR NZ,@h",   "LD HL,#h",   "LD (#h),HL",
    "INC HL",     "INC H",     "DEC H",      "LD H,*h",    "DAA",        "JR Z,@h",    "ADD HL,HL",
    "LD HL,(#h)", "DEC HL",    "INC L",      "DEC L",      "LD L,*h",    "CPL",        "JR NC,@h",
    "LD SP,#h",   "LD (#h),A", "INC SP",     "INC (HL)",   "DEC (HL)",   "LD (HL),*h", "SCF",
    "JR C,@h",    "ADD HL,SP", "LD A,(#h)",  "DEC SP",     "INC A",      "DEC A",      "LD A,*h",
    "CCF",        "LD B,B",    "LD B,C",     "LD B,D",     "LD B,E",     "LD B,H",     "LD B,L",
    "LD B,(HL)",  "LD B,A",    "LD C,B",     "LD C,C",     "LD C,D",     "LD C,E",     "LD C,H",
    "LD C,L",     "LD C,(HL)", "LD C,A",     "LD D,B",     "LD D,C",     "LD D,D",     "LD D,E",
    "LD D,H",     "LD D,L",    "LD D,(HL)",  "LD D,A",     "LD E,B",     "LD E,C",     "LD E,D",
    "LD E,E",     "LD E,H",    "LD E,L",     "LD E,(HL)",  "LD E,A",     "LD H,B",     "LD H,C",
    "LD H,D",     "LD H,E",    "LD H,H",     "LD H,L",     "LD H,(HL)",  "LD H,A",     "LD L,B",
    "LD L,C",     "LD L,D",    "LD L,E",     "LD L,H",     "LD L,L",     "LD L,(HL)",  "LD L,A",
    "LD (HL),B",  "LD (HL),C", "LD (HL),D",  "LD (HL),E",  "LD (HL),H",  "LD (HL),L",  "HALT",
    "LD (HL),A",  "LD A,B",    "LD A,C",     "LD A,D",     "LD A,E",     "LD A,H",     "LD A,L",
    "LD A,(HL)",  "LD A,A",    "ADD B",      "ADD C",      "ADD D",      "ADD E",      "ADD H",
    "ADD L",      "ADD (HL)",  "ADD A",      "ADC B",      "ADC C",      "ADC D",      "ADC E",
    "ADC H",      "ADC L",     "ADC (HL)",   "ADC A",      "SUB B",      "SUB C",      "SUB D",
    "SUB E",      "SUB H",     "SUB L",      "SUB (HL)",   "SUB A",      "SBC B",      "SBC C",
    "SBC D",      "SBC E",     "SBC H",      "SBC L",      "SBC (HL)",   "SBC A",      "AND B",
    "AND C",      "AND D",     "AND E",      "AND H",      "AND L",      "AND (HL)",   "AND A",
    "XOR B",      "XOR C",     "XOR D",      "XOR E",      "XOR H",      "XOR L",      "XOR (HL)",
    "XOR A",      "OR B",      "OR C",       "OR D",       "OR E",       "OR H",       "OR L",
    "OR (HL)",    "OR A",      "CP B",       "CP C",       "CP D",       "CP E",       "CP H",
    "CP L",       "CP (HL)",   "CP A",       "RET NZ",     "POP BC",     "JP NZ,#h",   "JP #h",
    "CALL NZ,#h", "PUSH BC",   "ADD *h",     "RST 00h",    "RET Z",      "RET",        "JP Z,#h",
    "PFX_CB",     "CALL Z,#h", "CALL #h",    "ADC *h",     "RST 08h",    "RET NC",     "POP DE",
    "JP NC,#h",   "OUTA (*h)", "CALL NC,#h", "PUSH DE",    "SUB *h",     "RST 10h",    "RET C",
    "EXX",        "JP C,#h",   "INA (*h)",   "CALL C,#h",  "PFX_DD",     "SBC *h",     "RST 18h",
    "RET PO",     "POP HL",    "JP PO,#h",   "EX HL,(SP)", "CALL PO,#h", "PUSH HL",    "AND *h",
    "RST 20h",    "RET PE",    "LD PC,HL",   "JP PE,#h",   "EX DE,HL",   "CALL PE,#h", "PFX_ED",
    "XOR *h",     "RST 28h",   "RET P",      "POP AF",     "JP P,#h",    "DI",         "CALL P,#h",
    "PUSH AF",    "OR *h",     "RST 30h",    "RET M",      "LD SP,HL",   "JP M,#h",    "EI",
    "CALL M,#h",  "PFX_FD",    "CP *h",      "RST 38h",
};

// Fixed-size text built at compile time.
struct Text {
    // Zero-filled, and `add` writes no terminator: the zero left after the last character is what
    // ends the string for readers of the bare pointer. A text may thus have at most 23 characters.
    // During constant evaluation a write past the array stops the build.
    char s[24]{};
    int n = 0;
    constexpr void add(std::string_view v) {
        for (char ch : v)
            s[n++] = ch;
    }
    constexpr std::string_view view() const { return {s, std::size_t(n)}; }
};

// In the order of the Z80's three-bit register code, where 6 is the memory operand.
// `make_index_cb` counts on entry 6 being exactly the four characters "(HL)".
constexpr const char* reg_names[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

// The mask lets callers pass a shifted value without clearing its higher bits.
constexpr char hex_digit(int v) {
    return "0123456789ABCDEF"[v & 15];
}

// Builds each text from the opcode's bit fields: bits 7-6 the group, 5-3 the rotation or bit
// number, 2-0 the register. For 5E the group is 1, the middle field 3 and the register 6, which
// gives "BIT 3,(HL)".
constexpr std::array<Text, 256> make_cb() {
    constexpr const char* rot_names[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};
    constexpr const char* bit_names[3] = {"BIT", "RES", "SET"};
    std::array<Text, 256> t{};
    for (int op = 0; op < 256; ++op) {
        const int y = (op >> 3) & 7;
        if (op < 0x40) {
            t[op].add(rot_names[y]);
            t[op].add(" ");
        } else {
            // Group 0, the rotations, was handled above, so the group less one runs from 0 to 2.
            t[op].add(bit_names[(op >> 6) - 1]);
            t[op].add(" ");
            // The zero is needed because the conversion to `string_view` looks for the end of the
            // string.
            const char digit[2] = {char('0' + y), 0};
            t[op].add(digit);
            t[op].add(",");
        }
        t[op].add(reg_names[op & 7]);
    }
    return t;
}

// Every slot first gets a data-byte text, then the named opcodes replace theirs. An opcode absent
// from the list, such as 4C, stays "DB EDh,4Ch" and still counts as two bytes.
constexpr std::array<Text, 256> make_ed() {
    struct Entry {
        int op;
        const char* text;
    };
    constexpr Entry named[] = {
        {0x40, "IN B,(C)"},  {0x41, "OUT (C),B"},  {0x42, "SBC HL,BC"},  {0x43, "LD (#h),BC"},
        {0x44, "NEG"},       {0x45, "RETN"},       {0x46, "IM 0"},       {0x47, "LD I,A"},
        {0x48, "IN C,(C)"},  {0x49, "OUT (C),C"},  {0x4A, "ADC HL,BC"},  {0x4B, "LD BC,(#h)"},
        {0x4D, "RETI"},      {0x4F, "LD R,A"},     {0x50, "IN D,(C)"},   {0x51, "OUT (C),D"},
        {0x52, "SBC HL,DE"}, {0x53, "LD (#h),DE"}, {0x56, "IM 1"},       {0x57, "LD A,I"},
        {0x58, "IN E,(C)"},  {0x59, "OUT (C),E"},  {0x5A, "ADC HL,DE"},  {0x5B, "LD DE,(#h)"},
        {0x5E, "IM 2"},      {0x5F, "LD A,R"},     {0x60, "IN H,(C)"},   {0x61, "OUT (C),H"},
        {0x62, "SBC HL,HL"}, {0x63, "LD (#h),HL"}, {0x67, "RRD"},        {0x68, "IN L,(C)"},
        {0x69, "OUT (C),L"}, {0x6A, "ADC HL,HL"},  {0x6B, "LD HL,(#h)"}, {0x6F, "RLD"},
        {0x70, "IN F,(C)"},  {0x72, "SBC HL,SP"},  {0x73, "LD (#h),SP"}, {0x78, "IN A,(C)"},
        {0x79, "OUT (C),A"}, {0x7A, "ADC HL,SP"},  {0x7B, "LD SP,(#h)"}, {0xA0, "LDI"},
        {0xA1, "CPI"},       {0xA2, "INI"},        {0xA3, "OUTI"},       {0xA8, "LDD"},
        {0xA9, "CPD"},       {0xAA, "IND"},        {0xAB, "OUTD"},       {0xB0, "LDIR"},
        {0xB1, "CPIR"},      {0xB2, "INIR"},       {0xB3, "OTIR"},       {0xB8, "LDDR"},
        {0xB9, "CPDR"},      {0xBA, "INDR"},       {0xBB, "OTDR"},
    };
    std::array<Text, 256> t{};
    for (int op = 0; op < 256; ++op) {
        const char db[] = {'D',           'B', ' ', 'E', 'D', 'h', ',', hex_digit(op >> 4),
                           hex_digit(op), 'h', 0};
        t[op].add(db);
    }
    for (const Entry& e : named) {
        // `add` appends, so the data-byte text has to be cleared first.
        t[e.op] = Text{};
        t[e.op].add(e.text);
    }
    return t;
}

// The main text with HL as I%, H as I%h, L as I%l and (HL) as (I%+^h); an
// instruction with (HL) keeps its H and L operands.
constexpr Text index_text(std::string_view text) {
    Text t;
    const auto space = text.find(' ');
    // A mnemonic without operands, such as "EXX", is the same after DD or FD.
    if (space == std::string_view::npos) {
        t.add(text);
        return t;
    }
    t.add(text.substr(0, space + 1));
    const std::string_view ops = text.substr(space + 1);
    // Found before the loop because it affects operands on either side of the comma: "LD H,(HL)"
    // becomes "LD H,(I%+^h)", while "LD H,B" becomes "LD I%h,B".
    const bool has_mem = ops.find("(HL)") != std::string_view::npos;
    std::size_t pos = 0;
    // The last operand ends at `ops.size()`, which puts `pos` one past it and ends the loop.
    // Operands are compared whole, so "(SP)" or "(#h)" passes through unchanged.
    while (pos <= ops.size()) {
        auto comma = ops.find(',', pos);
        if (comma == std::string_view::npos)
            comma = ops.size();
        const std::string_view op = ops.substr(pos, comma - pos);
        if (op == "(HL)")
            t.add("(I%+^h)");
        else if (op == "HL")
            t.add("I%");
        else if (op == "H" && !has_mem)
            t.add("I%h");
        else if (op == "L" && !has_mem)
            t.add("I%l");
        else
            t.add(op);
        if (comma < ops.size())
            t.add(",");
        pos = comma + 1;
    }
    return t;
}

constexpr std::array<Text, 256> make_index() {
    std::array<Text, 256> t{};
    for (int op = 0; op < 256; ++op)
        t[op] = index_text(main_templates[op]);
    return t;
}

// Starts from the CB texts and rewrites those whose register field is 6, so "BIT 3,(HL)" becomes
// "BIT 3,(I%@h)".
constexpr std::array<Text, 256> make_index_cb() {
    std::array<Text, 256> t = make_cb();
    for (int op = 0; op < 256; ++op) {
        if ((op & 7) != 6)
            continue;
        // `v` looks into `t[op]` itself, so the new text is built aside and assigned once `v` is
        // no longer needed.
        const std::string_view v = t[op].view();
        Text x;
        x.add(v.substr(0, v.size() - 4)); // drop "(HL)"
        x.add("(I%@h)");
        t[op] = x;
    }
    return t;
}

// These arrays must keep static storage: the exported tables point at their characters.
constexpr auto cb_text = make_cb();
constexpr auto ed_text = make_ed();
constexpr auto index_texts = make_index();
constexpr auto index_cb_text = make_index_cb();

// The result borrows from `t`, so a temporary or local array passed here would leave dangling
// pointers.
constexpr std::array<const char*, 256> pointers(const std::array<Text, 256>& t) {
    std::array<const char*, 256> p{};
    for (int k = 0; k < 256; ++k)
        p[k] = t[k].s;
    return p;
}

// Writes the highest digit first and moves the caller's pointer past the digits, with no
// terminator.
void put_hex(char*& out, unsigned v, int digits) {
    for (int k = digits - 1; k >= 0; --k)
        *out++ = hex_digit(int(v >> (4 * k)));
}

} // namespace

// The header's `extern` declarations give these constants external linkage, without which a
// namespace-scope `const` would be private to this translation unit.
const std::array<const char*, 256> mnemonics_main = main_templates;
const std::array<const char*, 256> mnemonics_cb = pointers(cb_text);
const std::array<const char*, 256> mnemonics_ed = pointers(ed_text);
const std::array<const char*, 256> mnemonics_index = pointers(index_texts);
const std::array<const char*, 256> mnemonics_index_cb = pointers(index_cb_text);

// `pos` is the next unread byte and ends up as the length. For DD 36 05 20 the template is "LD
// (I%+^h),*h": the displacement is taken at 2 and the operand at 3, giving "LD (IX+05h),20h" and
// 4.
int disassemble(char* out, const uint8_t* code) {
    const char* tmpl;
    int pos;
    char letter = 0;
    bool index_bit = false;
    const uint8_t b0 = code[0];
    if (b0 == 0xCB) {
        tmpl = mnemonics_cb[code[1]];
        pos = 2;
    } else if (b0 == 0xED) {
        tmpl = mnemonics_ed[code[1]];
        pos = 2;
    } else if (b0 == 0xDD || b0 == 0xFD) {
        letter = b0 == 0xDD ? 'X' : 'Y';
        // Here the displacement comes before the final opcode. `pos` is set past all four bytes at
        // once, and `index_bit` sends the '@' operand back to byte 2.
        if (code[1] == 0xCB) {
            tmpl = mnemonics_index_cb[code[3]];
            pos = 4;
            index_bit = true;
        } else {
            tmpl = mnemonics_index[code[1]];
            pos = 2;
        }
    } else {
        tmpl = mnemonics_main[b0];
        pos = 1;
    }

    // '^' first (it comes before the operand), then the one other operand.
    const bool has_disp = std::strchr(tmpl, '^') != nullptr;
    const uint8_t disp = has_disp ? code[pos++] : 0;
    // A template has at most one of these three kinds, so one character is enough to describe the
    // operand.
    const char operand = std::strchr(tmpl, '*')   ? '*'
                         : std::strchr(tmpl, '@') ? '@'
                         : std::strchr(tmpl, '#') ? '#'
                                                  : 0;
    char* p = out;
    bool filled = false;
    for (const char* s = tmpl; *s; ++s) {
        const char ch = *s;
        if (ch == '%') {
            *p++ = letter;
        } else if (ch == '^') {
            put_hex(p, disp, 2);
        } else if (ch == operand && !filled) {
            filled = true;
            if (ch == '*') {
                put_hex(p, code[pos++], 2);
            } else if (ch == '#') {
                // The low byte comes first in memory: 21 34 12 gives "LD HL,1234h".
                put_hex(p, unsigned(code[pos] | code[pos + 1] << 8), 4);
                pos += 2;
            } else {
                // Shown as sign and magnitude: FE gives 256 - 254, so 18 FE reads "JR -02h". A
                // jump shows its offset, not its target, since the instruction's address is not
                // known here.
                const uint8_t v = index_bit ? code[2] : code[pos++];
                *p++ = v < 0x80 ? '+' : '-';
                put_hex(p, v < 0x80 ? v : 256u - v, 2);
            }
        } else {
            *p++ = ch;
        }
    }
    *p = 0;
    return pos;
}

} // namespace quibel
