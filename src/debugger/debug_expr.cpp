// Debugger expressions: a recursive-descent parser that emits postfix
// operations, and a stack evaluator over them.
#include "debugger/debug_expr.h"

#include <array>
#include <cctype>
#include <limits>

namespace quibel {
namespace {

struct RegName {
    const char* name;
    ExprReg reg;
};

// Matched without regard to case. C and H name the registers, so carry and half carry are CF and
// HF. The quote is part of a primed pair's name.
constexpr std::array<RegName, 30> REG_NAMES{{
    {"A", ExprReg::a},      {"F", ExprReg::f},         {"B", ExprReg::b},
    {"C", ExprReg::c},      {"D", ExprReg::d},         {"E", ExprReg::e},
    {"H", ExprReg::h},      {"L", ExprReg::l},         {"I", ExprReg::i},
    {"R", ExprReg::r},      {"AF", ExprReg::af},       {"BC", ExprReg::bc},
    {"DE", ExprReg::de},    {"HL", ExprReg::hl},       {"IX", ExprReg::ix},
    {"IY", ExprReg::iy},    {"SP", ExprReg::sp},       {"PC", ExprReg::pc},
    {"AF'", ExprReg::af2},  {"BC'", ExprReg::bc2},     {"DE'", ExprReg::de2},
    {"HL'", ExprReg::hl2},  {"Z", ExprReg::flag_z},    {"CF", ExprReg::flag_c},
    {"S", ExprReg::flag_s}, {"PV", ExprReg::flag_pv},  {"HF", ExprReg::flag_h},
    {"N", ExprReg::flag_n}, {"VALUE", ExprReg::value}, {"ADDR", ExprReg::addr},
}};

bool reg_find(std::string_view name, ExprReg& reg) {
    for (const RegName& r : REG_NAMES)
        if (debug_same_letters(name, r.name)) {
            reg = r.reg;
            return true;
        }
    return false;
}

bool is_name_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool is_name_char(char c) {
    return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c));
}
bool is_alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c));
}

// Fails on an empty string, on a digit not below `base` and on a value over 64 bits, and then
// leaves `value` alone.
bool digits_parse(std::string_view digits, unsigned base, uint64_t& value) {
    if (digits.empty())
        return false;
    uint64_t v = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return false;
        // v * base + d fits exactly when v <= (max - d) / base, so this is tested before the
        // multiplication can wrap.
        if (d >= base || v > (std::numeric_limits<uint64_t>::max() - d) / base)
            return false;
        v = v * base + d;
    }
    value = v;
    return true;
}

// expression() goes down through level() to unary() and primary(), and an operator is emitted
// after its operands: 1+2*3 gives 1 2 3 * +. A false result is passed up at once. `stack` follows
// how many values expr_eval will hold at this point, `stack_max` the highest such count, and
// `depth` the nesting of brackets and unary operators.
struct Parser {
    std::string_view text;
    const ExprSymbols& symbols;
    std::vector<ExprOp>& ops;
    ExprError& error;
    std::size_t pos = 0;
    int depth = 0;
    int stack = 0;
    int stack_max = 0;

    bool fail(std::size_t at, std::string message) {
        // Only the first message is kept; column 0 means none yet, since columns count from 1.
        if (error.column == 0) {
            error.column = int32_t(at + 1);
            error.message = std::move(message);
        }
        return false;
    }

