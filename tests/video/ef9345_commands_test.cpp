// The EF9345's commands one by one, as its data sheet's command table lists
// them: video memory before, the command with its registers, then memory,
// registers, status and busy time after. The chip runs on its own record
// and a made-up character generator, without a machine around it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video/ef9345.h"
#include "video/render.h"
#include "video/screen.h"

namespace quibel {
namespace {

// Offset of column x of row y in block z (planes are successive blocks).
constexpr int at(int y, int x, int z = 0) {
    // A block is 0x800 bytes, 32 rows of 64, of which the tests use columns 0-39 as the visible
    // row. at(8, 5, 1) is 0x800 + 512 + 5 = 0xA05.
    return z * 0x800 + y * 64 + x;
}

// `count` bytes of one value from `offset` on.
struct Bytes {
    int offset;
    int count;
    uint8_t value;
};
// A run of length one, the usual entry in the tables below.
Bytes byte(int offset, uint8_t value) {
    return {offset, 1, value};
}

// Registers R1-R7.
using Registers = std::array<uint8_t, 7>;

// Status bits as the status register shows them.
constexpr uint8_t BUSY = 0x80, ALARM = 0x40, LXM = 0x20, LXA = 0x10, R17 = 0x08, SYNC = 0x04;

// One row of a command table, filled by position. The last two fields have defaults, so a case
// names them only when an earlier command's flags or the sync mask matter. An empty register list
// means seven zeros.
struct Case {
    const char* what;
    std::vector<Bytes> before; // video memory; the rest is 0
    Registers regs;
    uint8_t code;
    // A byte changed by the command but not listed here fails the case, so the list also says what
    // must stay untouched.
    std::vector<Bytes> after; // the bytes that change
    Registers regs_after;
    uint8_t status; // read after the command
    int busy;
    uint8_t flags_before = 0; // status bits 6-3 left by an earlier command
    bool masked_before = false;
};

// Each test gets a new chip and a fresh character generator; the cases of one test share the chip,
// which is reset before each of them.
class Ef9345Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        chip = std::make_unique<Ef9345>();
        // The product alone repeats every 256 bytes; the shifted term sets the 512-byte stretches
        // apart, so that reading from a wrong address shows. Byte 0 is 0, byte 512 is 2560 + 5 =
        // 2565, or 5 once cut to eight bits by the shift of 1 it also carries.
        for (int i = 0; i < CHARSET_SIZE; ++i)
            charset[size_t(i)] = uint8_t(i * 5 + (i >> 9));
    }

    // Drives each case through the register interface and compares memory, registers, status and
    // busy time with the table. The chip is left as the last case made it, and some tests go on
    // from there.
    void run_cases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ef9345_reset(*chip, charset);
            // From 0, the busy value compared at the end is the one this command set; a case that
            // starts nothing must leave it 0.
            chip->busy = 0;
            chip->sync_flag = 1; // outside the vertical sync
            // The flags are set straight in the chip, as if an earlier command had left them, so a
            // case can tell a command that resets them from one that keeps them.
            chip->alarm = (c.flags_before & ALARM) != 0;
            chip->mp_end = (c.flags_before & LXM) != 0;
            chip->ap_end = (c.flags_before & LXA) != 0;
            chip->r1_msb = (c.flags_before & R17) != 0;
            chip->sync_mask = c.masked_before;
            // A copy of video memory that becomes the expected picture: the starting bytes go into
            // both, the expected changes into the copy alone. Runs are applied in order, so a
            // later one wins where two overlap.
            auto memory = chip->vram;
            for (const Bytes& r : c.before)
                for (int i = 0; i < r.count; ++i)
                    chip->vram[size_t(r.offset + i)] = memory[size_t(r.offset + i)] = r.value;
            for (const Bytes& r : c.after)
                for (int i = 0; i < r.count; ++i)
                    memory[size_t(r.offset + i)] = r.value;
            // The arguments go in first, through addresses without the execute bit, because the
            // write to 0x28 below starts the command at once.
            for (int n = 1; n <= 7; ++n)
                ef9345_write(*chip, charset, uint8_t(0x20 + n), c.regs[size_t(n - 1)]);
            ef9345_write(*chip, charset, 0x28, c.code); // R0 with "execute"

