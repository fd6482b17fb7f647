#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "support/test_env.h"

namespace quibel {
namespace {

// Text of display row r (1-24) as the 40-column renderers find it: the
// character code is plane 2 in the 2-byte mode, plane 1 in the 3-byte mode.
std::string display_row(const Ef9345& v, int r) {
    const int y = r + (v.ror & 0x1F) - 1;
    const int plane = v.renderer == Renderer::render_short ? 0x800 : 0;
    std::string text;
    for (int c = 0; c < 40; ++c) {
        char ch = char(v.vram[(v.display_base + plane + y * 64 + c) & VRAM_MASK] & 0x7F);
        text += (ch >= 32 && ch < 127) ? ch : '.';
    }
    return text;
}

TEST(Boot, Basic11ProgramsTheVideoAndPrintsItsBanner) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    test::RecordingHost host;
    auto sys = test::basic11_system(host, dir);
    ASSERT_TRUE(sys->firmware.has_basic11) << "basic11.rom missing in " << dir;
    for (int i = 0; i < 3 * 20000; ++i) // three seconds of 20 kHz samples
        scheduler_run(*sys, 4000 / 20);

    // The ROM's EF9345 set-up table: (address byte, data) pairs, R0 = command
    // (0x28 first, then 0x20) and R1 = value with execute (0x29),
    // for TGS, MAT, PAT, DOR and ROR.
    const auto& rom = sys->firmware.basic11;
    const uint8_t start[] = {0x28, 0x81, 0x29};
    auto it = std::search(rom.begin(), rom.end(), std::begin(start), std::end(start));
    ASSERT_NE(it, rom.end()) << "set-up table not found in the ROM";
    const size_t t = size_t(it - rom.begin());
    const Ef9345& v = sys->video;
    EXPECT_EQ(v.tgs, rom[t + 3]);
    EXPECT_EQ(rom[t + 5], 0x82);
    EXPECT_EQ(v.mat, rom[t + 7]);
    EXPECT_EQ(rom[t + 9], 0x83);
    EXPECT_EQ(v.pat, rom[t + 11]);
    EXPECT_EQ(rom[t + 13], 0x84);
    EXPECT_EQ(v.dor, rom[t + 15]);
    EXPECT_EQ(rom[t + 17], 0x87);
    EXPECT_EQ(v.ror, rom[t + 19]);

    // Derived state follows the registers: 2-byte mode when PAT bit 7 is set
    // with TGS bits 6-7 clear; display base from ROR bits 5-7.
    ASSERT_TRUE((v.pat & 0x80) && (v.tgs & 0xC0) == 0) << "the ROM chose another mode";
    EXPECT_EQ(v.renderer, Renderer::render_short);
    EXPECT_EQ(v.display_base, ((v.ror & 0x20) ? 0x2000 : 0) + ((v.ror & 0x40) ? 0x1000 : 0));
    EXPECT_EQ(v.border_cell[0], v.mat & 7);

    std::string screen;
    for (int r = 1; r <= 24; ++r)
        screen += display_row(v, r) + "\n";
    // The banner is printed in double size: each letter twice, on two rows.
    EXPECT_NE(screen.find("VVGG  55000000  BBAASSIICC"), std::string::npos) << screen;
    EXPECT_NE(screen.find("version 1.1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n.Ok"), std::string::npos) << screen;

    // 150 frames of 31 lines in 12,000,000 cycles.
    EXPECT_GE(host.refreshes, 149);
    EXPECT_LE(host.refreshes, 151);
}

} // namespace
} // namespace quibel
