// Debugger expressions: values over a made-up machine, errors with their
// columns, and evaluation that never touches the side not taken.
#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "debugger/debug_expr.h"

namespace quibel {
namespace {

// Plain arrays and a read counter play the machine, and the parser and evaluator reach them
// through callbacks that take a context pointer. The fixture parses a text into a shared Expr,
// then runs it against whatever the arrays hold at that moment. A refused text leaves its message
// and column in the shared ExprError. The number parser is checked by itself at the end, without
// the fixture.
struct FakeMachine {
    std::array<uint16_t, 32> regs{};
    std::array<uint8_t, 0x10000> memory{};
    int reads = 0;
};

uint16_t fake_reg(const void* context, ExprReg reg) {
    return static_cast<const FakeMachine*>(context)->regs[std::size_t(reg)];
}

uint8_t fake_byte(const void* context, uint16_t address) {
    // The context arrives as const but the count must change. Casting the const away is defined
    // here because the fixture's machine is not itself a const object.
    auto* m = const_cast<FakeMachine*>(static_cast<const FakeMachine*>(context));
    ++m->reads;
    return m->memory[address];
}

bool fake_symbol(const void*, std::string_view name, int64_t& value) {
    if (name == "screen.base")
        return value = 0x4000, true;
    if (name == "_count2")
        return value = 7, true;
    return false;
}

class ExprTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m.regs[std::size_t(ExprReg::a)] = 0x20;
        m.regs[std::size_t(ExprReg::c)] = 0x03;
        m.regs[std::size_t(ExprReg::h)] = 0x48;
        m.regs[std::size_t(ExprReg::hl)] = 0x4800;
        m.regs[std::size_t(ExprReg::sp)] = 0xF000;
        m.regs[std::size_t(ExprReg::pc)] = 0x1234;
        m.regs[std::size_t(ExprReg::hl2)] = 0xBEEF;
        m.regs[std::size_t(ExprReg::f)] = 0x41; // Z and carry
        m.memory[0x4800] = 0x12;
        m.memory[0x4801] = 0x34;
        // These bytes sit at both ends of the address space: w[0xFFFF] takes its low byte CD here
        // and wraps to 0000 for the high byte AB.
        m.memory[0xFFFF] = 0xCD;
        m.memory[0x0000] = 0xAB;
    }
    bool parse(const char* text) { return expr_parse(text, symbols, expr, error); }
    int64_t eval(const char* text) {
        EXPECT_TRUE(parse(text)) << text << ": " << error.message << " at " << error.column;
        // No case expects -999, so an evaluation that stores nothing cannot pass for a right
        // answer.
        int64_t v = -999;
        int32_t col = 0;
        const char* msg = nullptr;
        EXPECT_TRUE(expr_eval(expr, reader, v, col, msg)) << text;
        return v;
    }
    FakeMachine m;
    ExprReader reader{&m, fake_reg, fake_byte};
    ExprSymbols symbols{nullptr, fake_symbol};
    Expr expr;
    ExprError error;
};

TEST_F(ExprTest, ValuesFollowCPrecedenceOverRegistersMemoryAndSymbols) {
    // Most rows fail if one precedence level moves. "6 & 3 ^ 1 | 8" is ((6 & 3) ^ 1) | 8, so 2,
    // then 3, then 11. Values are signed and wider than a register: PC - SP stays negative, and a
    // shift by 70 gives 0.
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"42", 42},
        {"0x1F + $1F + &H1F + 1Fh + 0FFh", 31 * 4 + 255},
        {"a", 0x20},
        {"A + C * 2", 0x26},
        {"(A + C) * 2", 0x46},
        {"HL == 0x4800 && h == 0x48", 1},
        {"hl' - 0xBEEF", 0},
        {"Z", 1},
        {"CF + HF * 2 + S * 4 + PV * 8 + P/V * 16 + N * 32", 1},
        {"[HL]", 0x12},
        {"[0x4800 + 1]", 0x34},
        {"w[HL]", 0x3412},
        {"w[0xFFFF]", 0xABCD},
        {"[HL] | [HL+1] << 8", 0x3412},
        {"screen.base + _count2", 0x4007},
        {"1 + 2 << 3", 24},
        {"1 < 2 == 1", 1},
        {"6 & 3 ^ 1 | 8", 11},
        {"-5 / 2", -2},
        {"~0", -1},
        {"!0 + !7", 1},
        {"- -3", 3},
        {"2 >= 2 && 1 <= 0 || 3 > 2", 1},
        {"1 != 1 || 0", 0},
        {"0 && 1 / 0", 0},
        {"1 || 1 / 0", 1},
        {"5 && 7", 1},
        {"1 << 70", 0},
        {"-8 >> 1", -4},
        {"PC - SP", 0x1234 - 0xF000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.text), c.value) << c.text;
}

