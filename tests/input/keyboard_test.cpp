// Keyboard matrix, joysticks, key table and default map.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "input/keyboard.h"
#include "machine/system.h"
#include "support/keyboard_scan.h"

namespace quibel {
namespace {

class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<System>();
        keys_release_all(*sys);
    }
    void scan() { test::keyboard_scan(*sys); }
    // A key change once the machine has read the one before.
    void key(int index, bool released) {
        scan();
        key_event(*sys, index, released);
    }
    void pc_key(uint32_t field, bool released) {
        scan();
        pc_key_event(*sys, field, released);
    }
    uint8_t row(int r) const { return sys->machine.port_latch[0x80 + r]; }
    uint8_t joy(int n) const { return sys->machine.port_latch[n == 0 ? 0x07 : 0x08]; }
    // Every latch byte that is not a matrix or joystick byte keeps its value.
    std::array<uint8_t, 256> latches() const { return sys->machine.port_latch; }
    std::unique_ptr<System> sys;
};

TEST_F(KeyboardTest, EachMatrixKeyDrivesExactlyItsOwnBit) {
    for (int i = 0; i < KEY_FIRST_JOYSTICK; ++i) {
        if (i == KEY_DELTA)
            continue;
        SCOPED_TRACE(vg_key_table[i].name);
        const int r = vg_key_table[i].code >> 4, bit = vg_key_table[i].code & 7;
        auto expected = latches();
        expected[0x80 + r] = uint8_t(0xFF & ~(1 << bit));
        key(i, false);
        EXPECT_EQ(latches(), expected);
        key(i, false); // a second press (auto-repeat) changes nothing
        EXPECT_EQ(latches(), expected);
        key(i, true);
        expected[0x80 + r] = 0xFF;
        EXPECT_EQ(latches(), expected);
    }
}

TEST_F(KeyboardTest, JoystickKeysDriveTheirJoystickBits) {
    struct Case {
        int index, joystick;
        uint8_t mask;
    };
    const Case cases[] = {{63, 0, JOY_NORTH}, {64, 0, JOY_EAST},    {65, 0, JOY_SOUTH},
                          {66, 0, JOY_WEST},  {67, 0, JOY_BUTTON1}, {68, 0, JOY_BUTTON2},
                          {69, 1, JOY_NORTH}, {70, 1, JOY_EAST},    {71, 1, JOY_SOUTH},
                          {72, 1, JOY_WEST},  {73, 1, JOY_BUTTON1}, {74, 1, JOY_BUTTON2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vg_key_table[c.index].name);
        key(c.index, false);
        EXPECT_EQ(joy(c.joystick), uint8_t(0xFF & ~c.mask));
        EXPECT_EQ(joy(1 - c.joystick), 0xFF);
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(row(r), 0xFF);
        key(c.index, true);
        EXPECT_EQ(joy(c.joystick), 0xFF);
    }
}

TEST_F(KeyboardTest, OutOfRangeIndexDoesNothing) {
    const auto before = latches();
    // -1 and KEY_COUNT are the nearest indices outside the table on either side.
    key_event(*sys, -1, false);
    key_event(*sys, KEY_COUNT, false);
    EXPECT_EQ(latches(), before);
}

TEST_F(KeyboardTest, DeltaRaisesTheNmiOnPressOnly) {
    sys->cpu.pc = 0x1234;
    sys->cpu.sp = 0x5000;
    const auto before = latches();
    key_event(*sys, KEY_DELTA, true); // release: nothing
    EXPECT_EQ(sys->cpu.pc, 0x1234);
    key_event(*sys, KEY_DELTA, false);
    EXPECT_EQ(sys->cpu.pc, 0x0066);
    EXPECT_EQ(sys->cpu.sp, 0x4FFE);
    EXPECT_EQ(sys->machine.memory[0x4FFF], 0x12); // return address pushed
    EXPECT_EQ(sys->machine.memory[0x4FFE], 0x34);
    EXPECT_EQ(latches(), before); // not in the matrix
}

TEST_F(KeyboardTest, BackspaceIsDeltaThroughTheDefaultMap) {
    sys->cpu.pc = 0x2000;
    sys->cpu.sp = 0x6000;
    pc_key_event(*sys, 0x00E, false);
    EXPECT_EQ(sys->cpu.pc, 0x0066);
}

