// Key map file rules and the reassignment question.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/key_map_file.h"
#include "input/keyboard.h"
#include "machine/system.h"
#include "support/file_outcome_print.h"
#include "support/test_env.h"

namespace quibel {
namespace {

// Runs the key map's load, save, reset and assign functions on a real file in a temporary folder
// and checks both the map in memory and the bytes on disk. The fixture gives a test a new System
// with its keys released and a path where no file exists yet. Saving the default map leaves the
// disk untouched, so a test that needs a file first changes an entry and saves, or writes the
// bytes itself.
class KeyMapFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<System>();
        keys_release_all(*sys);
        path = (dir / "quibel.key").string();
    }
    // The temporary stream is destroyed at the end of the statement, which closes the file, so the
    // bytes are on disk before a load reads them. Opening it truncates, so a shorter case leaves
    // no tail of a longer one.
    void write_bytes(const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    bool exists() const { return std::filesystem::exists(path); }

    test::TempDir dir;
    std::string path;
    std::unique_ptr<System> sys;
};

TEST_F(KeyMapFileTest, MissingFileGivesTheDefaultAndReleasesKeys) {
    // One code in every entry cannot equal the default map, so the comparison below fails if the
    // load leaves the map alone.
    sys->keymap.code.fill(0x33);
    key_event(*sys, 22, false);
    joystick_button(*sys, 0, true);
    key_map_load(*sys, path);
    EXPECT_EQ(sys->keymap.code, default_key_map);
    EXPECT_EQ(sys->machine.port_latch[0x81], 0xFF);
    EXPECT_EQ(sys->machine.port_latch[0x07], 0xFF);
}

TEST_F(KeyMapFileTest, ChangedMapRoundTripsAsLittleEndianWords) {
    // 0x11D needs two bytes: the low one, 0x1D, goes to offset 0 and the high one, 0x01, to offset
    // 1.
    sys->keymap.code[0] = 0x11D;
    sys->keymap.code[74] = 0x1FF; // the highest code a key message gives
    ASSERT_TRUE(key_map_save(*sys, path));
    const auto bytes = test::read_file(path);
    // 75 entries of 4 bytes. The last, entry 74, starts at 4 * 74 = 296.
    ASSERT_EQ(bytes.size(), 300u);
    EXPECT_EQ(bytes[0], 0x1D);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[4], 0x02); // entry 1: the default "1" key
    EXPECT_EQ(bytes[296], 0xFF);
    EXPECT_EQ(bytes[297], 0x01);
    EXPECT_EQ(bytes[299], 0x00);

    const auto saved = sys->keymap.code;
    // Without this reset the comparison after the load would hold even if the load did nothing.
    sys->keymap.code = default_key_map;
    key_map_load(*sys, path);
    EXPECT_EQ(sys->keymap.code, saved);
}

TEST_F(KeyMapFileTest, DefaultMapWritesNothingAndKeepsAnOldFile) {
    // The result is true although no file appears: having nothing to write counts as success.
    ASSERT_TRUE(key_map_save(*sys, path));
    EXPECT_FALSE(exists());

    sys->keymap.code[5] = 0x3B;
    ASSERT_TRUE(key_map_save(*sys, path));
    sys->keymap.code = default_key_map;
    ASSERT_TRUE(key_map_save(*sys, path)); // confirmed with the default map
    ASSERT_TRUE(exists());
    key_map_load(*sys, path); // the old file is read again
    EXPECT_EQ(sys->keymap.code[5], 0x3B);
}

TEST_F(KeyMapFileTest, DefaultValuesDeleteTheFile) {
    sys->keymap.code[5] = 0x3B;
    ASSERT_TRUE(key_map_save(*sys, path));
    key_map_set_default(*sys, path);
    EXPECT_FALSE(exists());
    EXPECT_EQ(sys->keymap.code, default_key_map);
    key_map_set_default(*sys, path); // no file: fine
}

