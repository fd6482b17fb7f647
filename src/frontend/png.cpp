/*
 * Builds a complete PNG file in memory. The pixels are first copied into rows of RGB bytes, which
 * png_zlib_stream packs as one stream; the result is then wrapped in IHDR, IDAT and IEND chunks,
 * each closed by its CRC.
 */
#include "frontend/png.h"

#include "frontend/png_deflate.h"

namespace quibel {

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    // PNG numbers go most significant byte first: 336 (0x150) is written as 00 00 01 50.
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Length, type, data, then the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data) {
    put_be32(out, uint32_t(data.size()));
    // Taken after the length, which the CRC must not cover.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, png_crc32({out.data() + start, out.size() - start}));
}

} // namespace

std::vector<uint8_t> png_encode(const uint32_t* pixels, int width, int height, int stride,
                                int step) {
    if (pixels == nullptr || width <= 0 || height <= 0 || step <= 0)
        return {};
    // Each row: filter byte 0 (none), then red, green, blue per pixel.
    const size_t row_bytes = 1 + size_t(width) * 3;
    // The filter byte counts in the size: a row 336 pixels wide takes 1 + 336 * 3 = 1009 bytes.
    std::vector<uint8_t> raw(row_bytes * size_t(height));
    uint8_t* p = raw.data();
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + size_t(y) * size_t(stride);
        *p++ = 0;
        for (int x = 0; x < width; ++x) {
            // With a step of 3, x = 2 reads row[6]. The top byte of the value is dropped.
            const uint32_t v = row[size_t(x) * size_t(step)];
            *p++ = uint8_t(v >> 16);
            *p++ = uint8_t(v >> 8);
            *p++ = uint8_t(v);
        }
    }
    std::vector<uint8_t> packed;
    if (!png_zlib_stream(raw, packed))
        return {};

    std::vector<uint8_t> out(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    std::vector<uint8_t> header;
    put_be32(header, uint32_t(width));
    put_be32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, filters, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

} // namespace quibel
