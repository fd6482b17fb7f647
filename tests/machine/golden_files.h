// The golden run's fixtures: reading and writing them, and telling what
// changed between two runs in the emulator's own terms (register names,
// RAM addresses, screen rectangles, text lines).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quibel::test {

// Fixtures are kept small: runs of equal 32-bit words (zero RAM, plain
// screen areas) are stored once with their count.
std::vector<uint8_t> rle_pack(std::span<const uint8_t> bytes);
// False when `packed` is not a valid packing.
bool rle_unpack(std::span<const uint8_t> packed, std::vector<uint8_t>& bytes);

enum class GoldenKind : uint8_t { raw, text, snapshot, screenshot };

// What differs between the expected and the actual file, one line per run of
// changed bytes (named fields for snapshots, pixel rectangles for
// screenshots, line numbers for texts); empty when they are equal.
std::string golden_explain(GoldenKind kind, std::span<const uint8_t> expected,
                           std::span<const uint8_t> actual);

} // namespace quibel::test
