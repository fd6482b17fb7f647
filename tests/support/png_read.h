// Reading back the PNG files the emulator writes: every chunk's CRC, the
// chunk order, and the pixel rows inflated with zlib.
#pragma once

#include <cstdint>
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

} // namespace quibel::test
