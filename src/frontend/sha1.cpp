/*
 * Computes the SHA-1 digest of a byte span in one call and turns digests into hex text. Whole
 * 64-byte blocks are hashed straight from the input; what remains is copied into a zeroed buffer,
 * padded and hashed last. Both go through the same block function, which updates the five-word
 * state in place.
 */
#include "frontend/sha1.h"

namespace quibel {

namespace {

// n must stay within 1 to 31: at 0 the right shift would be by 32, which is undefined.
constexpr uint32_t rol(uint32_t v, int n) {
    return v << n | v >> (32 - n);
}

void sha1_block(std::array<uint32_t, 5>& h, const uint8_t* block) {
    std::array<uint32_t, 80> w{};
    for (int i = 0; i < 16; ++i)
        w[size_t(i)] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
                       uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    for (size_t i = 16; i < 80; ++i)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (size_t i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20)
            f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40)
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60)
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else
            f = b ^ c ^ d, k = 0xCA62C1D6;
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        // The order matters: each variable takes its neighbour's value before that neighbour is
        // overwritten.
        e = d, d = c, c = rol(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

} // namespace

Sha1Digest sha1(std::span<const uint8_t> data) {
    std::array<uint32_t, 5> h{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    size_t pos = 0;
    for (; pos + 64 <= data.size(); pos += 64)
        sha1_block(h, data.data() + pos);
    // Last block(s): the rest, 0x80, zeros, then the length in bits.
    std::array<uint8_t, 128> tail{};
    const size_t rest = data.size() - pos;
    for (size_t i = 0; i < rest; ++i)
        tail[i] = data[pos + i];
    tail[rest] = 0x80;
    // The 0x80 and the 8 length bytes must fit too: a rest of 55 makes 64, one block; 56 makes 65
    // and takes two.
    const size_t tail_size = rest + 1 + 8 <= 64 ? 64 : 128;
    const uint64_t bits = uint64_t(data.size()) * 8;
    // Filled from the last byte backwards, so the length is stored big-endian.
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 1 - size_t(i)] = uint8_t(bits >> (8 * i));
    for (size_t b = 0; b < tail_size; b += 64)
        sha1_block(h, tail.data() + b);
    Sha1Digest out{};
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = 0; j < 4; ++j)
            out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
    return out;
}

std::string sha1_hex(const Sha1Digest& digest) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s;
    s.reserve(40);
    for (uint8_t b : digest) {
        s += HEX[b >> 4];
        s += HEX[b & 15];
    }
    return s;
}

} // namespace quibel