            for (size_t i = 0; i < memory.size(); ++i)
                if (chip->vram[i] != memory[i]) {
                    // Reports the first wrong byte and stops, since a misplaced run could
                    // otherwise give hundreds of failures.
                    ADD_FAILURE() << "video memory at 0x" << std::hex << i << ": 0x"
                                  << int(chip->vram[i]) << ", expected 0x" << int(memory[i]);
                    break;
                }
            for (int n = 1; n <= 7; ++n)
                EXPECT_EQ(int(chip->r[size_t(n)]), int(c.regs_after[size_t(n - 1)])) << "R" << n;
            EXPECT_EQ(int(ef9345_read(*chip, charset, 0x20)), int(c.status));
            EXPECT_EQ(chip->busy, c.busy);
        }
    }

    std::unique_ptr<Ef9345> chip;
    std::array<uint8_t, CHARSET_SIZE> charset{};
};

// R1, R2 and R3 go to the same place in three successive blocks, at the row in R6 and the column
// in R7. Bit 3 of the code turns the write into a read and bit 0 asks for the increment. The alarm
// comes from stepping past column 39, not from using it, as the last two cases show.
TEST_F(Ef9345Commands, KrfFixedLongCodes) {
    run_cases({
        {"write with increment",
         {},
         {'A', 0x01, 0x70, 0, 0, 8, 5},
         0x01,
         {byte(at(8, 5), 'A'), byte(at(8, 5, 1), 0x01), byte(at(8, 5, 2), 0x70)},
         {'A', 0x01, 0x70, 0, 0, 8, 6},
         BUSY | SYNC,
         16},
        {"read at column 39: back to column 0 of the same row, alarm",
         {byte(at(9, 39), 'x'), byte(at(9, 39, 1), 0x22), byte(at(9, 39, 2), 0x33)},
         {0, 0, 0, 0, 0, 9, 39},
         0x09,
         {},
         {'x', 0x22, 0x33, 0, 0, 9, 0},
         BUSY | ALARM | LXM | SYNC,
         30},
        {"read at column 39 without increment: no alarm",
         {byte(at(9, 39), 'x')},
         {0, 0, 0, 0, 0, 9, 39},
         0x08,
         {},
         {'x', 0, 0, 0, 0, 9, 39},
         BUSY | LXM | SYNC,
         30},
    });
}

// Two bytes per position: R1 in the first block, R2 in the next. The read case puts 0x99 in the
// third block and 0x55 in R3 to show that neither is touched.
TEST_F(Ef9345Commands, KrgFixedShortCodes) {
    run_cases({
        {"write: two planes, R3 unused",
         {},
         {0x07, 'B', 0x55, 0, 0, 10, 0},
         0x03,
         {byte(at(10, 0), 0x07), byte(at(10, 0, 1), 'B')},
         {0x07, 'B', 0x55, 0, 0, 10, 1},
         BUSY | SYNC,
         22},
        {"read without increment",
         {byte(at(10, 4), 0x81), byte(at(10, 4, 1), 'C'), byte(at(10, 4, 2), 0x99)},
         {0, 0, 0x55, 0, 0, 10, 4},
         0x0A,
         {},
         {0x81, 'C', 0x55, 0, 0, 10, 4},
         BUSY | SYNC,
         30},
    });
}

// Two characters share a column, and bit 7 of R7 picks the second one, held in the next block.
// With increment the pointer goes 5, 0x85, 6, so the column moves on after every second character.
// From 0x80 | 39 it returns to 0 and raises the alarm.
TEST_F(Ef9345Commands, KrcEightyColumnShortCodes) {
    run_cases({
        {"write the even position, then point at the odd one",
         {},
         {'a', 0, 0, 0, 0, 8, 5},
         0x41,
         {byte(at(8, 5), 'a')},
         {'a', 0, 0, 0, 0, 8, 0x85},
         BUSY | SYNC,
         36},
        {"write the odd position (next block), then the next pair",
         {},
         {'b', 0, 0, 0, 0, 8, 0x85},
         0x41,
         {byte(at(8, 5, 1), 'b')},
         {'b', 0, 0, 0, 0, 8, 6},
         BUSY | SYNC,
         36},
        {"read the odd position of column 39: alarm, back to column 0",
         {byte(at(8, 39, 1), 'z')},
         {0, 0, 0, 0, 0, 8, 0x80 | 39},
         0x49,
         {},
         {'z', 0, 0, 0, 0, 8, 0},
         BUSY | ALARM | LXM | SYNC,
         38},
        {"read without increment, the attribute planes untouched",
         {byte(at(8, 2), 'q'), byte(at(8, 2, 2), 0xF0)},
         {0, 0, 0x11, 0, 0, 8, 2},
         0x48,
         {},
         {'q', 0, 0x11, 0, 0, 8, 2},
         BUSY | SYNC,
         38},
    });
}

