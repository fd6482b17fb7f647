/*
 * Converts between the machine's character codes and Unicode by scanning MACHINE_CHARS, and
 * between Unicode and UTF-8. The lookups return 0 for no match, which machine_text uses to choose
 * between utf8_put and '?'. No state is kept between calls.
 */
#include "core/charset_text.h"

namespace quibel {

// Entries whose basic is 0 are skipped, otherwise code 0 would come back as Â, the first of them.
char32_t basic_char_unicode(uint8_t code) {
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
    for (const MachineChar& c : MACHINE_CHARS)
        if (c.glyph == glyph)
            return c.unicode;
    return 0;
}

void utf8_put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // For é (0xE9), 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The caller keeps i below text.size(), as the first byte is read unchecked. On a return of 0, c
// may hold a partial value.
std::size_t utf8_decode(std::string_view text, std::size_t i, char32_t& c) {
    const auto b0 = uint8_t(text[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = uint8_t(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (b & 0x3Fu);
    }
    // The bytes C0 80 decode to 0, below the two-byte minimum 0x80, so they are refused as
    // overlong.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

std::string machine_text(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        // 0x7F (DEL) is a control character, so it is left out and ends as '?'.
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