    void skip_space() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
    }
    char peek(std::size_t ahead = 0) const {
        return pos + ahead < text.size() ? text[pos + ahead] : '\0';
    }

    std::string what_is_here() const {
        if (pos >= text.size())
            return "end of expression";
        return std::string("'") + text[pos] + "'";
    }

    // Appends one operation and follows its effect on the evaluator's stack. The index returned
    // lets level() patch a jump later, and stays right when `ops` grows and moves.
    std::size_t emit(ExprOpKind kind, std::size_t at, int64_t value = 0, ExprReg reg = ExprReg::a) {
        switch (kind) {
        case ExprOpKind::number:
        case ExprOpKind::reg:
            ++stack;
            break;
        case ExprOpKind::byte:
        case ExprOpKind::word:
        case ExprOpKind::neg:
        case ExprOpKind::bit_not:
        case ExprOpKind::log_not:
        case ExprOpKind::to_bool:
            break;
        default: // binary operators and the jumps drop one value
            // For a jump this counts the path into the right operand. The path that jumps keeps
            // its value in place of that operand's, so both arrive with the same count.
            --stack;
            break;
        }
        if (stack > stack_max)
            stack_max = stack;
        ExprOp op;
        op.kind = kind;
        op.reg = reg;
        op.column = int32_t(at + 1);
        op.value = value;
        ops.push_back(op);
        return ops.size() - 1;
    }

    // Bounds the parser's own recursion, and gives up early once the evaluator's stack would be
    // full. The caller lowers `depth` again on success.
    bool deeper(std::size_t at) {
        if (++depth > EXPR_MAX_DEPTH || stack_max > EXPR_MAX_DEPTH - 1)
            return fail(at, "expression nested too deeply");
        return true;
    }

    // Takes the whole run of letters and digits, so 12xyz is one bad number and not 12 with
    // something after it. With base 16 the prefix lies before `digits_from`; otherwise
    // debug_number_parse gets the whole text and tells 0x10, 10h and 10 apart.
    bool number(std::size_t start, std::size_t digits_from, unsigned base) {
        std::size_t end = digits_from;
        while (end < text.size() && is_alnum(text[end]))
            ++end;
        uint64_t v = 0;
        bool ok = base == 16 ? digits_parse(text.substr(digits_from, end - digits_from), 16, v)
                             : debug_number_parse(text.substr(start, end - start), false, v);
        if (!ok)
            return fail(start, "bad number '" + std::string(text.substr(start, end - start)) + "'");
        pos = end;
        // A value from 2^63 on turns negative: $FFFFFFFFFFFFFFFF is -1.
        emit(ExprOpKind::number, start, int64_t(v));
        return true;
    }

    // The order of the tests decides: registers and flags come before symbols, so a symbol named
    // HL is not reached. A symbol goes in as a number, and a later change of it does not touch the
    // parsed expression.
    bool name() {
        std::size_t start = pos;
        while (pos < text.size() && is_name_char(text[pos]))
            ++pos;
        std::string_view n = text.substr(start, pos - start);
        ExprReg reg;
        if (peek() == '\'' && reg_find(text.substr(start, pos + 1 - start), reg)) {
            ++pos;
            emit(ExprOpKind::reg, start, 0, reg);
            return true;
        }
        // P/V has to be caught before the slash is taken for a division. The last test keeps
        // P/VALUE a division.
        if (debug_same_letters(n, "P") && peek() == '/' && (peek(1) == 'V' || peek(1) == 'v') &&
            !is_name_char(peek(2))) {
            pos += 2;
            emit(ExprOpKind::reg, start, 0, ExprReg::flag_pv);
            return true;
        }
        if (reg_find(n, reg)) {
            emit(ExprOpKind::reg, start, 0, reg);
            return true;
        }
        int64_t value = 0;
        if (symbols.find != nullptr && symbols.find(symbols.context, n, value)) {
            emit(ExprOpKind::number, start, value);
            return true;
        }
        return fail(start, "unknown name '" + std::string(n) + "'");
    }

    bool closing(char close, std::size_t open_at) {
        skip_space();
        if (peek() != close) {
            std::string msg = std::string("missing '") + close + "' for the '" +
                              (close == ')' ? '(' : '[') + "' at column " +
                              std::to_string(open_at + 1);
            return fail(pos, msg);
        }
        ++pos;
        return true;
    }

    bool primary() {
        skip_space();
        std::size_t start = pos;
        char c = peek();
        if (c == '(' || c == '[') {
            ++pos;
            if (!deeper(start) || !expression() || !closing(c == '(' ? ')' : ']', start))
                return false;
            --depth;
            if (c == '[')
                emit(ExprOpKind::byte, start);
            return true;
        }
        // Tested before names, or the W would be read as one. No blank may stand between it and
        // the bracket, whose place is start + 1.
        if ((c == 'w' || c == 'W') && peek(1) == '[') {
            pos += 2;
            if (!deeper(start) || !expression() || !closing(']', start + 1))
                return false;
            --depth;
            emit(ExprOpKind::word, start);
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)))
            return number(start, start, 10);
        if (c == '$')
            return number(start, start + 1, 16);
        if (c == '&' && (peek(1) == 'H' || peek(1) == 'h'))
            return number(start, start + 2, 16);
        if (is_name_start(c))
            return name();
        if (c == '\0')
            return fail(start, start == 0 ? "empty expression" : "a value is missing at the end");
        return fail(start, "unexpected " + what_is_here());
    }

    // Calls itself for the operand, so -~A works. It binds tighter than the binary operators: -2*3
    // is (-2)*3.
    bool unary() {
        skip_space();
        std::size_t start = pos;
        ExprOpKind kind;
        switch (peek()) {
        case '-':
            kind = ExprOpKind::neg;
            break;
        case '~':
            kind = ExprOpKind::bit_not;
            break;
        case '!':
            kind = ExprOpKind::log_not;
            break;
        default:
            return primary();
        }
        ++pos;
        if (!deeper(start) || !unary())
            return false;
        --depth;
        emit(kind, start);
        return true;
    }

    // Binary levels from the tightest (0) to the loosest (9).
    bool binary_op(int level, ExprOpKind& kind, std::size_t& len) {
        skip_space();
        char a = peek(), b = peek(1);
        len = 1;
        // The ranking is that of C, so A & 1 == 0 means A & (1 == 0). Single & and | look one
        // character further to leave && and || to their own, looser levels.
        switch (level) {
        case 0:
            if (a == '*')
                return kind = ExprOpKind::mul, true;
            if (a == '/')
                return kind = ExprOpKind::div, true;
            return false;
        case 1:
            if (a == '+')
                return kind = ExprOpKind::add, true;
            if (a == '-')
                return kind = ExprOpKind::sub, true;
            return false;
        case 2:
            len = 2;
            if (a == '<' && b == '<')
                return kind = ExprOpKind::shl, true;
            if (a == '>' && b == '>')
                return kind = ExprOpKind::shr, true;
            return false;
        case 3:
            if (a == '<' && b == '=')
                return len = 2, kind = ExprOpKind::le, true;
            if (a == '>' && b == '=')
                return len = 2, kind = ExprOpKind::ge, true;
            if (a == '<' && b != '<')
                return kind = ExprOpKind::lt, true;
            if (a == '>' && b != '>')
                return kind = ExprOpKind::gt, true;
            return false;
        case 4:
            len = 2;
            if (a == '=' && b == '=')
                return kind = ExprOpKind::eq, true;
            if (a == '!' && b == '=')
                return kind = ExprOpKind::ne, true;
            return false;
        case 5:
            return a == '&' && b != '&' ? (kind = ExprOpKind::bit_and, true) : false;
        case 6:
            return a == '^' ? (kind = ExprOpKind::bit_xor, true) : false;
        case 7:
            return a == '|' && b != '|' ? (kind = ExprOpKind::bit_or, true) : false;
        case 8:
            len = 2;
            return a == '&' && b == '&' ? (kind = ExprOpKind::and_jump, true) : false;
        default:
            len = 2;
            return a == '|' && b == '|' ? (kind = ExprOpKind::or_jump, true) : false;
        }
    }

    // Parses an operand of the next tighter level, then as many pairs of operator and operand as
    // follow. With the right operand taken from lv - 1, operators of one level group from the
    // left: 10-4-3 is 3.
    bool level(int lv) {
        if (lv < 0)
            return unary();
        if (!level(lv - 1))
            return false;
        ExprOpKind kind;
        std::size_t len;
        while (binary_op(lv, kind, len)) {
            std::size_t at = pos;
            pos += len;
            if (kind == ExprOpKind::and_jump || kind == ExprOpKind::or_jump) {
                // The jump goes between the operands so that the right one can be skipped, and its
                // target is known only once that one is emitted. 1 || 2 becomes number 1, jump to
                // 4, number 2, to_bool, at indexes 0 to 3.
                std::size_t jump = emit(kind, at);
                if (!level(lv - 1))
                    return false;
                emit(ExprOpKind::to_bool, at);
                ops[jump].value = int64_t(ops.size());
            } else {
                if (!level(lv - 1))
                    return false;
                emit(kind, at);
            }
            // Left operands waiting at several levels fill the stack without `depth` growing,
            // hence a check here too.
            if (stack_max > EXPR_MAX_DEPTH - 1)
                return fail(at, "expression nested too deeply");
        }
        return true;
    }

    bool expression() { return level(9); }
};

