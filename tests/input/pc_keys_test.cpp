// Linux key codes to key map codes, and key names.
#include <gtest/gtest.h>

#include "core/pc_keys.h"

namespace quibel {
namespace {

// Checks the conversions between Linux evdev codes, X11 keycodes and the codes a key map stores,
// and the names given to those codes. Fixed pairs are converted in both directions, then the keys
// of the default map are sent there and back, and last come single names. These are plain function
// calls without a System.
TEST(PcKeys, EvdevCodesConvertToSetOneScanCodes) {
    struct Case {
        uint32_t evdev;
        PcKey code;
    };
    const Case cases[] = {
        {1, 0x001},   {14, 0x00E},  {16, 0x010},  {28, 0x01C},  {29, 0x01D},  {42, 0x02A},
        {54, 0x036},  {58, 0x03A},  {69, 0x145},  {71, 0x047},  {76, 0x04C},  {83, 0x053},
        {86, 0x056},  {87, 0x057},  {88, 0x058},  {96, 0x11C},  {97, 0x11D},  {98, 0x135},
        {99, 0x137},  {100, 0x138}, {102, 0x147}, {103, 0x148}, {104, 0x149}, {105, 0x14B},
        {106, 0x14D}, {107, 0x14F}, {108, 0x150}, {109, 0x151}, {110, 0x152}, {111, 0x153},
        {119, 0x045}, {125, 0x15B}, {0, 0},       {84, 0},      {240, 0},     {0x10000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc_key_from_evdev(c.evdev), c.code) << c.evdev;
        // X11 keycodes are the evdev codes plus 8.
        if (c.evdev != 0) {
            EXPECT_EQ(pc_key_from_x11(c.evdev + 8), c.code) << c.evdev;
        }
        // Four rows convert to 0, so 0 cannot be turned back into one evdev code.
        if (c.code != 0) {
            EXPECT_EQ(pc_key_to_evdev(c.code), c.evdev) << c.evdev;
        }
    }
    // 7 is below the offset of 8 and has no evdev code; 38 - 8 is 30, which is 0x1E.
    EXPECT_EQ(pc_key_from_x11(7), PC_KEY_NONE);
    EXPECT_EQ(pc_key_from_x11(38), 0x01E); // X11 "a" on a PC keyboard
}

TEST(PcKeys, EveryDefaultKeyIsReachableAndNamed) {
    for (int i = 0; i < KEY_COUNT; ++i) {
        const PcKey c = default_key_map[i];
        if (c == PC_KEY_NONE)
            continue;
        SCOPED_TRACE(vg_key_table[i].name);
        EXPECT_EQ(pc_key_from_evdev(pc_key_to_evdev(c)), c);
        EXPECT_FALSE(pc_key_name(c).empty());
    }
}

TEST(PcKeys, Names) {
    EXPECT_EQ(pc_key_name(0x01E), "A");
    EXPECT_EQ(pc_key_name(0x04C), "Num 5");
    // Bit 8 alone separates the keypad's Enter, 0x11C, from the main one, 0x01C.
    EXPECT_EQ(pc_key_name(0x11C), "Num Enter");
    EXPECT_EQ(pc_key_name(0x01C), "Enter");
    EXPECT_EQ(pc_key_name(0x11D), "Right Ctrl");
    EXPECT_EQ(pc_key_name(0x02B), "\\");
    EXPECT_EQ(pc_key_name(0x1E | 0x1000000), "A"); // only the 9-bit code counts
    EXPECT_TRUE(pc_key_name(0x07F).empty());
    EXPECT_TRUE(pc_key_name(0).empty());
}

} // namespace
} // namespace quibel