TEST_F(KeyboardTest, ShiftKeysShareOneBit) {
    const int left = vg_key_find("MAJ GAUCHE"), right = vg_key_find("MAJ DROITE");
    key(left, false);
    key(right, false);
    EXPECT_EQ(row(0), 0xFB);
    key(right, true);
    EXPECT_EQ(row(0), 0xFF); // released although the left shift is still held
}

TEST_F(KeyboardTest, PcKeyEventUsesTheFirstMatchingEntry) {
    pc_key(0x010, false); // A (AZERTY legend)
    EXPECT_EQ(row(1), 0x7F);
    pc_key(0x010, true);
    EXPECT_EQ(row(1), 0xFF);

    // Bits above the 9-bit code are ignored: repeat count, extended flag.
    pc_key(0xFE00 | 0x148, false); // Up arrow, extended
    EXPECT_EQ(row(1), 0xBF);
    pc_key(0x148, true);

    // Two entries with the same key: only the lower index is driven.
    sys->keymap.code[vg_key_find("Q")] = 0x010;
    pc_key(0x010, false);
    EXPECT_EQ(row(1), 0x7F); // A (row 1 bit 7), not Q (row 1 bit 1)
}

TEST_F(KeyboardTest, UnassignedAndZeroCodesDoNothing) {
    const auto before = latches();
    pc_key_event(*sys, 0x000, false); // "not emulated" entries never match
    pc_key_event(*sys, 0x200, false); // bit 9 only: code 0 too
    pc_key_event(*sys, 0x03B, false); // F1: assigned to nothing
    EXPECT_EQ(latches(), before);
}

TEST_F(KeyboardTest, DefaultMapHoldsNoShortcutKey) {
    // Escape, Pause, F1, F8, F9, F11, F12, Page Up, Page Down.
    const PcKey shortcuts[] = {0x001, 0x045, 0x03B, 0x042, 0x043, 0x057, 0x058, 0x149, 0x151};
    for (PcKey s : shortcuts)
        for (PcKey c : default_key_map)
            EXPECT_NE(c, s);
}

TEST_F(KeyboardTest, JoystickThresholds) {
    struct Case {
        uint16_t x, y;
        uint8_t pressed; // direction bits expected active
    };
    // The middle is 32767 and a direction needs more than a small move: 27767 (5000 below) is
    // active and 27768 is not, while on the other side 37767 (5000 above) is still idle and 37768
    // is active. The edges are therefore not symmetric, and a change of < to <= shows here.
    const Case cases[] = {
        {32767, 32767, 0},
        {32767, 27767, JOY_NORTH},
        {32767, 27768, 0},
        {32767, 37767, 0},
        {32767, 37768, JOY_SOUTH},
        {27767, 32767, JOY_WEST},
        {27768, 32767, 0},
        {37767, 32767, 0},
        {37768, 32767, JOY_EAST},
        {0, 0, JOY_NORTH | JOY_WEST},
        {65535, 65535, JOY_SOUTH | JOY_EAST},
    };
    for (int n = 0; n < 2; ++n) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "joystick " << n << " x=" << c.x << " y=" << c.y);
            joystick_button(*sys, n, true); // buttons are left alone by moves
            // This corner sets north and west, so a move that only added bits and never cleared
            // old ones would fail the next check.
            joystick_move(*sys, n, 0, 0);   // the previous position does not matter
            joystick_move(*sys, n, c.x, c.y);
            EXPECT_EQ(joy(n), uint8_t(0xFF & ~(c.pressed | JOY_BUTTON1)));
            EXPECT_EQ(joy(1 - n), 0xFF);
            joystick_button(*sys, n, false);
            // Back to the middle, with the button up, so that the other joystick's round finds
            // this one at 0xFF.
            joystick_move(*sys, n, 32767, 32767);
        }
    }
}

TEST_F(KeyboardTest, HostButtonsDriveButtonOneOnly) {
    joystick_button(*sys, 1, true);
    EXPECT_EQ(joy(1), 0xFF & ~JOY_BUTTON1);
    EXPECT_EQ(joy(0), 0xFF);
    joystick_button(*sys, 1, false);
    EXPECT_EQ(joy(1), 0xFF);
    // Numbers other than 0 and 1 must be ignored, not mapped to a joystick as joy() does.
    joystick_button(*sys, 2, true); // no such joystick
    joystick_move(*sys, -1, 0, 0);
    EXPECT_EQ(joy(0), 0xFF);
    EXPECT_EQ(joy(1), 0xFF);
}