// The two characters of a column share one attribute byte in the third block. Writing the even one
// replaces the high nibble: 0xAB with 0x5C in R3 becomes 0x5B. A read does not split the byte, so
// R3 receives 0xAC whole.
TEST_F(Ef9345Commands, KrlEightyColumnLongCodes) {
    run_cases({
        {"write the even position: attribute in the high nibble",
         {byte(at(8, 3, 2), 0xAB)},
         {'x', 0, 0x5C, 0, 0, 8, 3},
         0x51,
         {byte(at(8, 3), 'x'), byte(at(8, 3, 2), 0x5B)},
         {'x', 0, 0x5C, 0, 0, 8, 0x83},
         BUSY | SYNC,
         50},
        {"read the odd position: attribute byte as a whole",
         {byte(at(8, 3, 1), 'y'), byte(at(8, 3, 2), 0xAC)},
         {0, 0, 0, 0, 0, 8, 0x83},
         0x58,
         {},
         {'y', 0, 0xAC, 0, 0, 8, 0x83},
         BUSY | SYNC,
         46},
    });
}

// Bit 7 of C decides the length: clear means C alone, set means that a B and A pair lies in the
// file at R5. With R5 = 0x84 the pair takes columns 4 and 5, and an increment moves R5 to 0x86.
// After the pair at 38 and 39, R5 becomes 0x40, column 0 of the next block, and LXA is set without
// an alarm. The R1 bit in the status follows bit 7 of C.
TEST_F(Ef9345Commands, KrvVariableCodes) {
    // The C bytes in block 0, the attribute file in block 1 of the same row.
    run_cases({
        {"short code: only C, the file pointer stays",
         {},
         {'a', 0x11, 0x22, 0, 0x80 | 4, 8, 0},
         0x21,
         {byte(at(8, 0), 'a')},
         {'a', 0x11, 0x22, 0, 0x80 | 4, 8, 1},
         BUSY | SYNC,
         12},
        {"long code: C, then B and A appended to the file",
         {},
         {0x80 | 'b', 0x10, 0x47, 0, 0x80 | 4, 8, 1},
         0x21,
         {byte(at(8, 1), 0x80 | 'b'), byte(at(8, 4, 1), 0x10), byte(at(8, 5, 1), 0x47)},
         {0x80 | 'b', 0x10, 0x47, 0, 0x80 | 6, 8, 2},
         BUSY | R17 | SYNC,
         24},
        {"reading the last pair fills the file, which goes on in the next block",
         {byte(at(8, 3), 0x80 | 'c'), byte(at(8, 38, 1), 0x30), byte(at(8, 39, 1), 0x74)},
         {0, 0, 0, 0, 0x80 | 38, 8, 3},
         0x29,
         {},
         {0x80 | 'c', 0x30, 0x74, 0, 0x40, 8, 4},
         BUSY | LXA | R17 | SYNC,
         38},
        {"the file's third block follows its second",
         {byte(at(8, 0), 0x80 | 'd'), byte(at(8, 0, 2), 0x31), byte(at(8, 1, 2), 0x75)},
         {0, 0, 0, 0, 0x40, 8, 0},
         0x29,
         {},
         {0x80 | 'd', 0x31, 0x75, 0, 0x42, 8, 1},
         BUSY | R17 | SYNC,
         38},
        {"short code read without increment keeps R2, R3 and both pointers",
         {byte(at(8, 7), 'e')},
         {0, 0x12, 0x34, 0, 0x80 | 9, 8, 7},
         0x28,
         {},
         {'e', 0x12, 0x34, 0, 0x80 | 9, 8, 7},
         BUSY | SYNC,
         14},
        {"long code written without increment: the file pointer stays too",
         {},
         {0x80 | 'f', 0x56, 0x78, 0, 0x80 | 10, 8, 7},
         0x20,
         {byte(at(8, 7), 0x80 | 'f'), byte(at(8, 10, 1), 0x56), byte(at(8, 11, 1), 0x78)},
         {0x80 | 'f', 0x56, 0x78, 0, 0x80 | 10, 8, 7},
         BUSY | R17 | SYNC,
         24},
        {"at the row's end with increment: alarm",
         {byte(at(8, 39), 'g')},
         {0, 0, 0, 0, 0x80, 8, 39},
         0x29,
         {},
         {'g', 0, 0, 0, 0x80, 8, 0},
         BUSY | ALARM | LXM | SYNC,
         14},
        {"the status's R1 bit is reset by the next command",
         {},
         {0, 0, 0, 0, 0, 8, 0},
         0x00,
         {},
         {0, 0, 0, 0, 0, 8, 0},
         BUSY | SYNC,
         16,
         R17},
    });
}

