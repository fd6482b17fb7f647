/*
 * Checks the SHA-1 code, the survey that looks for ROM images in a list of folders, and the
 * routine that copies a new image into the roms folder. The tests build small fake images in
 * temporary folders, so their hashes match no known dump and they count as unknown. Three tests
 * work on real dumps instead, since recognition by hash can't be shown with made-up bytes. Survey
 * results are indexed by slot: 0 is basic10, 1 basic11, 2 the character set and 3 vxdos.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/firmware_id.h"
#include "frontend/sha1.h"
#include "machine/machine.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

// The length comes from size(), not from a terminator, so empty text gives an empty span and zero
// bytes would be hashed too.
std::string hex_of(const std::string& text) {
    return sha1_hex(sha1(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// Byte i is i * 7 + seed, cut to 8 bits: seed 3 gives 3, 10, 17 and so on. Two seeds below 256
// differ at every position, so images of equal size but different seeds never compare equal. An
// existing file at the path is overwritten.
void write(const fs::path& p, size_t size, uint8_t seed = 0) {
    // An ofstream doesn't create folders, so the parents must exist before it opens the file.
    fs::create_directories(p.parent_path());
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + seed);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // caller reads or measures it.
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(size));
}

TEST(Sha1, StandardVectorsAcrossThePaddingBoundaries) {
    EXPECT_EQ(hex_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the length no longer fits the first padded block.
    EXPECT_EQ(hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1,000,000 bytes are exactly 15625 blocks of 64, so the padding takes a whole block of its
    // own.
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
    MachineOptions s;
    // This is what makes vxdos.rom needed; no folder holds one, so slot 3 must come out as
    // missing.
    s.vy5040_enabled = 1;
    const std::vector<fs::path> folders = {a, b};
    const FirmwareReport r = firmware_survey(s, folders);

    // Unknown means the size fits but the hash matches no known dump.
    EXPECT_EQ(r[0].state, FirmwareState::unknown);
    EXPECT_EQ(r[0].file, a / "basic10.rom");
    EXPECT_FALSE(r[0].needed);
    EXPECT_EQ(r[1].state, FirmwareState::unknown);
    EXPECT_EQ(r[1].file, b / "vg5k11.bin");
    EXPECT_EQ(r[1].sha1.size(), 40u);
    EXPECT_TRUE(r[1].needed);
    // With no better candidate in either folder, the 8191-byte file is reported with its real size
    // rather than as missing.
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
    MachineOptions s;
    const std::vector<fs::path> folders = {dir};
    const FirmwareReport r = firmware_survey(s, folders);
    EXPECT_EQ(r[1].state, FirmwareState::found);
    EXPECT_EQ(r[1].sha1, "58eccce33cc21fc17bc83921018f531b8001eda3");
    ASSERT_NE(r[1].identified, nullptr);
    EXPECT_EQ(r[2].state, FirmwareState::found);
    EXPECT_EQ(r[2].sha1, "d0ef530be33bfc296314e7152302d95fdf9520fc");
    EXPECT_TRUE(firmware_complete(r));
}

TEST(FirmwareAdd, ImagesGoToTheirCanonicalNamesAndOthersAreRefused) {
    test::TempDir dir;
    // Nothing here creates this folder, so firmware_add has to make the missing levels itself.
    const fs::path roms = dir / "share/quibel/roms";
    struct Case {
        const char* name;
        size_t size;
        int basic_rom;
        FirmwareAddStatus status;
        // Null marks a refused image, which has no target to check.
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
        MachineOptions s;
        s.basic_rom = BasicRom(c.basic_rom);
        // A folder of its own: no image is in use for the slot yet.
        const FirmwareAddResult r = firmware_add(dir / "in" / c.name, roms / c.name, s);
        EXPECT_EQ(r.status, c.status) << c.name;
        // Must come before the path is built below, because a null name can't be appended to a
        // path.
        if (c.target == nullptr)
            continue;
        EXPECT_EQ(r.target, roms / c.name / c.target) << c.name;
        EXPECT_TRUE(r.kept.empty()) << c.name;
        EXPECT_EQ(r.state, FirmwareState::unknown);
        EXPECT_EQ(test::read_file(r.target), test::read_file(dir / "in" / c.name)) << c.name;
    }
    EXPECT_EQ(firmware_add(dir / "no-such-file", roms, MachineOptions{}).status,
              FirmwareAddStatus::unreadable);
    EXPECT_EQ(firmware_add(dir.path(), roms, MachineOptions{}).status,
              FirmwareAddStatus::unreadable);
}

// The file name and the selected BASIC both point to basic10, yet the hash outranks them and the
// image lands in the basic11 slot.
TEST(FirmwareAdd, AKnownDumpIsNamedWhateverItsFileName) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    test::TempDir tmp;
    fs::copy_file(dir / "basic11.rom", tmp / "basic10.rom"); // a misleading name
    MachineOptions s;
    s.basic_rom = BasicRom::basic_10;
    const FirmwareAddResult r = firmware_add(tmp / "basic10.rom", tmp / "roms", s);
    EXPECT_EQ(r.status, FirmwareAddStatus::added);
    EXPECT_EQ(r.slot, FirmwareSlot::basic11);
    EXPECT_EQ(r.state, FirmwareState::found);
    EXPECT_EQ(r.target, tmp / "roms/basic11.rom");
}

// The steps share one roms folder and build on each other, so their order matters: each expected
// .old name depends on the replacements made before it.
TEST(FirmwareAdd, TheImageInUseIsReplacedOnlyWhenAskedAndKeptAside) {
    test::TempDir dir;
    const fs::path roms = dir / "roms", share = dir / "share";
    write(roms / "basic11.rom", 16384, 1);
    write(dir / "in/rom.bin", 16384, 2);
    write(dir / "in/other.bin", 16384, 3);
    const MachineOptions s;
    // Taken before the first call, as the reference for both the untouched image and the later
    // .old copy.
    const auto before = test::read_file(roms / "basic11.rom");

    // Without a fourth argument the call only asks, and reports the image in the way through
    // existing.
    FirmwareAddResult r = firmware_add(dir / "in/rom.bin", roms, s);
    EXPECT_EQ(r.status, FirmwareAddStatus::replace_asked);
    EXPECT_EQ(r.existing, roms / "basic11.rom");
    EXPECT_EQ(r.existing_state, FirmwareState::unknown);
    EXPECT_EQ(test::read_file(roms / "basic11.rom"), before) << "nothing written before the answer";
    EXPECT_FALSE(fs::exists(roms / "basic11.rom.old"));

    r = firmware_add(dir / "in/rom.bin", roms, s, FirmwareReplace::replace);
    EXPECT_EQ(r.status, FirmwareAddStatus::added);
    EXPECT_EQ(r.kept, roms / "basic11.rom.old");
    EXPECT_EQ(test::read_file(r.kept), before);
    EXPECT_EQ(test::read_file(roms / "basic11.rom"), test::read_file(dir / "in/rom.bin"));

    // A second replacement keeps both earlier images.
    r = firmware_add(dir / "in/other.bin", roms, s, FirmwareReplace::replace);
    // The name .old is already taken, so the next free suffix is used instead of overwriting the
    // oldest copy.
    EXPECT_EQ(r.kept, roms / "basic11.rom.old2");
    EXPECT_EQ(test::read_file(r.kept), test::read_file(dir / "in/rom.bin"));
    EXPECT_EQ(test::read_file(roms / "basic11.rom.old"), before);

    // The same content again changes nothing.
    r = firmware_add(dir / "in/other.bin", roms, s, FirmwareReplace::replace);
    // Equal content is detected even when replacement was requested, so repeating an add doesn't
    // pile up copies.
    EXPECT_EQ(r.status, FirmwareAddStatus::already_there);
    EXPECT_FALSE(fs::exists(roms / "basic11.rom.old3"));

    // The image in use may be in another folder of the search, which a new
    // file in the roms folder would shadow: asked too, and left in place.
    write(share / "ef9345-charset.rom", 8192, 4);
    write(dir / "in/chars.bin", 8192, 5);
    const std::vector<fs::path> folders = {roms, share};
    r = firmware_add(dir / "in/chars.bin", roms, s, FirmwareReplace::ask, folders);
    EXPECT_EQ(r.status, FirmwareAddStatus::replace_asked);
    EXPECT_EQ(r.existing, share / "ef9345-charset.rom");
    r = firmware_add(dir / "in/chars.bin", roms, s, FirmwareReplace::replace, folders);
    EXPECT_EQ(r.status, FirmwareAddStatus::added);
    // The roms folder held no character set, so there was nothing to rename; the image in share
    // stays but now comes second in the search.
    EXPECT_TRUE(r.kept.empty());
    EXPECT_TRUE(fs::exists(share / "ef9345-charset.rom"));

    // An unusable file at the target is not asked about, but kept.
    write(roms / "vxdos.rom", 1000);
    write(dir / "in/dos.bin", 4096, 6);
    r = firmware_add(dir / "in/dos.bin", roms, s);
    // Added without the replace argument, since a 1000-byte file can't serve as the 4096-byte
    // image.
    EXPECT_EQ(r.status, FirmwareAddStatus::added);
    EXPECT_EQ(r.existing_state, FirmwareState::wrong_size);
    // The size of 1000 shows that the set-aside file is the earlier one, not the new image.
    EXPECT_EQ(fs::file_size(roms / "vxdos.rom.old"), 1000u);
}

TEST(FirmwareAdd, AnUnknownImageNeverSilentlyReplacesAKnownDump) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    test::TempDir tmp;
    // copy_file doesn't create the destination folder.
    fs::create_directories(tmp / "roms");
    fs::copy_file(dir / "basic11.rom", tmp / "roms/basic11.rom");
    write(tmp / "rom.bin", 16384, 7);
    const FirmwareAddResult r = firmware_add(tmp / "rom.bin", tmp / "roms", MachineOptions{});
    EXPECT_EQ(r.status, FirmwareAddStatus::replace_asked);
    EXPECT_EQ(r.state, FirmwareState::unknown);
    EXPECT_EQ(r.existing_state, FirmwareState::found);
    // A recognised dump carries its identification, so the caller can tell the user what would be
    // replaced.
    ASSERT_NE(r.existing_identified, nullptr);
    EXPECT_EQ(test::read_file(tmp / "roms/basic11.rom"), test::read_file(dir / "basic11.rom"));
}

} // namespace
} // namespace quibel