// A file of the wrong length or with a code no key message gives (300
// random bytes, say) would leave keys dead: it is refused, the default map is
// used and the file is left alone.
TEST_F(KeyMapFileTest, ABadFileIsRefusedForTheDefaultMap) {
    // Builds a complete file image of the default map and then overlays the given entries, so a
    // case differs from an acceptable file just in the entries it names.
    auto map_file = [](std::initializer_list<std::pair<int, uint32_t>> entries) {
        std::vector<uint8_t> bytes(300, 0);
        // Stores a code low byte first at 4 * index: 0x200 for entry 3 puts 00 02 00 00 at bytes
        // 12 to 15.
        auto put = [&bytes](int index, uint32_t code) {
            for (int b = 0; b < 4; ++b)
                bytes[size_t(4 * index + b)] = uint8_t(code >> (8 * b));
        };
        for (int i = 0; i < 75; ++i)
            put(i, uint32_t(default_key_map[size_t(i)]));
        for (auto [index, code] : entries)
            put(index, code);
        return bytes;
    };
    std::vector<uint8_t> longer = map_file({});
    // The first 300 bytes remain a good map, so the length alone is the reason to refuse it.
    longer.resize(310, 0x11);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        FileOutcome expected;
    };
    // For a wrong length the numbers are the size found and the 300 bytes needed. For bad content
    // the number is the byte offset of the entry: entry 3 gives 12. 0x200 is one above the highest
    // code, and 0xFFFFFFFE is -2 when read as a signed word.
    const Case cases[] = {
        {"empty", {}, file_outcome(FileError::wrong_size, 0, 300)},
        {"a fragment", {0x3B, 0, 0}, file_outcome(FileError::wrong_size, 3, 300)},
        {"two entries and a fragment",
         {0x3B, 0, 0, 0, 0x3C, 0x01, 0, 0, 0x99},
         file_outcome(FileError::wrong_size, 9, 300)},
        {"too long", longer, file_outcome(FileError::too_large, 310, 300)},
        {"code 0x200", map_file({{3, 0x200}}), file_outcome(FileError::bad_content, 12)},
        {"negative code", map_file({{0, 0xFFFFFFFEu}}), file_outcome(FileError::bad_content, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(c.bytes);
        // Filled again on each pass, or the default map left by the previous case would satisfy
        // the check.
        sys->keymap.code.fill(0x33);
        EXPECT_EQ(key_map_load(*sys, path), c.expected);
        EXPECT_EQ(sys->keymap.code, default_key_map);
        EXPECT_EQ(test::read_file(path), c.bytes);
    }
    // The highest code is accepted.
    write_bytes(map_file({{5, 0x1FF}}));
    EXPECT_TRUE(key_map_load(*sys, path));
    EXPECT_EQ(sys->keymap.code[5], 0x1FF);
}

TEST_F(KeyMapFileTest, SaveRefusesAFolderInPlaceOfTheFile) {
    std::filesystem::create_directory(path);
    // The map must differ from the default, or the save would succeed without touching the path.
    sys->keymap.code[1] = 0;
    EXPECT_FALSE(key_map_save(*sys, path));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(KeyMapFileTest, ReassigningAKeyInUseTakesItOnlyWhenAnswered) {
    const int a = vg_key_find("A"), q = vg_key_find("Q");
    // Read before the assignment, which clears this entry.
    const PcKey a_key = sys->keymap.code[a];

    // The last argument is the answer to the question whether to take a key that is already in
    // use.
    EXPECT_FALSE(key_map_assign(*sys, q, uint32_t(a_key), false));
    EXPECT_EQ(sys->keymap.code, default_key_map); // cancel changes nothing

    EXPECT_TRUE(key_map_assign(*sys, q, uint32_t(a_key) | 0xC000, true)); // high bits ignored
    EXPECT_EQ(sys->keymap.code[a], PC_KEY_NONE);
    EXPECT_EQ(sys->keymap.code[q], a_key);
    pc_key_event(*sys, uint32_t(a_key), false); // live at once: Q is pressed
    // The code's high part selects the row latch and its low three bits the bit, which goes to 0
    // on a press. A code of 0x23 would give latch 0x82 and the value 0xF7.
    EXPECT_EQ(sys->machine.port_latch[0x80 + (vg_key_table[q].code >> 4)],
              uint8_t(0xFF & ~(1 << (vg_key_table[q].code & 7))));
}

TEST_F(KeyMapFileTest, ReassigningItsOwnKeyKeepsIt) {
    const int k = vg_key_find("RET");
    // The key's present owner is the entry being assigned, and that still counts as in use. When
    // answered, clearing the old owner must not wipe out the new assignment.
    EXPECT_FALSE(key_map_assign(*sys, k, 0x01C, false));
    EXPECT_TRUE(key_map_assign(*sys, k, 0x01C, true));
    EXPECT_EQ(sys->keymap.code, default_key_map);
}

TEST_F(KeyMapFileTest, FreeKeyIsAssignedWithoutQuestion) {
    EXPECT_TRUE(key_map_assign(*sys, 68, 0x03C, false)); // F2 to button 2 of joystick 0
    EXPECT_EQ(sys->keymap.code[68], 0x03C);
    EXPECT_FALSE(key_map_assign(*sys, 68, 0x000, true)); // a key without scan code
    // Entries run from 0 to 74, so 75 is the first index out of range. Like the missing scan code
    // above, it is refused even with the question answered.
    EXPECT_FALSE(key_map_assign(*sys, 75, 0x03D, true));
    EXPECT_EQ(sys->keymap.code[68], 0x03C);
}

} // namespace
} // namespace quibel
