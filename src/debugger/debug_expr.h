// Debugger expressions: breakpoint conditions, watch list entries, address
// fields. An expression is parsed once into postfix operations and then
// evaluated as often as needed without allocating.
//
// Syntax (C precedence, results in int64):
//   numbers   decimal, 0x1F, $1F, &H1F, 1Fh (a suffixed hex starts with a digit)
//   registers A F B C D E H L I R AF BC DE HL IX IY SP PC and the alternates
//             AF' BC' DE' HL' (case-insensitive; a register wins over a symbol);
//             in a watchpoint's condition VALUE and ADDR, the access
//   flags     Z S PV (also P/V) N as 0/1; carry and half carry are CF and HF,
//             since C and H name the registers
//   memory    [expr] is a byte, w[expr] a little-endian word (addresses wrap
//             at 16 bits)
//   symbols   letters, digits, '_' and '.', not starting with a digit,
//             resolved when parsed
//   operators unary - ~ !, * /, + -, << >>, < <= > >=, == !=, &, ^, |, &&, ||
//             (&& and || do not evaluate their right side when the left decides)
#pragma once

#include "core/internal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quibel {

enum class ExprReg : uint8_t {
    a,
    f,
    b,
    c,
    d,
    e,
    h,
    l,
    i,
    r,
    af,
    bc,
    de,
    hl,
    ix,
    iy,
    sp,
    pc,
    af2,
    bc2,
    de2,
    hl2,
    // A watchpoint's access: the byte read or written, and its address (0
    // elsewhere).
    value,
    addr,
    flag_z,
    flag_c,
    flag_s,
    flag_pv,
    flag_h,
    flag_n,
};

// What an expression reads while it is evaluated. `reg` answers the 8- and
// 16-bit registers (the flags are taken from F by the evaluator); `byte`
// reads memory as the CPU sees it, without side effects.
struct ExprReader {
    const void* context = nullptr;
    uint16_t (*reg)(const void* context, ExprReg reg) = nullptr;
    uint8_t (*byte)(const void* context, uint16_t address) = nullptr;
};

// Symbol lookup used while parsing: true and the value when `name` is known.
struct ExprSymbols {
    const void* context = nullptr;
    bool (*find)(const void* context, std::string_view name, int64_t& value) = nullptr;
};

enum class ExprOpKind : uint8_t {
    number,
    reg,
    byte,
    word,
    neg,
    bit_not,
    log_not,
    mul,
    div,
    add,
    sub,
    shl,
    shr,
    lt,
    le,
    gt,
    ge,
    eq,
    ne,
    bit_and,
    bit_xor,
    bit_or,
    and_jump, // top == 0: leave 0, jump to target; else drop it
    or_jump,  // top != 0: leave 1, jump to target; else drop it
    to_bool,  // top becomes 0 or 1
};

struct ExprOp {
    ExprOpKind kind = ExprOpKind::number;
    ExprReg reg = ExprReg::a;
    int32_t column = 0; // 1-based column of the operator or operand
    int64_t value = 0;  // number, or jump target (index into ops)
};

inline constexpr int EXPR_MAX_DEPTH = 64; // nesting and evaluation stack

struct Expr {
    std::vector<ExprOp> ops;
    std::string text;
};

struct ExprError {
    int32_t column = 0; // 1-based; 0 when there is no error
    std::string message;
};

// Parses `text` into `out`. False with `error` filled for a malformed
// expression (unknown name, missing bracket, unexpected character, bad
// number, trailing input, nesting past EXPR_MAX_DEPTH).
bool expr_parse(std::string_view text, const ExprSymbols& symbols, Expr& out, ExprError& error);

// Evaluates a parsed expression. False on division by zero, with the column
// of the operator in `error_column` and a static message in `error_message`.
bool expr_eval(const Expr& expr, const ExprReader& reader, int64_t& value, int32_t& error_column,
               const char*& error_message);

// Reads a number in the syntax above. With `bare_hex`, digits without a
// marker are hex (address lists) and a suffixed hex may start with a
// letter; otherwise decimal. False unless all of
// `text` is one number that fits in 64 bits.
bool debug_number_parse(std::string_view text, bool bare_hex, uint64_t& value);

// Whether `a` and `b` are the same letters, whatever their case (register
// names, assembler keywords).
bool debug_same_letters(std::string_view a, std::string_view b);

} // namespace quibel
