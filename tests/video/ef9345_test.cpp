/*
 * Drives the EF9345 video chip model mostly as a program would: data goes into R1-R3, a pointer is
 * placed, a command code is executed, and then registers, video memory, the busy count and status
 * flags are checked. Every fixture test starts from a reset chip with a synthetic character
 * generator. Commands work through one of two pointers, MP in R6/R7 or AP in R4/R5, and the planes
 * of a position lie 0x800 bytes apart. The last tests change the indirect registers directly and
 * call ef9345_update to check the state derived from them.
 */
#include <memory>

#include <gtest/gtest.h>

#include "machine/system.h"

namespace quibel {
namespace {

class Ef9345Test : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<System>();
        // The i >> 8 term makes 256-byte pages differ, since i * 7 alone repeats every 256 bytes:
        // offset 0x0042 holds 0xCE but 0x1842 holds 0xE6, so a read from the wrong block shows.
        for (int i = 0; i < CHARSET_SIZE; ++i)
            sys->firmware.charset[i] = uint8_t(i * 7 + (i >> 8));
        ef9345_reset(v(), sys->firmware.charset);
    }
    Ef9345& v() { return sys->video; }
    // Addresses 0x20-0x27 reach the registers without starting a command, so even R0 can be loaded
    // this way and executed later.
    void reg(int n, uint8_t value) {
        ef9345_write(v(), sys->firmware.charset, uint8_t(0x20 + n), value);
    }
    // Bit 3 of the address byte asks for execution: 0x28 stores the code in R0 and runs it at
    // once.
    void run(uint8_t code) { ef9345_write(v(), sys->firmware.charset, 0x28, code); }
    uint8_t status() { return ef9345_read(v(), sys->firmware.charset, 0x20); }
    // Sets the registers directly, bypassing the bus, so placing a pointer cannot start a command.
    // Column bits 6 and 7 and row bit 5 are block bits.
    void mp(uint8_t row, uint8_t col) { v().r[6] = row, v().r[7] = col; }
    void ap(uint8_t row, uint8_t col) { v().r[4] = row, v().r[5] = col; }

    std::unique_ptr<System> sys;
};

