// Reading back the PNG files the emulator writes: every chunk's CRC, the
// chunk order, and the pixel rows inflated with zlib.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace quibel::test {

inline uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

struct PngPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> header; // IHDR data
    std::vector<uint8_t> rows;   // inflated IDAT: filter byte + RGB per row
};

// Reads a PNG file chunk by chunk, checking every CRC and the chunk order.
inline ::testing::AssertionResult png_read(const std::vector<uint8_t>& b, PngPicture& out) {
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 8 || std::memcmp(b.data(), signature, 8) != 0)
        return ::testing::AssertionFailure() << "no PNG signature";
    std::vector<uint8_t> packed;
    std::string order;
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t length = be32(b, at);
        if (at + 12 + length > b.size())
            return ::testing::AssertionFailure() << "chunk past the end";
        const std::string type(reinterpret_cast<const char*>(&b[at + 4]), 4);
        const uLong crc = crc32(0L, &b[at + 4], uInt(length + 4));
        if (crc != be32(b, at + 8 + length))
            return ::testing::AssertionFailure() << "bad CRC in " << type;
        const uint8_t* data = &b[at + 8];
        if (type == "IHDR")
            out.header.assign(data, data + length);
        else if (type == "IDAT")
            packed.insert(packed.end(), data, data + length);
        order += type + " ";
        at += 12 + length;
        if (type == "IEND" && at != b.size())
            return ::testing::AssertionFailure() << "bytes after IEND";
    }
    if (order.rfind("IHDR ", 0) != 0 || order.size() < 5 ||
        order.substr(order.size() - 5) != "IEND " || out.header.size() != 13)
        return ::testing::AssertionFailure() << "chunks: " << order;
    out.width = be32(out.header, 0);
    out.height = be32(out.header, 4);
    out.rows.resize(size_t(out.width * 3 + 1) * out.height);
    uLongf size = uLongf(out.rows.size());
    if (uncompress(out.rows.data(), &size, packed.data(), uLong(packed.size())) != Z_OK ||
        size != out.rows.size())
        return ::testing::AssertionFailure() << "IDAT does not inflate to the picture";
    return ::testing::AssertionSuccess();
}

// The RGB bytes of a picture read by png_read from another program's PNG
// (8-bit RGB, any of the five row filters): width x 3 bytes per row.
inline std::vector<uint8_t> png_rgb(const PngPicture& p) {
    const size_t stride = size_t(p.width) * 3;
    std::vector<uint8_t> out(stride * p.height);
    for (uint32_t y = 0; y < p.height; ++y) {
        const uint8_t* in = &p.rows[y * (stride + 1)];
        uint8_t* row = &out[y * stride];
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= 3 ? row[i - 3] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= 3 ? up[i - 3] : 0;
            int v = in[1 + i];
            switch (in[0]) {
            case 1:
                v += a;
                break;
            case 2:
                v += b;
                break;
            case 3:
                v += (a + b) / 2;
                break;
            case 4: {
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
            }
            row[i] = uint8_t(v);
        }
    }
    return out;
}

} // namespace quibel::test
