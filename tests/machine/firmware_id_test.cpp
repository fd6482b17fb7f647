/*
 * Checks how firmware images are hashed, surveyed across folders and added to the ROM folder.
 * Synthetic files of chosen sizes drive the size, name and folder rules, and because their
 * contents match no known dump they come out as unknown even when accepted. Tests that need a
 * recognised hash take real images from the firmware folder instead. The survey result is indexed
 * by slot: BASIC 1.0, BASIC 1.1, character generator, then VxDOS.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/firmware_id.h"
#include "machine/sha1.h"
#include "state/settings.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

std::string hex_of(const std::string& text) {
    return sha1_hex(sha1(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// Byte i is i * 7 + seed, cut to eight bits: seed 3 starts 3, 10, 17. Different seeds make images
// of one size differ. Missing parent folders are created.
void write(const fs::path& p, size_t size, uint8_t seed = 0) {
    fs::create_directories(p.parent_path());
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + seed);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // caller reads it.
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(size));
}

TEST(Sha1, StandardVectorsAcrossThePaddingBoundaries) {
    EXPECT_EQ(hex_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the length no longer fits the first padded block.
    EXPECT_EQ(hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes is exactly 15,625 blocks of 64, so the padding and length need a block of
    // their own.
    EXPECT_EQ(hex_of(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(FirmwareSurvey, EachImageIsFoundMissingOfTheWrongSizeOrUnknown) {
    test::TempDir dir;
    const fs::path a = dir / "a", b = dir / "b";
    write(a / "basic11.rom", 1000);        // wrong size, but another folder has it
    write(b / "vg5k11.bin", 16384);        // the alternative name
    write(a / "ef9345-charset.rom", 8191); // only this one: wrong size
    write(b / "basic10.rom", 16384, 3);
    write(a / "basic10.rom", 16384, 5); // the first folder wins
    Settings s;
    // Turning the VY5040 on is what makes VxDOS a needed image.
    s.vy5040_enabled = 1;
    const std::vector<fs::path> folders = {a, b};
    const FirmwareReport r = firmware_survey(s, folders);

    // The size is right but the hash is not a known one, which is still usable: unknown, not an
    // error.
    EXPECT_EQ(r[0].state, FirmwareState::unknown);
    EXPECT_EQ(r[0].file, a / "basic10.rom");
    // The default settings select BASIC 1.1, so BASIC 1.0 is looked for without being needed.
    EXPECT_FALSE(r[0].needed);
    EXPECT_EQ(r[1].state, FirmwareState::unknown);
    // The 1,000-byte file in the first folder does not end the search, and the alternative name in
    // the second is accepted.
    EXPECT_EQ(r[1].file, b / "vg5k11.bin");
    EXPECT_EQ(r[1].sha1.size(), 40u);
    EXPECT_TRUE(r[1].needed);
    // A wrong size is reported here because no folder holds a good image for this slot.
    EXPECT_EQ(r[2].state, FirmwareState::wrong_size);
    EXPECT_EQ(r[2].size, 8191u);
    EXPECT_EQ(r[3].state, FirmwareState::missing);
    EXPECT_TRUE(r[3].needed) << "VxDOS with the VY5040";
    EXPECT_FALSE(firmware_complete(r));

    // Every image appears in the text at once, the missing one with its folders.
    const std::string text = firmware_report_text(r, folders);
    EXPECT_NE(text.find("wrong-size"), std::string::npos) << text;
    EXPECT_NE(text.find("vxdos.rom, 4096 bytes, in " + a.string() + ", " + b.string()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("unknown, used as is"), std::string::npos) << text;
}

TEST(FirmwareSurvey, TheSharedDumpsAreRecognised) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    Settings s;
    const std::vector<fs::path> folders = {dir};
    const FirmwareReport r = firmware_survey(s, folders);
    EXPECT_EQ(r[1].state, FirmwareState::found);
    EXPECT_EQ(r[1].sha1, "58eccce33cc21fc17bc83921018f531b8001eda3");
    ASSERT_NE(r[1].identified, nullptr);
    EXPECT_EQ(r[2].state, FirmwareState::found);
    EXPECT_EQ(r[2].sha1, "d0ef530be33bfc296314e7152302d95fdf9520fc");
    // Completeness depends on what the settings need, here the defaults.
    EXPECT_TRUE(firmware_complete(r));
}

// The size picks the slot: 8,192 bytes is the character generator and 4,096 is VxDOS. At 16,384
// bytes either BASIC fits, so a telling file name decides first and the basic_rom setting after
// it: VG5K10.BIN goes to basic10.rom although the setting says 1.
TEST(FirmwareAdd, ImagesGoToTheirCanonicalNamesAndOthersAreRefused) {
    test::TempDir dir;
    const fs::path roms = dir / "share/quibel/roms";
    struct Case {
        const char* name;
        size_t size;
        int basic_rom;
        FirmwareAddStatus status;
        // Null when the image is refused and there is no target to compare.
        const char* target;
    } cases[] = {
        {"chars.bin", 8192, 1, FirmwareAddStatus::added, "ef9345-charset.rom"},
        {"dos.bin", 4096, 1, FirmwareAddStatus::added, "vxdos.rom"},
        {"VG5K10.BIN", 16384, 1, FirmwareAddStatus::added, "basic10.rom"},
        {"rom.bin", 16384, 1, FirmwareAddStatus::added, "basic11.rom"},
        {"other.bin", 16384, 0, FirmwareAddStatus::added, "basic10.rom"},
        {"big.bin", 16385, 1, FirmwareAddStatus::wrong_size, nullptr},
        {"empty.bin", 0, 1, FirmwareAddStatus::wrong_size, nullptr},
    };
    for (const Case& c : cases) {
        write(dir / "in" / c.name, c.size, 9);
        Settings s;
        s.basic_rom = c.basic_rom;
        // The cases share one ROM folder, and both VG5K10.BIN and other.bin end as basic10.rom, so
        // adding over an existing file must also succeed.
        const FirmwareAddResult r = firmware_add(dir / "in" / c.name, roms, s);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.target == nullptr)
            continue;
        EXPECT_EQ(r.target, roms / c.target) << c.name;
        EXPECT_EQ(r.state, FirmwareState::unknown);
        EXPECT_EQ(test::read_file(r.target), test::read_file(dir / "in" / c.name)) << c.name;
    }
    EXPECT_EQ(firmware_add(dir / "no-such-file", roms, Settings{}).status,
              FirmwareAddStatus::unreadable);
    // A folder given in place of a file counts as unreadable.
    EXPECT_EQ(firmware_add(dir.path(), roms, Settings{}).status, FirmwareAddStatus::unreadable);
}

TEST(FirmwareAdd, AKnownDumpIsNamedWhateverItsFileName) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    test::TempDir tmp;
    fs::copy_file(dir / "basic11.rom", tmp / "basic10.rom"); // a misleading name
    Settings s;
    // The setting and the file name both point to BASIC 1.0, so only the recognised contents can
    // lead to the BASIC 1.1 slot.
    s.basic_rom = 0;
    const FirmwareAddResult r = firmware_add(tmp / "basic10.rom", tmp / "roms", s);
    EXPECT_EQ(r.status, FirmwareAddStatus::added);
    EXPECT_EQ(r.slot, FirmwareSlot::basic11);
    EXPECT_EQ(r.state, FirmwareState::found);
    EXPECT_EQ(r.target, tmp / "roms/basic11.rom");
}

} // namespace
} // namespace quibel