TEST(PointerAddress, FoldsLowRowsAndAddsBlockBits) {
    // Below row 8 only the low row bit counts, so rows 1, 3, 5 and 7 all give 64 + column. Block
    // bits add 0x800 (column bit 7), 0x1000 (column bit 6) and 0x2000 (row bit 5): {0x3F, 0xFF} is
    // 0x3800 + 31 * 64 + 63 = 0x3FFF.
    struct Case {
        uint8_t row, col;
        int offset;
    } cases[] = {
        {0, 0, 0x000},       {1, 5, 0x045},     {3, 5, 0x045},     {5, 5, 0x045},
        {7, 5, 0x045},       {2, 0, 0x000},     {8, 0, 0x200},     {31, 39, 31 * 64 + 39},
        {8, 0x80, 0xA00},    {8, 0x40, 0x1200}, {0x28, 0, 0x2200}, {0x3F, 0xFF, 0x3FFF},
        {0xC8, 0x3F, 0x23F}, // row bits 6-7 are not address bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(pointer_address(c.row, c.col), c.offset) << int(c.row) << "," << int(c.col);
}

TEST_F(Ef9345Test, ColumnStepAtRowEndSetsAlarmAndEndFlags) {
    reg(1, 'A'), reg(2, 0x01), reg(3, 0x70);
    mp(8, 39);
    run(0x01);
    EXPECT_EQ(v().r[7], 0);
    EXPECT_EQ(v().r[6], 8);
    EXPECT_EQ(v().vram[8 * 64 + 39], 'A');
    EXPECT_EQ(v().vram[8 * 64 + 39 + 0x800], 0x01);
    EXPECT_EQ(v().vram[8 * 64 + 39 + 0x1000], 0x70);
    // 0x40 is the alarm and 0x20 is mp_end.
    EXPECT_EQ(status() & 0x60, 0x60);

    // The flags depend on the column before the step: moving from 38 onto 39 raises neither, and
    // the new command has cleared the earlier ones.
    mp(8, 38);
    run(0x01);
    EXPECT_EQ(v().r[7], 39);
    EXPECT_EQ(status() & 0x70, 0);
}

TEST_F(Ef9345Test, OutOfRangeColumnStepsBackIntoTheRow) {
    // Column 45 steps to 46, and taking off one row length of 40 leaves 6.
    mp(8, 0xC0 | 45);
    run(0x03);
    EXPECT_EQ(v().r[7], 0xC0 | 6); // block bits kept
}

TEST_F(Ef9345Test, RowWrapAndAuxiliaryPointerSteps) {
    // Unlike 0x01, which stays on its row, 0x31 carries the column wrap into the row, and row 31
    // is followed by 8.
    mp(31, 39);
    run(0x31);
    EXPECT_EQ(v().r[6] & 0x1F, 8);
    EXPECT_EQ(v().r[7], 0);

    ap(12, 39);
    run(0x35);
    EXPECT_EQ(v().r[4], 12);
    EXPECT_EQ(v().r[5], 0);
    EXPECT_EQ(status() & 0x50, 0x50); // ap_end and alarm

    mp(0x27, 0); // rows step normally below 8, block bit kept
    run(0xB0);
    EXPECT_EQ(v().r[6], 0x28);
}

TEST_F(Ef9345Test, ReadWithExecuteReturnsTheStatusBeforeTheCommand) {
    mp(8, 39);
    // Loads R0 without executing; the read at 0x28 below is what runs the command.
    reg(0, 0x01);
    EXPECT_EQ(ef9345_read(v(), sys->firmware.charset, 0x28) & 0x60,
              0x00);                  // flags of the earlier state
    EXPECT_EQ(status() & 0xE0, 0xE0); // busy, alarm, mp_end now
    reg(1, 0x5A);
    EXPECT_EQ(ef9345_read(v(), sys->firmware.charset, 0x21), 0x5A);
}

TEST_F(Ef9345Test, AddressBytesOutsideTheChipAreIgnored) {
    // The chip answers only when the high nibble is 2. Elsewhere a write is dropped and a read
    // gives 0x80, even where the low nibble would name a register.
    for (uint8_t a : {0x00, 0x11, 0x30, 0xA1, 0xF9}) {
        ef9345_write(v(), sys->firmware.charset, a, 0x77);
        EXPECT_EQ(ef9345_read(v(), sys->firmware.charset, a), 0x80);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v().r[i], 0);
}

TEST_F(Ef9345Test, BusyTimesPerCommand) {
    struct Case {
        uint8_t code;
        int busy;
    } cases[] = {
        {0x00, 16}, {0x01, 16}, {0x02, 22}, {0x03, 22}, {0x05, 16000}, {0x07, 20000},
        {0x08, 30}, {0x09, 30}, {0x0A, 30}, {0x0B, 30}, {0x30, 16},    {0x31, 16},
        {0x34, 16}, {0x35, 16}, {0x38, 18}, {0x39, 18}, {0x3C, 18},    {0x3D, 18},
        {0x50, 50}, {0x51, 50}, {0x58, 46}, {0x59, 46}, {0x81, 8},     {0x87, 8},
        {0x88, 14}, {0x89, 14}, {0x8F, 14}, {0xB0, 8},  {0x04, -1}, // not a command: busy unchanged
        {0x80, -1}, {0x85, -1}, {0x86, -1}, {0x8D, -1}, {0x8E, -1},
    };
    for (const auto& c : cases) {
        // Steps and fills move the pointer, so each case places it again; the -1 below survives
        // only if the command sets no busy time.
        mp(8, 0);
        v().busy = -1;
        run(c.code);
        EXPECT_EQ(v().busy, c.busy) << std::hex << int(c.code);
    }
}

TEST_F(Ef9345Test, UnknownCommandOnlyClearsTheFlags) {
    mp(8, 39);
    run(0x01); // sets alarm and mp_end
    auto before = v().vram;
    // The first command wrapped the column to 0. Back at 39, an unchanged R7 shows that the
    // unknown code takes no step.
    mp(8, 39);
    run(0x04);
    EXPECT_EQ(v().vram, before);
    EXPECT_EQ(v().r[7], 39);
    EXPECT_EQ(status() & 0x60, 0x20); // mp_end set again at command start, no alarm
}

TEST_F(Ef9345Test, ThreeByteFillWrapsRowsFrom31To8) {
    reg(1, 0x41), reg(2, 0x02), reg(3, 0x30);
    mp(8, 0);
    run(0x05);
    // Row 16 with all 24 rows filled fits a run of 32 rows, or 1,280 positions: 8 to 31, then 8 to
    // 15 again.
    EXPECT_EQ(v().r[6], 16);
    EXPECT_EQ(v().r[7], 0);
    for (int row = 8; row < 32; ++row)
        for (int col = 0; col < 40; ++col) {
            int a = row * 64 + col;
            ASSERT_EQ(v().vram[a], 0x41);
            ASSERT_EQ(v().vram[a + 0x800], 0x02);
            ASSERT_EQ(v().vram[a + 0x1000], 0x30);
        }
    EXPECT_EQ(v().vram[8 * 64 + 40], 0); // columns 40-63 untouched
    EXPECT_EQ(v().vram[0], 0);           // rows 0-7 untouched
}

TEST_F(Ef9345Test, TwoByteFillLeavesThePlaneThree) {
    reg(1, 0x41), reg(2, 0x02), reg(3, 0x30);
    mp(8, 0);
    run(0x07);
    EXPECT_EQ(v().vram[9 * 64], 0x41);
    EXPECT_EQ(v().vram[9 * 64 + 0x800], 0x02);
    EXPECT_EQ(v().vram[9 * 64 + 0x1000], 0);
}

TEST_F(Ef9345Test, ReadsBringBackWhatWritesStored) {
    reg(1, 1), reg(2, 2), reg(3, 3);
    mp(10, 4);
    // 0x00 does not step, so the stepping read 0x09 finds the same position and then leaves column
    // 5.
    run(0x00);
    reg(1, 0), reg(2, 0), reg(3, 0);
    run(0x09);
    EXPECT_EQ(v().r[1], 1);
    EXPECT_EQ(v().r[2], 2);
    EXPECT_EQ(v().r[3], 3);
    EXPECT_EQ(v().r[7], 5);

    ap(10, 4);
    run(0x3D);
    EXPECT_EQ(v().r[1], 1);
    EXPECT_EQ(v().r[5], 5);
}

TEST_F(Ef9345Test, EightyColumnAccessesSplitTheAttributeNibbles) {
    // Both characters of a position share one attribute byte: 0x200 + 0x1000 and 0xA00 + 0x800 are
    // both 0x1200. Each write must replace its own nibble and keep the other, so 0xAB with R3 =
    // 0x5C becomes 0x5B for the first character and 0xAC for the second.
    v().vram[0x200 + 0x1000] = 0xAB;
    reg(1, 'x'), reg(3, 0x5C);
    mp(8, 0);
    run(0x51); // first character: high nibble of plane 3
    EXPECT_EQ(v().vram[0x200], 'x');
    EXPECT_EQ(v().vram[0x1200], 0x5B);
    // An 80-column step first sets bit 7 for the second character; the next one clears it and
    // advances the column.
    EXPECT_EQ(v().r[7], 0x80);

    v().vram[0xA00 + 0x800] = 0xAB;
    reg(1, 'y');
    run(0x51); // second character (R7 bit 7): low nibble of the plane at +0x800
    EXPECT_EQ(v().vram[0xA00], 'y');
    EXPECT_EQ(v().vram[0x1200], 0xAC);
    EXPECT_EQ(v().r[7], 0x01);

    mp(8, 0x80);
    run(0x58);
    EXPECT_EQ(v().r[1], 'y');
    // Reads return the whole shared byte, not just the nibble of the addressed character.
    EXPECT_EQ(v().r[3], 0xAC);
    mp(8, 0);
    run(0x59);
    EXPECT_EQ(v().r[1], 'x');
    EXPECT_EQ(v().r[3], 0xAC);
    EXPECT_EQ(v().r[7], 0x80);
}

TEST_F(Ef9345Test, CharacterGeneratorRead) {
    // Row 5 folds to row 1, giving 64 + 2 = 0x42, and column bits 7 and 6 add 0x800 and 0x1000:
    // 0x1842.
    mp(0x05, 0xC2);
    run(0x88);
    EXPECT_EQ(v().r[1], sys->firmware.charset[0x1842]);
    mp(0x2A, 0x03); // row bit 5 is not used
    run(0x88);
    EXPECT_EQ(v().r[1], sys->firmware.charset[10 * 64 + 3]);
}

TEST_F(Ef9345Test, IndirectRegistersWriteAndReadBack) {
    // The low three bits of the code select the register and bit 3 turns the write into a read, so
    // 0x81 pairs with 0x89. Codes 0, 5 and 6 select none.
    const uint8_t writes[] = {0x81, 0x82, 0x83, 0x84, 0x87};
    const uint8_t reads[] = {0x89, 0x8A, 0x8B, 0x8C, 0x8F};
    for (int i = 0; i < 5; ++i) {
        reg(1, uint8_t(0x10 + i));
        run(writes[i]);
    }
    EXPECT_EQ(v().tgs, 0x10);
    EXPECT_EQ(v().mat, 0x11);
    EXPECT_EQ(v().pat, 0x12);
    EXPECT_EQ(v().dor, 0x13);
    EXPECT_EQ(v().ror, 0x14);
    for (int i = 0; i < 5; ++i) {
        reg(1, 0);
        run(reads[i]);
        EXPECT_EQ(v().r[1], 0x10 + i);
    }
    reg(1, 0x99);
    for (uint8_t code : {0x80, 0x85, 0x86})
        run(code);
    EXPECT_EQ(v().tgs, 0x10);
    EXPECT_EQ(v().ror, 0x14);
}

TEST_F(Ef9345Test, MoveStopsAtTheRowEndOrWrapsTheRow) {
    // Each byte names its source: the row number, plus 100 in plane 2 and 200 in plane 3.
    for (int row = 8; row < 32; ++row)
        for (int col = 0; col < 40; ++col) {
            v().vram[row * 64 + col] = uint8_t(row);
            v().vram[row * 64 + col + 0x800] = uint8_t(row + 100);
            v().vram[row * 64 + col + 0x1000] = uint8_t(row + 200);
        }
    // 0xD5: one byte, MP to AP, stopping when AP reaches column 0.
    mp(8, 0);
    ap(20, 30);
    run(0xD5);
    // A move costs 8 plus 16 per byte and position; columns 30 to 39 make 10 positions.
    EXPECT_EQ(v().busy, 8 + 16 * 10);
    EXPECT_EQ(v().vram[20 * 64 + 30], 8);
    EXPECT_EQ(v().vram[20 * 64 + 39], 8);
    EXPECT_EQ(v().vram[20 * 64 + 29], 20);
    EXPECT_EQ(v().vram[20 * 64 + 30 + 0x800], 120); // plane 2 not moved
    EXPECT_EQ(v().r[5], 0);
    EXPECT_EQ(v().r[4], 20);
    EXPECT_EQ(v().r[7], 10);

    // 0xE6: two bytes, no stop: MP steps rows (31 to 8), AP only wraps its
    // columns; 1,280 positions, the last 40 from row 15.
    mp(8, 0);
    ap(12, 0);
    run(0xE6);
    EXPECT_EQ(v().busy, 8 + 32 * 1280);
    EXPECT_EQ(v().r[6], 16);
    EXPECT_EQ(v().r[7], 0);
    EXPECT_EQ(v().r[4], 12);
    // Row 12 is overwritten on each of the 32 passes, so the last source row remains; plane 3
    // keeps its 212.
    EXPECT_EQ(v().vram[12 * 64 + 7], 15);
    EXPECT_EQ(v().vram[12 * 64 + 7 + 0x800], 115);
    EXPECT_EQ(v().vram[12 * 64 + 7 + 0x1000], 212);

    // 0xF9: three bytes AP to MP, stopping at AP's row end.
    ap(9, 35);
    mp(21, 0);
    run(0xF9);
    EXPECT_EQ(v().busy, 8 + 48 * 5);
    EXPECT_EQ(v().r[7], 5);
    EXPECT_EQ(v().vram[21 * 64 + 4], 9);
    EXPECT_EQ(v().vram[21 * 64 + 4 + 0x1000], 209);
    EXPECT_EQ(v().vram[21 * 64 + 5], 21);

    // 0xDA: AP to MP without the stop: ends only after 1,280 positions.
    ap(9, 0);
    mp(10, 0);
    run(0xDA);
    EXPECT_EQ(v().busy, 8 + 16 * 1280);
}

TEST_F(Ef9345Test, AccessesPastTheEndWrapModulo16K) {
    reg(1, 1), reg(2, 2), reg(3, 3);
    mp(0x3F, 0x7F); // offset 0x2000 + 0x1000 + 31 * 64 + 63 = 0x37FF
    run(0x00);
    EXPECT_EQ(v().vram[0x37FF], 1);
    EXPECT_EQ(v().vram[0x3FFF], 2);
    EXPECT_EQ(v().vram[0x07FF], 3); // 0x47FF wraps
    // Now planes 2 and 3 both wrap, to 0x07FF and 0x0FFF, and the 3 stored at 0x07FF above is
    // replaced by 2.
    mp(0x3F, 0xFF);                 // 0x3FFF
    run(0x00);
    EXPECT_EQ(v().vram[0x07FF], 2);
    EXPECT_EQ(v().vram[0x0FFF], 3);
}

TEST_F(Ef9345Test, UpdateDerivesModeBanksMarginAndDisplayBase) {
    // TGS bits 6-7 give the low mode bits and PAT bit 7 adds 4: {0xC0, 0x00} is mode 3, {0x80,
    // 0x80} mode 6. The last case sets all the other bits and is still mode 0.
    struct Case {
        uint8_t tgs, pat;
        Renderer renderer;
        int step;
    } cases[] = {
        {0x00, 0x00, Renderer::render_long, 3},   {0x00, 0x80, Renderer::render_short, 3},
        {0xC0, 0x00, Renderer::render_eighty, 2}, {0x40, 0x00, Renderer::render_eighty, 2},
        {0x80, 0x80, Renderer::render_eighty, 2}, {0x3F, 0x7F, Renderer::render_long, 3},
    };
    // Modes 1, 2, 5, 6, 7 keep the previous renderer (the cases run in order).
    for (const auto& c : cases) {
        v().tgs = c.tgs, v().pat = c.pat;
        ef9345_update(v());
        EXPECT_EQ(v().renderer, c.renderer) << int(c.tgs) << "," << int(c.pat);
        EXPECT_EQ(v().pixel_step, c.step);
    }

    // Only the low three bits give the margin colour: 0xFB yields 3.
    v().mat = 0xFB;
    // The low digit 5 places banks 8 and 9 together at 5 * 0x800; the high digit 3 places banks 10
    // and 11 as a pair from 3 * 0x1000.
    v().dor = 0x35;
    v().ror = 0x60;
    ef9345_update(v());
    for (uint8_t d : v().border_cell)
        ASSERT_EQ(d, 3);
    EXPECT_EQ(v().bank[8], 5u * 0x800);
    EXPECT_EQ(v().bank[9], 5u * 0x800);
    EXPECT_EQ(v().bank[10], 0x3000u);
    EXPECT_EQ(v().bank[11], 0x3800u);
    EXPECT_EQ(v().bank[12], 0u);
    EXPECT_EQ(v().bank[15], 0u);
    EXPECT_EQ(v().bank[1], 0x800u);
    EXPECT_EQ(v().bank[5], 0x800u);
    EXPECT_EQ(v().display_base, 0x3000);

    // The base bits are not in numeric order: bit 5 adds 0x2000 and bit 6 adds 0x1000, hence
    // 0x3000 for 0x60 and 0x2000 here.
    v().ror = 0xA0; // bit 7 lies beyond the 16 KB and wraps
    ef9345_update(v());
    EXPECT_EQ(v().display_base, 0x2000);
}

TEST_F(Ef9345Test, ResetClearsMemoryRegistersAndFlags) {
    reg(1, 0x55);
    run(0x82); // MAT
    mp(8, 39);
    run(0x01);
    v().force_mono = 1;
    v().sync_flag = 1;
    v().tgs = 0xC0;
    // Makes the derived renderer and margin differ from their reset values, so the checks below
    // show that reset recomputes them too.
    ef9345_update(v());
    ef9345_reset(v(), sys->firmware.charset);
    EXPECT_EQ(v().mat, 0);
    EXPECT_EQ(v().vram[8 * 64 + 39], 0);
    EXPECT_EQ(v().r[7], 0);
    EXPECT_EQ(v().renderer, Renderer::render_long);
    EXPECT_EQ(v().border_cell[0], 0);
    EXPECT_EQ(v().force_mono, 0);
    // Status bit 7 reports busy, so the count is zeroed to compare the other bits alone.
    v().busy = 0;
    EXPECT_EQ(status(), 0);
}

} // namespace
} // namespace quibel