// R4 = 0x20 | 12 sets Z2 alone, so B goes to block 4 and A to block 5, both in row 12. 0xC0 | 9
// sets Z0 and Z1, 1 + 2 = 3, so the pair comes from blocks 3 and 4 in row 9. The column is MP's
// own, and R5 keeps its 0x55.
TEST_F(Ef9345Commands, KreExpandedCodes) {
    // Working buffer: R4 bits 7, 6, 5 the block bits Z0, Z1, Z2, bits 0-4
    // its row; B at MP's column there, A one block further.
    run_cases({
        {"write: C at MP, B and A in the working buffer (block 4, row 12)",
         {},
         {'h', 0x01, 0x70, 0x20 | 12, 0, 8, 7},
         0x11,
         {byte(at(8, 7), 'h'), byte(at(12, 7, 4), 0x01), byte(at(12, 7, 5), 0x70)},
         {'h', 0x01, 0x70, 0x20 | 12, 0, 8, 8},
         BUSY | SYNC,
         16},
        {"read from the working buffer in block 3, row 9",
         {byte(at(10, 2), 0x80 | 'i'), byte(at(9, 2, 3), 0x40), byte(at(9, 2, 4), 0x16)},
         {0, 0, 0, 0xC0 | 9, 0x55, 10, 2},
         0x18,
         {},
         {0x80 | 'i', 0x40, 0x16, 0xC0 | 9, 0x55, 10, 2},
         BUSY | SYNC,
         30},
    });
}

// A row of variable codes (row 8: C bytes in block 0, attribute file in
// block 1 from column 0) and the same row expanded (working buffer in
// blocks 4 and 5, row 8: R4 = 0x28). Columns 0 and 3 are long; column 3 is
// accented (set G20), so column 4 returns to G0 with the same attributes.
const char ROW_TEXT[] = "Hey ab";
// Builds the compressed form. The six letters of ROW_TEXT are followed by spaces up to column 39.
// Bit 7 marks the two long codes, and their pairs follow each other in the file: bytes 0 and 1 for
// column 0, bytes 2 and 3 for column 3.
std::vector<Bytes> variable_row() {
    std::vector<Bytes> runs;
    for (int x = 0; x < 40; ++x) {
        uint8_t c = x < 6 ? uint8_t(ROW_TEXT[x]) : uint8_t(' ');
        if (x == 0 || x == 3)
            c = uint8_t(c | 0x80);
        runs.push_back(byte(at(8, x), c));
    }
    runs.push_back(byte(at(8, 0, 1), 0x01));
    runs.push_back(byte(at(8, 1, 1), 0x70));
    runs.push_back(byte(at(8, 2, 1), 0x50));
    runs.push_back(byte(at(8, 3, 1), 0x07));
    return runs;
}
// Gives every column its own pair: 3 columns with column 0's attributes, the accented one, then 36
// more, 40 in all. The C bytes are not part of it, because EXP leaves them alone and CMP tests add
// their own.
std::vector<Bytes> expanded_row() {
    return {{at(8, 0, 4), 3, 0x01},  {at(8, 0, 5), 3, 0x70},  byte(at(8, 3, 4), 0x50),
            byte(at(8, 3, 5), 0x07), {at(8, 4, 4), 36, 0x10}, {at(8, 4, 5), 36, 0x07}};
}

