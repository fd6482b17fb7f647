// The media and key map calls of the core as a frontend makes them: public
// headers only.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "core/key_map.h"
#include "core/sd_controller.h"
#include "core/system_ptr.h"
#include "core/tape_deck.h"

namespace quibel {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TapeDeckCore, AnImageGoesInAndOutAndItsStateIsSetAroundIt) {
    SystemPtr sys = system_create();
    EXPECT_FALSE(tape_state(*sys).loaded);
    EXPECT_TRUE(tape_image(*sys).empty());

    Bytes image = {1, 2, 3};
    // The vector handed in ends in TAPE_LOAD_SPARE bytes of room, which count toward the capacity
    // but not the length. Filling them with 0xEE makes any of them that showed up in tape_image
    // fail the comparison with {1, 2, 3}.
    image.resize(image.size() + TAPE_LOAD_SPARE, 0xEE);
    tape_insert(*sys, image);
    TapeState s = tape_state(*sys);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s.length, 3);
    EXPECT_EQ(s.capacity, 3 + TAPE_LOAD_SPARE);
    EXPECT_EQ(s.position, 0);
    EXPECT_FALSE(s.modified);
    EXPECT_EQ(Bytes(tape_image(*sys).begin(), tape_image(*sys).end()), (Bytes{1, 2, 3}));

    // The flags are taken; the position is kept on the tape (one past its
    // end is where a read at the end leaves it); the image's own fields are
    // not the caller's.
    for (const auto& [asked, kept] : {std::pair{99, 4}, {-5, 0}, {2, 2}}) {
        s = tape_state(*sys);
        // A tape of three bytes keeps positions 0 to 4, so 99 comes back as 4, -5 as 0, and 2
        // unchanged.
        s.position = asked;
        // These two contradict the deck on purpose: after the set the tape must still be loaded
        // with a length of 3.
        s.loaded = false;
        s.length = 50;
        s.modified = true;
        s.write_protected = false;
        s.actual_speed = true;
        s.sound_audible = false;
        s.decoded = true;
        s.writes_refused = true;
        s.undecodable = 7;
        tape_state_set(*sys, s);
        const TapeState got = tape_state(*sys);
        EXPECT_EQ(got.position, kept) << asked;
        EXPECT_TRUE(got.loaded);
        EXPECT_EQ(got.length, 3);
        EXPECT_TRUE(got.modified && !got.write_protected && got.actual_speed && !got.sound_audible);
        EXPECT_TRUE(got.decoded && got.writes_refused);
        EXPECT_EQ(got.undecodable, 7);
    }
    // The last round of the loop left the position at 2, so the rewind has something to undo.
    tape_rewind(*sys);
    EXPECT_EQ(tape_state(*sys).position, 0);

    // Taken out, the options stay; the motion reset forgets the origin.
    tape_image_clear(*sys);
    s = tape_state(*sys);
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.length, 0);
    // The loop set this flag, and it goes with the image, unlike write_protected and the decoding
    // marks checked below.
    EXPECT_FALSE(s.modified);
    EXPECT_TRUE(tape_image(*sys).empty());
    EXPECT_FALSE(s.write_protected);
    EXPECT_TRUE(s.decoded && s.writes_refused);
    tape_motion_reset(*sys);
    s = tape_state(*sys);
    EXPECT_FALSE(s.decoded || s.writes_refused);
    EXPECT_EQ(s.undecodable, 0);
}

// A card's file part held in memory.
class MemoryStorage final : public SdStorage {
  public:
    explicit MemoryStorage(Bytes bytes) : bytes_(std::move(bytes)) {}
    FileOutcome read(int64_t offset, std::span<uint8_t> out, size_t& got) override {
        // The offset is compared as a signed number first, because the unsigned subtraction would
        // wrap for an offset past the end. A read that crosses the end is cut short, with the
        // shortfall told only through got: 5000 bytes asked at 8000 of 10000 give 2000.
        got = offset < int64_t(bytes_.size()) ? std::min(out.size(), bytes_.size() - size_t(offset))
                                              : 0;
        std::copy_n(bytes_.begin() + std::ptrdiff_t(offset), got, out.begin());
        return {};
    }

  private:
    Bytes bytes_;
};

TEST(SdCore, ACardGoesInAndOutAndGivesItsFilePartBack) {
    SystemPtr sys = system_create();
    EXPECT_FALSE(sd_state(*sys).inserted);
    EXPECT_EQ(sd_state(*sys).capacity, 0);

    Bytes file(10000);
    // Byte n holds n modulo 256, so the part read from 4000 starts with 160.
    std::iota(file.begin(), file.end(), 0);
    // The storage gets its own copy of the bytes, which leaves file free to compare with.
    ASSERT_TRUE(sd_insert(*sys, std::make_unique<MemoryStorage>(file), int64_t(file.size())));
    SdState s = sd_state(*sys);
    EXPECT_TRUE(s.inserted);
    EXPECT_FALSE(s.modified);
    // The card is larger than its file by SD_PREFIX bytes, yet the offsets of sd_file_part count
    // from the start of the file: 4000 gives the file's byte 4000.
    EXPECT_EQ(s.capacity, SD_PREFIX + 10000);
    EXPECT_EQ(s.address, 0);
    Bytes part(5000); // across a page boundary
    ASSERT_TRUE(sd_file_part(*sys, 4000, part));
    EXPECT_EQ(part, Bytes(file.begin() + 4000, file.begin() + 9000));

    // Written back elsewhere, the card reads from there.
    Bytes elsewhere(file.size(), 0x5A);
    // The same range was read from the first storage just before, so getting 0x5A throughout shows
    // that nothing kept from that read is served again.
    sd_written_back(*sys, std::make_unique<MemoryStorage>(elsewhere));
    ASSERT_TRUE(sd_file_part(*sys, 4000, part));
    EXPECT_EQ(part, Bytes(5000, 0x5A));

    sd_eject(*sys);
    s = sd_state(*sys);
    EXPECT_FALSE(s.inserted);
    EXPECT_EQ(s.capacity, 0);
}

TEST(KeyMapCore, CodesAreSetInKeyOrderAndTheDefaultComesBack) {
    SystemPtr sys = system_create();
    // These are copied out because the span views the live map, which the calls below change.
    const std::vector<int32_t> fresh(key_map_codes(*sys).begin(), key_map_codes(*sys).end());
    ASSERT_EQ(fresh.size(), 75u);

    const int32_t two[] = {0x1E, 0x130};
    key_map_codes_set(*sys, two);
    const std::span<const int32_t> codes = key_map_codes(*sys);
    EXPECT_EQ(codes[0], 0x1E);
    EXPECT_EQ(codes[1], 0x130);
    EXPECT_TRUE(std::all_of(codes.begin() + 2, codes.end(), [](int32_t c) { return c == 0; }))
        << "keys past the codes given get no PC key";

    key_map_reset(*sys);
    // The span taken before the reset is read again here and must show the default codes, so a
    // reset has to refill the same storage.
    EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.end()), fresh);
}

} // namespace
} // namespace quibel