TEST_F(KeyboardTest, JoystickPortsReadThroughThePortLayer) {
    joystick_button(*sys, 0, true);
    joystick_move(*sys, 1, 0, 32767);
    EXPECT_EQ(io_in(*sys, 0x01), 0xFF & ~JOY_BUTTON1); // port 0x01: joystick 0
    EXPECT_EQ(io_in(*sys, 0x07), 0xFF & ~JOY_BUTTON1);
    EXPECT_EQ(io_in(*sys, 0x00), 0xFF & ~JOY_WEST); // port 0x00: joystick 1
    EXPECT_EQ(io_in(*sys, 0x08), 0xFF & ~JOY_WEST);
    key_event(*sys, vg_key_find("RET"), false);
    // Only the low byte of the port selects the latch: 0x1281 reads row 1 at 0x81, where RET
    // clears bit 5.
    EXPECT_EQ(io_in(*sys, 0x1281), 0xDF);
}

TEST_F(KeyboardTest, ReleaseAllClearsRowsAndJoysticks) {
    for (int i = 0; i < KEY_COUNT; ++i)
        if (i != KEY_DELTA)
            key_event(*sys, i, false);
    // A latch outside the rows and joysticks, set to a known value to prove that the release
    // leaves it alone.
    sys->machine.port_latch[0x11] = 0x42;
    keys_release_all(*sys);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(row(r), 0xFF);
    EXPECT_EQ(joy(0), 0xFF);
    EXPECT_EQ(joy(1), 0xFF);
    EXPECT_EQ(sys->machine.port_latch[0x11], 0x42);
}

// A tap shorter than the machine's scan: the key stays down until a whole
// scan has read it, then the changes that followed come in, one scan each.
TEST_F(KeyboardTest, ATapIsHeldUntilAScanHasReadIt) {
    const int a = vg_key_find("A"); // row 1, bit 7
    scan();                         // the program scans as the ROM does
    key_event(*sys, a, false);
    key_event(*sys, a, true);
    key_event(*sys, a, false);
    key_event(*sys, a, true);
    EXPECT_EQ(row(1), 0x7F);
    // The ROM's break check reads rows 1 and 0 only: not a scan.
    io_in(*sys, 0x81);
    io_in(*sys, 0x80);
    EXPECT_EQ(row(1), 0x7F);
    // What each following scan reads: each state in turn, then no change.
    std::string seen;
    for (int i = 0; i < 5; ++i) {
        uint8_t row1 = 0;
        for (int r = 7; r >= 0; --r) {
            const uint8_t v = io_in(*sys, uint16_t(0x80 + r));
            row1 = r == 1 ? v : row1;
        }
        seen += row1 == 0xFF ? 'u' : 'd';
    }
    EXPECT_EQ(seen, "duduu");
    EXPECT_EQ(sys->key_queue.count, 0);
    // A second without such a scan: the program reads the rows its own way,
    // and a read of the key's own row is enough.
    sys->sched.elapsed += KEY_ROM_SCAN_RECENT + 1;
    key_event(*sys, a, false);
    key_event(*sys, a, true);
    io_in(*sys, 0x80);
    EXPECT_EQ(row(1), 0x7F);
    io_in(*sys, 0x81);
    EXPECT_EQ(row(1), 0xFF);
}

TEST_F(KeyboardTest, TheScanOrderDecidesWhatCountsAsRead) {
    const int h = vg_key_find("H"), a = vg_key_find("A"), space = vg_key_find("ESPACE");
    scan();
    key(h, false); // row 7: the ROM's scan stops there and reads row 0
    scan();
    key_event(*sys, a, false); // row 1, hidden behind H
    key_event(*sys, a, true);
    io_in(*sys, 0x87);
    io_in(*sys, 0x80);
    EXPECT_EQ(row(1), 0xFF) << "a scan that stopped at H saw it";
    key(h, true);
    scan();
    // Rows read in another order, or row 0 first: the change counts once
    // every row above its own and then row 0 were read.
    key_event(*sys, space, false);
    key_event(*sys, space, true);
    io_in(*sys, 0x80);
    for (int r = 1; r < 8; ++r)
        io_in(*sys, uint16_t(0x80 + r));
    EXPECT_EQ(row(1), 0xFB);
    io_in(*sys, 0x80);
    EXPECT_EQ(row(1), 0xFF);
    // A joystick key counts as read with its own port (0x01 is joystick 0).
    scan();
    key_event(*sys, 63, false);
    key_event(*sys, 63, true);
    io_in(*sys, 0x08);
    io_in(*sys, 0x80);
    EXPECT_EQ(joy(0), 0xFF & ~JOY_NORTH);
    io_in(*sys, 0x01);
    EXPECT_EQ(joy(0), 0xFF);
}

