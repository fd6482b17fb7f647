// A zlib stream of stored deflate blocks: valid for every PNG reader,
// uncompressed. For builds without zlib.
#include "frontend/png_deflate.h"

#include <array>

namespace quibel {

namespace {

constexpr std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = crc_table();

} // namespace

bool png_zlib_stream(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
    constexpr size_t BLOCK = 65535;
    out.clear();
    out.reserve(raw.size() + raw.size() / BLOCK * 5 + 11);
    out.push_back(0x78); // deflate, 32 KB window
    out.push_back(0x01); // no dictionary, fastest; the header's check
    size_t at = 0;
    do {
        const size_t n = std::min(BLOCK, raw.size() - at);
        out.push_back(at + n == raw.size() ? 1 : 0); // final block flag, stored
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(adler >> (8 * i)));
    return true;
}

uint32_t png_crc32(std::span<const uint8_t> data) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t byte : data)
        c = CRC_TABLE[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace quibel