// In the first case two pairs are used, so R5 goes from 0x80 to 0x84. In the second the file
// starts at column 36 and has room for two pairs, which serve columns 0 and 1. Column 2 is long as
// well and finds the file full, so expansion stops there with the alarm. The busy time is the same
// either way.
TEST_F(Ef9345Commands, ExpExpandsARowOfVariableCodes) {
    run_cases({
        {"the whole row; R1-R3 end with the last code, R5 past the file",
         variable_row(),
         {0, 0, 0, 0x28, 0x80, 8, 0},
         0x60,
         expanded_row(),
         {' ', 0x10, 0x07, 0x28, 0x84, 8, 0},
         BUSY | SYNC,
         988},
        {"a long code beyond a full file: alarm, the rest of the row untouched",
         {{at(8, 0), 3, 0x80 | 'L'},
          byte(at(8, 36, 1), 0x01),
          byte(at(8, 37, 1), 0x02),
          byte(at(8, 38, 1), 0x03),
          byte(at(8, 39, 1), 0x04)},
         {0, 0, 0, 0x28, 0x80 | 36, 8, 0},
         0x60,
         {byte(at(8, 0, 4), 0x01), byte(at(8, 0, 5), 0x02), byte(at(8, 1, 4), 0x03),
          byte(at(8, 1, 5), 0x04)},
         {0x80 | 'L', 0x03, 0x04, 0x28, 0x40, 8, 0},
         BUSY | ALARM | LXA | SYNC,
         988},
    });
}

TEST_F(Ef9345Commands, CmpCompressesAnExpandedRow) {
    // The expanded row with every C byte marked short: CMP gives back the
    // variable row, with the two pairs it needs in the file.
    std::vector<Bytes> before = expanded_row();
    // Bit 7 is left clear on all the codes, so the marks expected on columns 0 and 3 must come
    // from the command itself.
    for (int x = 0; x < 40; ++x)
        before.push_back(byte(at(8, x), x < 6 ? uint8_t(ROW_TEXT[x]) : uint8_t(' ')));
    // The two pairs fill file columns 0-3. This byte right behind them is missing from the
    // expected changes, so a command that writes one byte too many fails.
    before.push_back(byte(at(8, 4, 1), 0xEE)); // beyond the file: stays
    // In the second case below, columns 0, 1 and 2 each need a pair but the file has room for two
    // from column 36. Column 2 therefore stays an unmarked 'x'. The pair of column 0 is 0x00, 0x00
    // and that of column 1 is 0x00, 0x11, which ends in R2 and R3.
    std::vector<Bytes> after = variable_row();
    run_cases({
        {"the whole row",
         before,
         {0x99, 0x99, 0x99, 0x28, 0x80, 8, 0},
         0x70,
         after,
         {' ', 0x10, 0x07, 0x28, 0x84, 8, 0},
         BUSY | SYNC,
         1608},
        {"attributes changing at every position overflow the file: alarm",
         {{at(8, 0), 40, 'x'},
          {at(8, 0, 4), 40, 0x00},
          byte(at(8, 1, 5), 0x11),
          byte(at(8, 2, 5), 0x22)},
         {0, 0, 0, 0x28, 0x80 | 36, 8, 0},
         0x70,
         {byte(at(8, 0), 0x80 | 'x'), byte(at(8, 1), 0x80 | 'x'), byte(at(8, 37, 1), 0x00),
          byte(at(8, 38, 1), 0x00), byte(at(8, 39, 1), 0x11)},
         {0x80 | 'x', 0x00, 0x11, 0x28, 0x40, 8, 0},
         BUSY | ALARM | LXA | SYNC,
         1608},
    });
}

// Compresses a row, wipes the expanded buffer, expands again and compares, so the two commands are
// checked against each other and not against a table.
TEST_F(Ef9345Commands, CmpThenExpGivesTheRowBack) {
    // Underlined G0 text with an accented character (G21) every ten
    // columns, and a colour change at column 20.
    const uint8_t sets[] = {0x10, 0x10, 0x10, 0x10, 0x70, 0x10, 0x10, 0x10, 0x10, 0x10};
    ef9345_reset(*chip, charset);
    for (int x = 0; x < 40; ++x) {
        chip->vram[size_t(at(8, x))] = uint8_t('a' + x % 26);
        chip->vram[size_t(at(8, x, 4))] = sets[x % 10];
        chip->vram[size_t(at(8, x, 5))] = uint8_t(x < 20 ? 0x70 : 0x16);
    }
    // A copy of the whole memory, kept because the buffer is overwritten before EXP runs.
    const auto expanded = chip->vram;
    // Index 0 is the command and 1-7 are R1-R7. The registers are set directly and the command
    // called by itself, without the register interface the other cases use.
    chip->r = {0, 0, 0, 0, 0x28, 0x80, 8, 0};
    chip->r[0] = 0x70;
    ef9345_command(*chip, charset);
    // Long: column 0, the four accented columns (their followers go back
    // to G0 on their own) and the colour change at column 20.
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(chip->vram[size_t(at(8, x))] >> 7, x == 0 || x % 10 == 4 || x == 20) << x;
    // Six long codes, at columns 0, 4, 14, 20, 24 and 34, take two bytes each, so the file pointer
    // ends 12 further on.
    EXPECT_EQ(chip->r[5], 0x80 | 12);
    EXPECT_EQ(chip->alarm, 0);

    // 0xFF occurs nowhere in the original buffer, so any position EXP fails to rewrite shows up in
    // the comparison.
    for (int x = 0; x < 40; ++x) // the working buffer forgotten
        chip->vram[size_t(at(8, x, 4))] = chip->vram[size_t(at(8, x, 5))] = 0xFF;
    chip->r = {0x60, 0, 0, 0, 0x28, 0x80, 8, 0};
    ef9345_command(*chip, charset);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(chip->vram[size_t(at(8, x, 4))], expanded[size_t(at(8, x, 4))]) << x;
        EXPECT_EQ(chip->vram[size_t(at(8, x, 5))], expanded[size_t(at(8, x, 5))]) << x;
    }
}