TEST_F(KeyboardTest, UnreadChangesGiveWayAfterTheTimeout) {
    const int c = vg_key_find("C");
    key_event(*sys, c, false);
    key_event(*sys, c, true);
    sys->sched.elapsed += KEY_UNREAD_TIMEOUT - 1;
    key_queue_poll(*sys);
    EXPECT_EQ(row(2), 0xFB);
    sys->sched.elapsed += 1;
    key_queue_poll(*sys);
    EXPECT_EQ(row(2), 0xFF);
    EXPECT_EQ(sys->key_queue.count, 0);
}

TEST_F(KeyboardTest, AFullQueueLetsTheOldestInAndLosesNothing) {
    const int x = vg_key_find("X"), v = vg_key_find("V");
    // More taps than the queue holds, then V pressed: the changes come in
    // order, the oldest ones unread, and the last state is V down, X up.
    for (int i = 0; i < KeyQueue::CAPACITY; ++i) {
        key_event(*sys, x, false);
        key_event(*sys, x, true);
    }
    key_event(*sys, v, false);
    EXPECT_EQ(sys->key_queue.count, KeyQueue::CAPACITY);
    for (int i = 0; i < KeyQueue::CAPACITY + 2; ++i)
        scan();
    EXPECT_EQ(row(2), 0xF7);
    EXPECT_EQ(sys->key_queue.count, 0);
    // A reset forgets what waits.
    key_event(*sys, x, false);
    key_event(*sys, x, true);
    keys_release_all(*sys);
    scan();
    EXPECT_EQ(row(2), 0xFF);
    EXPECT_FALSE(sys->key_queue.unread);
}

TEST(KeyTable, NamesCodesAndDefaults) {
    std::set<std::string> names;
    std::set<int> codes;
    for (int i = 0; i < KEY_COUNT; ++i) {
        names.insert(vg_key_table[i].name);
        codes.insert(vg_key_table[i].code);
        if (i >= KEY_FIRST_JOYSTICK) {
            // Joystick codes count up from 0x80: entry 63 is 0x80, entry 73 is 0x8A, entry 74 is
            // 0x8B.
            EXPECT_EQ(vg_key_table[i].code, 0x80 + i - KEY_FIRST_JOYSTICK);
        } else if (i != KEY_DELTA) {
            // A row has eight bits, so the low digit of a matrix code stays below 8.
            EXPECT_LT(vg_key_table[i].code & 0x0F, 8) << vg_key_table[i].name;
        }
        // Looking up a name must give back its own index, which fails for the later of two equal
        // names.
        EXPECT_EQ(vg_key_find(vg_key_table[i].name), i);
    }
    EXPECT_EQ(names.size(), size_t(KEY_COUNT));
    EXPECT_EQ(codes.size(), size_t(KEY_COUNT - 1)); // the two shift keys share a code
    EXPECT_EQ(vg_key_table[KEY_DELTA].code, VG_CODE_NONE);
    EXPECT_STREQ(vg_key_table[32].name, "\xC3\x97"); // ×
    EXPECT_STREQ(vg_key_table[33].name, "\xC3\xB7"); // ÷
    EXPECT_EQ(vg_key_find("nothing"), -1);

    std::set<PcKey> used;
    for (int i = 0; i < KEY_COUNT; ++i)
        if (default_key_map[i] != PC_KEY_NONE) {
            // insert() reports false for a code already in the set. pc_key_event() drives only the
            // first match, so a repeated default would leave the later key dead.
            EXPECT_TRUE(used.insert(default_key_map[i]).second) << i;
        }
    EXPECT_EQ(default_key_map[68], PC_KEY_NONE);
    EXPECT_EQ(default_key_map[74], PC_KEY_NONE);
    // 75 entries less the second buttons of both joysticks, which have no default key, leave 73
    // different codes.
    EXPECT_EQ(used.size(), size_t(KEY_COUNT - 2));
}

} // namespace
} // namespace quibel