// Bit 0, the carry, is the default, so a flag without a case of its own would read as carry.
int64_t flag_of(uint16_t f, ExprReg reg) {
    switch (reg) {
    case ExprReg::flag_s:
        return (f >> 7) & 1;
    case ExprReg::flag_z:
        return (f >> 6) & 1;
    case ExprReg::flag_h:
        return (f >> 4) & 1;
    case ExprReg::flag_pv:
        return (f >> 2) & 1;
    case ExprReg::flag_n:
        return (f >> 1) & 1;
    default:
        return f & 1;
    }
}

} // namespace

// With `bare_hex` plain digits are hexadecimal, so 10 gives 16, and FFh is accepted. Without it 10
// is ten, and the h form needs a leading digit, as in 0FFh.
bool debug_number_parse(std::string_view text, bool bare_hex, uint64_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return digits_parse(text.substr(2), 16, value);
    if (text.size() > 1 && text[0] == '$')
        return digits_parse(text.substr(1), 16, value);
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h'))
        return digits_parse(text.substr(2), 16, value);
    if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
        return (bare_hex || std::isdigit(static_cast<unsigned char>(text[0]))) &&
               digits_parse(text.substr(0, text.size() - 1), 16, value);
    return digits_parse(text, bare_hex ? 16 : 10, value);
}

