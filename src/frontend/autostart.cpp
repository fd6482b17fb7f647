/*
 * Scans a tape image for its first BASIC or binary recording header and picks the command to type.
 */
#include "frontend/autostart.h"

#include <algorithm>

namespace quibel {

TapeStart tape_autostart(std::span<const uint8_t> d) {
    const size_t n = d.size();
    // The furthest byte tested is i + 41, so an image under 42 bytes skips the loop and gives
    // none.
    for (size_t i = 0; i + 41 < n; ++i) {
        if (d[i + 17] != 0x00 || d[i + 32] != 0xD6 || d[i + 41] != 0xD6)
            continue;
        if (!std::all_of(d.begin() + std::ptrdiff_t(i), d.begin() + std::ptrdiff_t(i + 10),
                         [](uint8_t b) { return b == 0xD3; }))
            continue;
        if (d[i + 10] == TAPE_TYPE_BASIC)
            return {TapeStartKind::basic, "CLOAD\rRUN\r"};
        if (d[i + 10] == TAPE_TYPE_BINARY)
            return {TapeStartKind::binary, "CLOADM\r"};
    }
    return {};
}

} // namespace quibel
