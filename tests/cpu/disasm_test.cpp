// Disassembler: texts, spellings and lengths.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/disasm.h"

namespace quibel {
namespace {

// Checks disassemble() from two sides. A table pins the exact text and length for chosen byte
// sequences, and a sweep then runs all 256 opcodes bare and behind four prefixes, testing only
// that the result is well formed. Both hand over a four-byte window, the longest length accepted
// here.
struct DisasmCase {
    std::vector<uint8_t> code;
    const char* text;
    int length;
};

TEST(Disasm, TextsAndLengths) {
    // Two displacement spellings are pinned: FE is "+FEh" in LD A,(IY+FEh) but "-02h" in BIT
    // 7,(IY-02h). A prefix that changes nothing still counts in the length, so DD 01 34 12 is LD
    // BC,1234h with length 4.
    const DisasmCase cases[] = {
        {{0x00}, "NOP", 1},
        {{0x01, 0x34, 0x12}, "LD BC,1234h", 3},
        {{0x3E, 0x7F}, "LD A,7Fh", 2},
        {{0x18, 0xFE}, "JR -02h", 2},
        {{0x20, 0x05}, "JR NZ,+05h", 2},
        {{0x10, 0x80}, "DJNZ -80h", 2},
        {{0x18, 0x7F}, "JR +7Fh", 2},
        {{0x80}, "ADD B", 1},
        {{0xC6, 0x10}, "ADD 10h", 2},
        {{0xD3, 0xA0}, "OUTA (A0h)", 2},
        {{0xDB, 0x81}, "INA (81h)", 2},
        {{0xE9}, "LD PC,HL", 1},
        {{0xE3}, "EX HL,(SP)", 1},
        {{0x08}, "EX AF,AF'", 1},
        {{0xFF}, "RST 38h", 1},
        {{0x22, 0x00, 0x50}, "LD (5000h),HL", 3},
        {{0xCA, 0xCD, 0xAB}, "JP Z,ABCDh", 3},
        {{0x36, 0x09}, "LD (HL),09h", 2},
        {{0xCB, 0x36}, "SLL (HL)", 2},
        {{0xCB, 0x7F}, "BIT 7,A", 2},
        {{0xCB, 0xC6}, "SET 0,(HL)", 2},
        {{0xED, 0xB0}, "LDIR", 2},
        {{0xED, 0x43, 0x00, 0xF0}, "LD (F000h),BC", 4},
        {{0xED, 0x6B, 0x34, 0x12}, "LD HL,(1234h)", 4},
        {{0xED, 0x4C}, "DB EDh,4Ch", 2},
        {{0xED, 0xFF}, "DB EDh,FFh", 2},
        {{0xED, 0x70}, "IN F,(C)", 2},
        {{0xDD, 0x21, 0x00, 0x80}, "LD IX,8000h", 4},
        {{0xFD, 0x7E, 0xFE}, "LD A,(IY+FEh)", 3},
        {{0xDD, 0x36, 0x05, 0x12}, "LD (IX+05h),12h", 4},
        {{0xDD, 0x29}, "ADD IX,IX", 2},
        {{0xFD, 0x65}, "LD IYh,IYl", 2},
        {{0xDD, 0x66, 0x01}, "LD H,(IX+01h)", 3},
        {{0xDD, 0x75, 0x01}, "LD (IX+01h),L", 3},
        {{0xDD, 0x8F}, "ADC A", 2},
        {{0xDD, 0xEB}, "EX DE,IX", 2},
        {{0xDD, 0xE9}, "LD PC,IX", 2},
        {{0xDD, 0x76}, "HALT", 2},
        {{0xDD, 0x01, 0x34, 0x12}, "LD BC,1234h", 4},
        {{0xDD, 0xCB, 0x05, 0x06}, "RLC (IX+05h)", 4},
        {{0xFD, 0xCB, 0xFE, 0x7E}, "BIT 7,(IY-02h)", 4},
        {{0xDD, 0xCB, 0x80, 0x46}, "BIT 0,(IX-80h)", 4},
        {{0xDD, 0xCB, 0x05, 0x00}, "RLC B", 4},
        {{0xDD, 0xDD}, "PFX_DD", 2},
        {{0xFD, 0xED}, "PFX_ED", 2},
    };
    for (const auto& c : cases) {
        // Zero fill keeps the bytes behind a short case defined. A row may hold at most four
        // bytes, or the copy would overrun.
        uint8_t code[4] = {};
        for (size_t k = 0; k < c.code.size(); ++k)
            code[k] = c.code[k];
        char text[DISASM_TEXT_SIZE];
        const int length = disassemble(text, code);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(length, c.length) << c.text;
    }
}

// Every byte sequence gets a text that fits, and a length of 1 to 4.
TEST(Disasm, EveryOpcodeFitsTheBuffer) {
    // -1 stands for no prefix.
    for (int prefix : {-1, 0xCB, 0xED, 0xDD, 0xFD}) {
        for (int op = 0; op < 256; ++op) {
            uint8_t code[4] = {uint8_t(op), 0x80, 0xFF, 0xFF};
            if (prefix >= 0) {
                code[0] = uint8_t(prefix);
                code[1] = uint8_t(op);
            }
            // The eight spare bytes give a slightly too long text room to land, so the length
            // check below can report it.
            char text[DISASM_TEXT_SIZE + 8];
            std::memset(text, '#', sizeof text);
            const int length = disassemble(text, code);
            EXPECT_GE(length, 1);
            EXPECT_LE(length, 4);
            const auto n = std::strlen(text);
            // Strictly less, because the terminator needs a place in the buffer too.
            EXPECT_LT(n, size_t(DISASM_TEXT_SIZE));
            // None of these characters belongs in a finished text; '#' is also the fill, so a gap
            // left unwritten shows up.
            EXPECT_EQ(std::string(text).find_first_of("%^*#@"), std::string::npos) << text;
        }
    }
}

} // namespace
} // namespace quibel
