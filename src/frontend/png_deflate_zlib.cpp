/*
 * Leaves packing and checksum to zlib.
 */
#include "frontend/png_deflate.h"

#include <zlib.h>

namespace quibel {

bool png_zlib_stream(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
    uLongf packed_size = compressBound(uLong(raw.size()));
    // compress2 needs worst-case room up front, then sets packed_size to the length really
    // written, to which the vector is cut.
    out.resize(packed_size);
    if (compress2(out.data(), &packed_size, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    out.resize(packed_size);
    return true;
}

uint32_t png_crc32(std::span<const uint8_t> data) {
    return uint32_t(crc32(0L, data.data(), uInt(data.size())));
}

} // namespace quibel