// The two pointers step differently at column 39. MP goes on to the next row, and from row 31 that
// is row 8. AP returns to column 0 of its own row, so R4 stays 12. Both raise the alarm, with LXM
// for MP and LXA for AP.
TEST_F(Ef9345Commands, OctBytes) {
    run_cases({
        {"write at MP from column 39: next row",
         {},
         {0x42, 0, 0, 0, 0, 31, 39},
         0x31,
         {byte(at(31, 39), 0x42)},
         {0x42, 0, 0, 0, 0, 8, 0},
         BUSY | ALARM | LXM | SYNC,
         16},
        {"read at AP from column 39: same row",
         {byte(at(12, 39, 2), 0x24)},
         {0, 0, 0, 12, 0x40 | 39, 8, 0},
         0x3D,
         {},
         {0x24, 0, 0, 12, 0x40, 8, 0},
         BUSY | ALARM | LXA | SYNC,
         18},
    });
}

// The low three bits of the code choose the indirect register, and bit 3 makes it a read. For the
// character generator, byte 0x1842 is 6210, so the pattern gives 31050 + 12 = 31062, whose low
// byte 0x56 must reach R1. The code for register 5 leaves the registers alone and takes no time,
// yet it still resets the flags.
TEST_F(Ef9345Commands, IndIndirectRegisters) {
    run_cases({
        {"write ROR",
         {},
         {0x2C, 0, 0, 0, 0, 0, 0},
         0x87,
         {},
         {0x2C, 0, 0, 0, 0, 0, 0},
         BUSY | SYNC,
         8},
        {"read the character generator",
         {},
         {0, 0, 0, 0, 0, 0x05, 0xC2},
         0x88,
         {},
         {uint8_t(0x1842 * 5 + (0x1842 >> 9)), 0, 0, 0, 0, 0x05, 0xC2},
         BUSY | SYNC,
         14},
        {"no register 5: nothing happens",
         {},
         {0x77, 0, 0, 0, 0, 8, 39},
         0x8D,
         {},
         {0x77, 0, 0, 0, 0, 8, 39},
         SYNC,
         0,
         ALARM | LXM},
    });
    // The reset before the last case has cleared ROR, so the value is written again. R1 is then
    // set to 0 before the read, so the 0x2C found in it can only have come back from ROR.
    EXPECT_EQ(chip->ror, 0);
    ef9345_write(*chip, charset, 0x21, 0x2C);
    ef9345_write(*chip, charset, 0x28, 0x87);
    ef9345_write(*chip, charset, 0x21, 0x00);
    ef9345_write(*chip, charset, 0x28, 0x8F);
    EXPECT_EQ(chip->r[1], 0x2C);
    EXPECT_EQ(chip->display_base, 0x2000);
}

