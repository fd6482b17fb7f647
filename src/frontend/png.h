// PNG files: 8-bit RGB, no interlace, deflated with zlib.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quibel {

inline constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The file of a `width` x `height` picture whose pixels are given as
// 0x00RRGGBB values, row by row from the top (`stride` values from one row
// to the next, every `step`-th value of a row taken). Empty when the
// picture is empty or compression fails.
std::vector<uint8_t> png_encode(const uint32_t* pixels, int width, int height, int stride,
                                int step);

} // namespace quibel