TEST_F(ExprTest, MalformedExpressionsNameTheFaultAndItsColumn) {
    // Columns count from 1. Something missing at the end is reported one past the last character:
    // "(A + 1" has six characters, so its column is 7.
    struct Case {
        const char* text;
        int32_t column;
        const char* message; // part of the message
    } cases[] = {
        {"", 1, "empty"},
        {"A + foo", 5, "unknown name 'foo'"},
        {"(A + 1", 7, "missing ')'"},
        {"[HL", 4, "missing ']'"},
        {"w[HL + 2", 9, "missing ']'"},
        {"A # 2", 3, "unexpected '#'"},
        {"A 2", 3, "after the expression"},
        {"A + 1)", 6, "after the expression"},
        {"A +", 4, "missing"},
        {"12AB", 1, "bad number '12AB'"},
        {"0x", 1, "bad number"},
        {"$G1", 1, "bad number"},
        {"99999999999999999999", 1, "bad number"},
        {"A = 2", 3, "unexpected '='"},
        {"*3", 1, "unexpected '*'"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse(c.text)) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text << ": " << error.message;
        EXPECT_NE(error.message.find(c.message), std::string::npos)
            << c.text << ": " << error.message;
        // A refusal must leave no operations behind, since the same Expr is used for the next
        // text.
        EXPECT_TRUE(expr.ops.empty());
    }
}

TEST_F(ExprTest, NestingPastTheLimitIsRefusedNotOverflowed) {
    std::string deep(200, '(');
    deep += "1";
    deep += std::string(200, ')');
    EXPECT_FALSE(expr_parse(deep, symbols, expr, error));
    EXPECT_NE(error.message.find("nested"), std::string::npos);

    // Here each level also holds a pending "1+" while the group inside it is parsed.
    std::string chain = "1";
    for (int i = 0; i < 100; ++i)
        chain = "1+(" + chain + ")";
    EXPECT_FALSE(expr_parse(chain, symbols, expr, error));

    // Length alone is not nesting: 500 additions in a row must still parse and add up to 500.
    std::string flat = "0";
    for (int i = 0; i < 500; ++i)
        flat += "+1";
    EXPECT_EQ(eval(flat.c_str()), 500);
}

TEST_F(ExprTest, DivisionByZeroIsAnEvaluationErrorAtTheOperator) {
    // C is 3, so the divisor is 0 and column 3 is the slash. With C at 4 the same parsed
    // expression gives 0x20 / 1.
    ASSERT_TRUE(parse("A / (C - 3)"));
    int64_t v = 0;
    int32_t col = 0;
    const char* msg = nullptr;
    EXPECT_FALSE(expr_eval(expr, reader, v, col, msg));
    EXPECT_EQ(col, 3);
    EXPECT_STREQ(msg, "division by zero");
    m.regs[std::size_t(ExprReg::c)] = 4;
    EXPECT_TRUE(expr_eval(expr, reader, v, col, msg));
    EXPECT_EQ(v, 0x20);
}

TEST_F(ExprTest, ParsedOnceEvaluatesAgainstTheCurrentState) {
    ASSERT_TRUE(parse("[0x4800] > 10 && [0x4802] || [0x4801]"));
    int64_t v = 0;
    int32_t col = 0;
    const char* msg = nullptr;
    // 5 > 10 is false, so [0x4802] is not read. The two reads are 0x4800 and 0x4801, and the
    // nonzero 0x34 makes the result 1.
    m.memory[0x4800] = 5;
    m.reads = 0;
    ASSERT_TRUE(expr_eval(expr, reader, v, col, msg));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(m.reads, 2); // the right side of && was skipped
    m.memory[0x4801] = 0;
    ASSERT_TRUE(expr_eval(expr, reader, v, col, msg));
    EXPECT_EQ(v, 0);
}

TEST(DebugNumber, ParsesEachMarkerAndTheBareDefault) {
    uint64_t v = 0;
    // The flag decides how digits without a marker are read: true takes "1000" as hexadecimal,
    // false as decimal.
    EXPECT_TRUE(debug_number_parse("1000", true, v));
    EXPECT_EQ(v, 0x1000u);
    EXPECT_TRUE(debug_number_parse("1000", false, v));
    EXPECT_EQ(v, 1000u);
    EXPECT_TRUE(debug_number_parse("0C000H", false, v));
    EXPECT_EQ(v, 0xC000u);
    EXPECT_FALSE(debug_number_parse("C000h", false, v)); // a name, not a number
    EXPECT_TRUE(debug_number_parse("C000h", true, v));
    EXPECT_EQ(v, 0xC000u);
    // Nothing at all, a marker without digits and a trailing space are each refused; the whole
    // text has to be the number.
    EXPECT_FALSE(debug_number_parse("", true, v));
    EXPECT_FALSE(debug_number_parse("$", true, v));
    EXPECT_FALSE(debug_number_parse("12 ", false, v));
}

} // namespace
} // namespace quibel
