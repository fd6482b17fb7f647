#include <vector>

#include <gtest/gtest.h>

#include "frontend/autostart.h"

namespace quibel {
namespace {

// A recording header as the ROM writes it: ten 0xD3, the type, the name,
// zeros, then ten 0xD6 starting 32 bytes in.
std::vector<uint8_t> header(uint8_t type) {
    std::vector<uint8_t> h(10, 0xD3);
    h.push_back(type);
    for (char c : {'G', 'A', 'M', 'E'})
        h.push_back(uint8_t(c));
    h.resize(32, 0);
    h.insert(h.end(), 10, 0xD6);
    h.insert(h.end(), {0x07, 0x4A, 0x0A, 0x00});
    return h;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TapeAutostart, TheFirstBasicOrMemoryRecordingChoosesTheCommand) {
    const std::vector<uint8_t> noise = {0x00, 0xD3, 0xD3, 0x12};
    std::vector<uint8_t> cut = header(TAPE_TYPE_BASIC);
    cut.resize(41);
    struct Case {
        std::vector<uint8_t> image;
        TapeStartKind kind;
        const char* command;
    } cases[] = {
        {header(TAPE_TYPE_BASIC), TapeStartKind::basic, "CLOAD\rRUN\r"},
        {noise + header(TAPE_TYPE_BINARY) + header(TAPE_TYPE_BASIC), TapeStartKind::binary,
         "CLOADM\r"},
        {header(0x58) + header(TAPE_TYPE_BASIC), TapeStartKind::basic, "CLOAD\rRUN\r"},
        {header(0x58), TapeStartKind::none, ""},
        {{}, TapeStartKind::none, ""},
        {noise, TapeStartKind::none, ""},
        // Cut before its last 0xD6: not a header.
        {cut, TapeStartKind::none, ""},
    };
    for (const Case& c : cases) {
        const TapeStart s = tape_autostart(c.image);
        EXPECT_EQ(s.kind, c.kind) << c.image.size();
        EXPECT_EQ(s.command, c.command) << c.image.size();
    }
}

} // namespace
} // namespace quibel
