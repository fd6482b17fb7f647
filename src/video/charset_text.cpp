/*
 * Translates between machine character codes and Unicode by linear search of MACHINE_CHARS, where
 * the first match wins, and encodes the result as UTF-8.
 */
#include "video/charset_text.h"

namespace quibel {

char32_t basic_char_unicode(uint8_t code) {
    // Entries with basic 0 are skipped, so code 0 returns 0, the same as no match.
    for (const MachineChar& c : MACHINE_CHARS)
        if (c.basic != 0 && c.basic == code)
            return c.unicode;
    return 0;
}

uint8_t basic_char_from_unicode(char32_t letter) {
    for (const MachineChar& c : MACHINE_CHARS)
        if (c.basic != 0 && c.unicode == letter)
            return c.basic;
    return 0;
}

char32_t glyph_unicode(uint8_t glyph) {
    // No zero test here: glyph 0 is looked up like the others.
    for (const MachineChar& c : MACHINE_CHARS)
        if (c.glyph == glyph)
            return c.unicode;
    return 0;
}

void utf8_put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // U+00E9 gives 0xC3, 0xA9.
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        // Three bytes hold 16 bits, so c must not exceed 0xFFFF.
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string machine_text(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // Plain char may be signed; unsigned keeps codes from 0x80 up positive for the range test
        // and lookup.
        const uint8_t b = uint8_t(ch);
        if (b >= 0x20 && b < 0x7F)
            out.push_back(ch);
        else if (const char32_t u = basic_char_unicode(b); u != 0)
            utf8_put(out, u);
        else
            out.push_back('?');
    }
    return out;
}

} // namespace quibel
