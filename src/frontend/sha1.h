// SHA-1 (FIPS 180-4), used to recognise firmware images by their content.
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quibel {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest sha1(std::span<const uint8_t> data);
// The digest as 40 lower-case hexadecimal digits.
std::string sha1_hex(const Sha1Digest& digest);

} // namespace quibel