// The move ends where the destination's row ends, so its start column sets the length: from 37
// three positions, 8 + 48 * 3 = 152 busy, and from 38 two, 8 + 16 * 2 = 40. The source pointer
// stops after the last position read, the destination returns to column 0, and no alarm is raised.
// In the second case block 1 also holds data, which must not be copied.
TEST_F(Ef9345Commands, MvbMvdMvtMoves) {
    run_cases({
        {"three bytes MP to AP up to AP's row end",
         {{at(9, 0), 40, 0x11}, {at(9, 0, 1), 40, 0x22}, {at(9, 0, 2), 40, 0x33}},
         {0x5A, 0, 0, 20, 37, 9, 0},
         0xF5,
         {{at(20, 37), 3, 0x11}, {at(20, 37, 1), 3, 0x22}, {at(20, 37, 2), 3, 0x33}},
         {0x5A, 0, 0, 20, 0, 9, 3},
         BUSY | SYNC,
         8 + 48 * 3},
        {"one byte AP to MP up to MP's row end",
         {{at(10, 0), 40, 0x44}, {at(10, 0, 1), 40, 0x55}},
         {0, 0, 0, 10, 0, 11, 38},
         0xD9,
         {{at(11, 38), 2, 0x44}},
         {0, 0, 0, 10, 2, 11, 0},
         BUSY | SYNC,
         8 + 16 * 2},
    });
}

// Columns 0-39 of rows y0-y1 of block z, all one value.
std::vector<Bytes> rows(int z, int y0, int y1, uint8_t value) {
    // Both end rows are included. Columns 40-63 are left out, so a command that clears them too is
    // caught.
    std::vector<Bytes> runs;
    for (int y = y0; y <= y1; ++y)
        runs.push_back({at(y, 0, z), 40, value});
    return runs;
}

