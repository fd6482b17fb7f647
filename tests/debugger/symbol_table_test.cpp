// Symbol files: each format from a small fixture, bad lines and collisions
// with their line numbers, merging, and labels for the disassembly.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/debug_expr.h"
#include "debugger/symbol_table.h"

namespace quibel {
namespace {

// Absent names give -1, which no symbol in these tests has as its value, so a missing name can't
// pass for address 0.
int64_t value_of(const SymbolTable& t, const char* name) {
    const Symbol* s = symbol_find(t, name);
    return s == nullptr ? -1 : s->value;
}

// A number without a mark is decimal after equ (40) but hexadecimal in a plain list (1D5C). The
// byte order mark is a string literal of its own because a hex escape takes in every hex digit
// that follows, and C000h would run into it.
TEST(SymbolFile, EachFormatLoads) {
    struct Case {
        const char* format;
        const char* text;
        const char* name;
        int64_t value;
    } cases[] = {
        {"z88dk map",
         "_main                           = $4A10 ; addr, public, , main_c, code_compiler, "
         "main.c:3\n",
         "_main", 0x4A10},
        {"older z80asm map", "_main                           = $8022, G: main\n", "_main", 0x8022},
        {"sjasmplus", "game.loop: EQU 0x00005000\n", "game.loop", 0x5000},
        {"pasmo", "START EQU 0C000H\r\n", "START", 0xC000},
        {"assignment", "screen = $4000", "screen", 0x4000},
        {"decimal", "WIDTH equ 40 ; columns", "WIDTH", 40},
        {"plain list", "1D5C  key_scan\n", "key_scan", 0x1D5C},
        {"plain list, marked", "0x0038 irq\n", "irq", 0x38},
        {"plain list, suffixed, after a byte order mark",
         "\xEF\xBB\xBF"
         "C000h top\n",
         "top", 0xC000},
    };
    for (const Case& c : cases) {
        // A new table for each case keeps the count at 1 and lets no earlier definition answer the
        // lookup.
        SymbolTable t;
        std::vector<SymbolProblem> problems;
        EXPECT_EQ(symbols_load(t, "f", c.text, problems), 1) << c.format;
        EXPECT_TRUE(problems.empty())
            << c.format << ": " << (problems.empty() ? "" : problems[0].message);
        EXPECT_EQ(value_of(t, c.name), c.value) << c.format;
    }
}

TEST(SymbolFile, BadLinesAndCollisionsAreReportedWithTheirLine) {
    const char* text = "; header comment\n"
                       "\n"
                       "good = $0100\n"
                       "this is not a symbol\n"
                       "1bad = $10\n"
                       "x EQU $ZZ\n"
                       "good = $0200\n"
                       "good EQU 0100h\n"
                       "# shell-style comment\n"
                       "label:\n";
    SymbolTable t;
    std::vector<SymbolProblem> problems;
    EXPECT_EQ(symbols_load(t, "game.sym", text, problems), 1);
    EXPECT_EQ(value_of(t, "good"), 0x100);
    // Fatal on a mismatch, because the lines below index into the vector.
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_EQ(problems[0].line, 4);
    EXPECT_EQ(problems[1].line, 5);
    EXPECT_NE(problems[1].message.find("bad name"), std::string::npos);
    EXPECT_EQ(problems[2].line, 6);
    EXPECT_NE(problems[2].message.find("bad value"), std::string::npos);
    EXPECT_EQ(problems[3].line, 7); // same value again on line 8 is no problem
    EXPECT_EQ(problems[3].message,
              "'good' defined again as $0200, first as $0100 in game.sym line 3");
    // A label without a value is reported too, as a listing line with no address to take.
    EXPECT_EQ(problems[4].line, 10);
}

TEST(SymbolFile, MergingFilesKeepsTheFirstDefinitionAndReportsTheOther) {
    SymbolTable t;
    std::vector<SymbolProblem> problems;
    // The plain list is read as hexadecimal, so irq is 0x38 here and agrees with the $0038 of the
    // second file.
    symbols_load(t, "rom.sym", "0038 irq\n1000 print\n", problems);
    // Of the three lines only main is new: print keeps its first value and is reported, and irq
    // has the same value in both files, so it is neither counted nor reported.
    EXPECT_EQ(
        symbols_load(t, "game.map", "main = $5000\nprint = $6000 ; addr\nirq = $0038\n", problems),
        1);
    EXPECT_EQ(t.files.size(), 2u);
    EXPECT_EQ(value_of(t, "print"), 0x1000);
    EXPECT_EQ(value_of(t, "main"), 0x5000);
    ASSERT_EQ(problems.size(), 1u);
    // Files are numbered from 0 in the order they were loaded, so 1 is game.map; the message
    // points back to the first definition in rom.sym.
    EXPECT_EQ(problems[0].file, 1);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_NE(problems[0].message.find("rom.sym line 2"), std::string::npos);
}

TEST(SymbolFile, ModuleLocalNamesMayRepeatAndAllLabelTheirAddress) {
    SymbolTable t;
    std::vector<SymbolProblem> problems;
    // All four definitions count, though there are only two names: "local" in one map style and
    // "L:" in the other mark them as belonging to a module.
    EXPECT_EQ(symbols_load(t, "game.map",
                           "i_2 = $5010 ; addr, local, , game_c, code_compiler, game.c:4\n"
                           "i_2 = $6020 ; addr, local, , sound_c, code_compiler, sound.c:9\n"
                           "i_3 = $7000, L: music\n"
                           "i_3 = $7100, L: other\n",
                           problems),
              4);
    EXPECT_TRUE(problems.empty());
    // Among local symbols of one name the lookup gives the first, 0x5010, while labels go by
    // address: 0x6021 is one past the second i_2.
    EXPECT_EQ(value_of(t, "i_2"), 0x5010);
    EXPECT_EQ(symbol_label_text(t, 0x6021, 16), "i_2+1");
    EXPECT_EQ(symbol_label_text(t, 0x7100, 16), "i_3");
    // A global definition doesn't collide with the local ones, whatever their values.
    symbols_load(t, "extra.map", "i_2 = $5555 ; addr, public\n", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(value_of(t, "i_2"), 0x5555); // a global name is the one found by name
}

TEST(SymbolFile, LabelsPickTheBestNameAndAnOffsetWithinReach) {
    SymbolTable t;
    std::vector<SymbolProblem> problems;
    symbols_load(t, "a.map",
                 "__crt_start = $4000 ; addr, public\n"
                 "start = $4000 ; addr, public\n"
                 "alias = $4000 ; addr, public\n"
                 "BUFSIZE = $4010 ; const, public\n"
                 "big = $12345\n"
                 "loop = $4020\n",
                 problems);
    ASSERT_TRUE(problems.empty());
    ASSERT_NE(symbol_at(t, 0x4000), nullptr);
    // start wins over __crt_start, which comes earlier in the file, and over alias, which comes
    // before it in the alphabet.
    EXPECT_EQ(symbol_at(t, 0x4000)->name, "start");
    EXPECT_EQ(symbol_at(t, 0x4010), nullptr); // a constant names no address
    EXPECT_EQ(symbol_label_text(t, 0x4000, 16), "start");
    // The constant at 0x4010 is passed over, so the label counts from start. The reach is
    // inclusive: 16 bytes away still gets a label, and 17 at 0x4011 gets none.
    EXPECT_EQ(symbol_label_text(t, 0x4010, 16), "start+16");
    EXPECT_EQ(symbol_label_text(t, 0x4011, 16), "");
    EXPECT_EQ(symbol_label_text(t, 0x4025, 16), "loop+5");
    EXPECT_EQ(symbol_label_text(t, 0x3FFF, 16), "");
    EXPECT_EQ(symbol_label_text(t, 0x2345, 0xFFFF), ""); // 0x12345 is beyond the address space
    // A constant is left out of the labels only; by name it is still found.
    EXPECT_EQ(value_of(t, "BUFSIZE"), 0x10 + 0x4000);
}

TEST(SymbolFile, ExpressionsResolveNamesFromTheTable) {
    SymbolTable t;
    std::vector<SymbolProblem> problems;
    symbols_load(t, "s", "buffer = $4800\n", problems);
    Expr e;
    ExprError err;
    // The parser gets the table as a pointer with a lookup function, so t has to outlive syms.
    ExprSymbols syms{&t, symbol_table_lookup};
    ASSERT_TRUE(expr_parse("buffer + 2", syms, e, err));
    EXPECT_FALSE(expr_parse("buffr", syms, e, err));
    // Columns count from 1, and the unknown name begins at the first character.
    EXPECT_EQ(err.column, 1);
}

} // namespace
} // namespace quibel