// `out` has no operations after a failure. A condition without operations also counts as true, so
// the result must be checked before `out` is used.
bool expr_parse(std::string_view text, const ExprSymbols& symbols, Expr& out, ExprError& error) {
    out.ops.clear();
    out.text = std::string(text);
    error = ExprError{};
    Parser p{text, symbols, out.ops, error};
    bool ok = p.expression();
    if (ok) {
        p.skip_space();
        if (p.pos < text.size())
            ok = p.fail(p.pos, "unexpected " + p.what_is_here() + " after the expression");
    }
    // expr_eval pushes without a test onto a stack of EXPR_MAX_DEPTH values and relies on this
    // bound.
    if (ok && p.stack_max > EXPR_MAX_DEPTH)
        ok = p.fail(0, "expression nested too deeply");
    if (!ok)
        out.ops.clear();
    return ok;
}

// Runs the operations on a local stack. Unary ones replace the top; binary ones leave the first
// switch and turn two values into one. Sums, products and negation go through uint64_t, where
// overflow wraps instead of being undefined. On failure `value` is left as it was.
bool expr_eval(const Expr& expr, const ExprReader& reader, int64_t& value, int32_t& error_column,
               const char*& error_message) {
    int64_t st[EXPR_MAX_DEPTH];
    int sp = 0;
    const std::size_t n = expr.ops.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ExprOp& op = expr.ops[i];
        switch (op.kind) {
        case ExprOpKind::number:
            st[sp++] = op.value;
            continue;
        case ExprOpKind::reg:
            // Whatever stands from flag_z on in ExprReg is taken for a bit of F, so other
            // registers have to come before it.
            if (op.reg >= ExprReg::flag_z)
                st[sp++] = flag_of(reader.reg(reader.context, ExprReg::f), op.reg);
            else
                st[sp++] = reader.reg(reader.context, op.reg);
            continue;
        case ExprOpKind::byte:
            // The address is cut to 16 bits: [-1] reads FFFF.
            st[sp - 1] = reader.byte(reader.context, uint16_t(st[sp - 1]));
            continue;
        case ExprOpKind::word: {
            // Low byte first; at FFFF the high byte comes from 0000.
            uint16_t a = uint16_t(st[sp - 1]);
            st[sp - 1] = reader.byte(reader.context, a) |
                         (reader.byte(reader.context, uint16_t(a + 1)) << 8);
            continue;
        }
        case ExprOpKind::neg:
            st[sp - 1] = int64_t(0 - uint64_t(st[sp - 1]));
            continue;
        case ExprOpKind::bit_not:
            st[sp - 1] = ~st[sp - 1];
            continue;
        case ExprOpKind::log_not:
            st[sp - 1] = st[sp - 1] == 0;
            continue;
        case ExprOpKind::to_bool:
            st[sp - 1] = st[sp - 1] != 0;
            continue;
        case ExprOpKind::and_jump:
            // Zero settles && and stays as the result; the - 1 makes up for the loop's ++i. Any
            // other value is dropped, and the right operand decides.
            if (st[sp - 1] == 0)
                i = std::size_t(op.value) - 1;
            else
                --sp;
            continue;
        case ExprOpKind::or_jump:
            if (st[sp - 1] != 0) {
                // The jump skips to_bool, so the value is made 1 here: 5 || 0 gives 1.
                st[sp - 1] = 1;
                i = std::size_t(op.value) - 1;
            } else {
                --sp;
            }
            continue;
        default:
            break;
        }
        int64_t b = st[--sp];
        int64_t a = st[sp - 1];
        int64_t r = 0;
        switch (op.kind) {
        case ExprOpKind::mul:
            r = int64_t(uint64_t(a) * uint64_t(b));
            break;
        case ExprOpKind::div:
            if (b == 0) {
                error_column = op.column;
                error_message = "division by zero";
                return false;
            }
            // The lowest int64_t divided by -1 does not fit in the type; the unsigned negation
            // wraps it to itself.
            r = (b == -1) ? int64_t(0 - uint64_t(a)) : a / b;
            break;
        case ExprOpKind::add:
            r = int64_t(uint64_t(a) + uint64_t(b));
            break;
        case ExprOpKind::sub:
            r = int64_t(uint64_t(a) - uint64_t(b));
            break;
        case ExprOpKind::shl:
            r = (b < 0 || b > 63) ? 0 : int64_t(uint64_t(a) << b);
            break;
        case ExprOpKind::shr:
            // The language leaves shifts by a count outside 0-63 undefined. Here they give what is
            // left when all bits have gone: the sign to the right, 0 to the left.
            r = (b < 0 || b > 63) ? (a < 0 ? -1 : 0) : a >> b;
            break;
        case ExprOpKind::lt:
            r = a < b;
            break;
        case ExprOpKind::le:
            r = a <= b;
            break;
        case ExprOpKind::gt:
            r = a > b;
            break;
        case ExprOpKind::ge:
            r = a >= b;
            break;
        case ExprOpKind::eq:
            r = a == b;
            break;
        case ExprOpKind::ne:
            r = a != b;
            break;
        case ExprOpKind::bit_and:
            r = a & b;
            break;
        case ExprOpKind::bit_xor:
            r = a ^ b;
            break;
        default:
            r = a | b;
            break;
        }
        st[sp - 1] = r;
    }
    // No operations give 0, so a caller that takes an empty condition as true must test for it
    // first.
    value = sp > 0 ? st[sp - 1] : 0;
    error_column = 0;
    error_message = nullptr;
    return true;
}

// The casts are needed because toupper is undefined for a negative char.
bool debug_same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace quibel