// Joins two lists of runs, so the expected planes of a case can be written as a sum. The first
// list is taken by value and extended.
std::vector<Bytes> operator+(std::vector<Bytes> a, const std::vector<Bytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 32 rows of 40 make the 1,280 positions: 24 rows reach row 31, and the other 8 are rows 8-15
// again, which leaves R6 at 16. The stray bytes at column 40 and in row 1 are not among the
// expected changes, so they must survive.
TEST_F(Ef9345Commands, ClfClgClearPages) {
    // 1,280 positions from row 8: rows 8-31, then 8-15 again, ending at row
    // 16; rows 0-7 and columns 40-63 untouched.
    run_cases({
        {"CLF: three planes",
         {byte(at(8, 40), 0x99), byte(at(1, 0), 0x98)},
         {'.', 0x01, 0x70, 0, 0, 8, 0},
         0x05,
         rows(0, 8, 31, '.') + rows(1, 8, 31, 0x01) + rows(2, 8, 31, 0x70),
         {'.', 0x01, 0x70, 0, 0, 16, 0},
         BUSY | SYNC,
         16000},
        {"CLG: two planes, in block 2 of the district",
         rows(2, 8, 31, 0x55),
         {0x07, ' ', 0x33, 0, 0, 8, 0x80},
         0x07,
         rows(1, 8, 31, 0x07) + rows(2, 8, 31, ' '),
         {0x07, ' ', 0x33, 0, 0, 16, 0x80},
         BUSY | SYNC,
         20000},
    });
}

// The flags given to each case show which commands reset them: INY and VSM do, VRM and NOP do not.
// INY steps the row within R6 and keeps the upper bits, so 0x40 | 31 becomes 0x40 | 8.
TEST_F(Ef9345Commands, InyVsmVrmNop) {
    run_cases({
        {"INY: row 31 steps to 8, the flags are reset",
         {},
         {0, 0, 0, 0, 0, 0x40 | 31, 39},
         0xB0,
         {},
         {0, 0, 0, 0, 0, 0x40 | 8, 39},
         BUSY | SYNC,
         8,
         ALARM | LXM},
        {"VSM: the sync bit reads 0, the flags are reset",
         {},
         {},
         0x99,
         {},
         {},
         BUSY,
         4,
         ALARM | LXA | R17},
        {"VRM: the sync bit follows the sync again, the flags stay",
         {},
         {},
         0x95,
         {},
         {},
         BUSY | ALARM | LXA | R17 | SYNC,
         4,
         ALARM | LXA | R17,
         true},
        {"NOP: the flags and the mask stay",
         {},
         {},
         0x91,
         {},
         {},
         BUSY | ALARM | LXM,
         4,
         ALARM | LXM,
         true},
    });
    // The mask holds the bit at 0 through any later command and line.
    ef9345_write(*chip, charset, 0x28, 0x00);
    // The NOP case left the mask on, so the bit reads 0 although the chip is outside the vertical
    // sync. Code 0x95 lifts the mask, and from then on the bit follows sync_flag both ways.
    chip->sync_flag = 1;
    EXPECT_EQ(ef9345_read(*chip, charset, 0x20) & SYNC, 0);
    ef9345_write(*chip, charset, 0x28, 0x95);
    EXPECT_EQ(ef9345_read(*chip, charset, 0x20) & SYNC, SYNC);
    chip->sync_flag = 0; // display line 25
    EXPECT_EQ(ef9345_read(*chip, charset, 0x20) & SYNC, 0);
}

// Roll-up: rows 8-31 of a 2-byte screen filled through the commands, then
// YOR raised one row at a time through IND. Every step shows the 24 rows
// from YOR on, the rows past 31 coming back from 8, both as screen text and
// in the pixels of each display row.
TEST_F(Ef9345Commands, RollUpThroughRorShowsTheRowsModulo24) {
    // Replaces the regular pattern with a multiplicative hash: the product wraps at 32 bits and
    // its top byte is kept. Characters then look different from each other, which the pixel
    // comparison needs to tell the rows apart.
    for (int i = 0; i < CHARSET_SIZE; ++i)
        charset[size_t(i)] = uint8_t((i * 2654435761u) >> 24);
    ef9345_reset(*chip, charset);
    auto frame = std::make_unique<FrameBuffer>();
    build_palette(*frame);
    auto write = [&](int reg, uint8_t value) {
        ef9345_write(*chip, charset, uint8_t(0x20 + reg), value);
    };
    // R1 has to hold the value before the code is written, because register 0 is written with the
    // execute bit and runs at once.
    auto indirect = [&](uint8_t code, uint8_t value) {
        write(1, value);
        write(0 | 8, code);
    };
    indirect(0x81, 0x00); // TGS: 40 columns
    indirect(0x83, 0x86); // PAT: 2-byte codes, rows 1-24 shown
    indirect(0x82, 0x00); // MAT: no cursor
    // Every row has its own text, 40 characters long. Row 8 starts "ROW 8 " and goes on at its
    // length 6 with G, H, I; row 9 goes on with H. The rows differ along their whole length, not
    // just in the number.
    auto text_of = [](int y) {
        std::string s = "ROW " + std::to_string(y) + " ";
        while (s.size() < 40)
            s += char('A' + (y - 8 + int(s.size())) % 26);
        return s;
    };
    // The row and column are set once per row. The command advances the column by itself, so the
    // inner loop writes just the two code bytes.
    for (int y = 8; y < 32; ++y) {
        write(6, uint8_t(y));
        write(7, 0);
        for (char ch : text_of(y)) {
            write(1, 0x07); // white on black
            write(2, uint8_t(ch));
            write(0 | 8, 0x03); // KRG with increment
        }
    }

    auto draw = [&] {
        for (int n = 0; n < 31; ++n)
            display_line_draw(*chip, *frame, charset, n);
    };
    // Pixels of the cell row of display row r (10 lines).
    auto row_pixels = [&](int r) {
        const uint32_t* p = frame->pixels.data() + (r + 1) * CELL_LINES * FRAME_WIDTH;
        return std::vector<uint32_t>(p, p + CELL_LINES * FRAME_WIDTH);
    };
    indirect(0x87, 8);
    draw();
    // The pictures taken at YOR 8 are the reference for all later steps. Display row r shows
    // memory row r + 7 there, so entries 8-31 are filled and 0-7 stay empty.
    std::vector<std::vector<uint32_t>> shown(32); // per memory row, at YOR 8
    for (int r = 1; r <= 24; ++r)
        shown[size_t(r + 7)] = row_pixels(r);

    // The first turn repeats YOR 8 and so also checks that drawing twice gives the same picture.
    for (int yor = 8; yor <= 31; ++yor) {
        SCOPED_TRACE("YOR " + std::to_string(yor));
        indirect(0x87, uint8_t(yor));
        draw();
        // The text starts with an empty line, the place of display row 0, which the PAT value
        // above leaves out.
        std::string want = "\n";
        for (int r = 1; r <= 24; ++r) {
            // At YOR 31, display row 1 is 8 + 23 = 31, and row 2 is 8 + 24 % 24 = 8, the wrap back
            // to the top.
            const int y = 8 + (yor - 8 + r - 1) % 24;
            want += text_of(y) + "\n";
            // Compared inside EXPECT_TRUE so that a failure names the display row without printing
            // the pixel values.
            EXPECT_TRUE(row_pixels(r) == shown[size_t(y)]) << "display row " << r;
        }
        EXPECT_EQ(screen_text(*chip), want);
    }
}

} // namespace
} // namespace quibel
