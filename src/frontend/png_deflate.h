// The two things a PNG file needs from a compression library: a zlib
// stream of the pixel rows and the chunks' CRC-32. Desktop builds take them
// from zlib (png_deflate_zlib.cpp); the web build, which has no zlib, writes
// stored (uncompressed) deflate blocks (png_deflate_stored.cpp).
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quibel {

// The zlib stream of `raw`; false when it cannot be made.
bool png_zlib_stream(std::span<const uint8_t> raw, std::vector<uint8_t>& out);
// CRC-32 (ISO 3309) of `data`.
uint32_t png_crc32(std::span<const uint8_t> data);

} // namespace quibel
