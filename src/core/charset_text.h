// The machine's characters as Unicode text, for every place that shows
// them as text: listings, the screen text, tape names. A public header of
// the core: plain typed functions on bytes and characters.
//
// BASIC keeps its accented letters as codes 17 to 29; its screen routine
// shows each of them as a glyph of the EF9345's character set 0 below 0x20
// (é, code 18, is glyph 0x12; î, code 17, is glyph 0x0D...). The table
// holds both codes, so that the listing of a program and the screen that
// shows it read the same letters. The other glyphs of set 0 below 0x20
// (capitals with accents, fractions, arrows...) are only on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quibel {

struct MachineChar {
    uint8_t basic; // BASIC's character code (0: no BASIC code)
    uint8_t glyph; // the glyph of set 0 that shows it
    char32_t unicode;
};

inline constexpr MachineChar MACHINE_CHARS[] = {
    {17, 0x0D, U'î'}, {18, 0x12, U'é'}, {19, 0x08, U'ù'}, {20, 0x14, U'ï'}, {21, 0x15, U'ç'},
    {22, 0x16, U'û'}, {23, 0x17, U'à'}, {24, 0x04, U'â'}, {25, 0x19, U'è'}, {26, 0x1F, U'ô'},
    {27, 0x1B, U'ê'}, {28, 0x03, U'£'}, {29, 0x1D, U'½'}, {0, 0x01, U'Â'},  {0, 0x02, U'É'},
    {0, 0x05, U'Ç'},  {0, 0x06, U'Ë'},  {0, 0x07, U'À'},  {0, 0x09, U'È'},  {0, 0x0A, U'Œ'},
    {0, 0x0B, U'Ê'},  {0, 0x0C, U'←'},  {0, 0x0E, U'→'},  {0, 0x0F, U'↓'},  {0, 0x10, U'°'},
    {0, 0x11, U'±'},  {0, 0x13, U'ë'},  {0, 0x18, U'÷'},  {0, 0x1A, U'œ'},  {0, 0x1C, U'¼'},
    {0, 0x1E, U'¾'},
};

// The letter of a BASIC character code 17-29; 0 for any other code.
char32_t basic_char_unicode(uint8_t code);
// The BASIC code of an accented letter; 0 when BASIC has none.
uint8_t basic_char_from_unicode(char32_t letter);
// The letter a glyph of set 0 below 0x20 shows; 0 when it has none.
char32_t glyph_unicode(uint8_t glyph);

// Appends `c` as UTF-8.
void utf8_put(std::string& out, char32_t c);
// Decodes the UTF-8 sequence at `text[i]` into `c`: its length, or 0 when
// the bytes there are not valid UTF-8 (cut, overlong, a surrogate or past
// U+10FFFF).
std::size_t utf8_decode(std::string_view text, std::size_t i, char32_t& c);

// Bytes of the machine (a tape name...) as text safe for a terminal:
// printable ASCII as it is, BASIC's accented letters in UTF-8, any other
// byte as '?'.
std::string machine_text(std::string_view bytes);

} // namespace quibel
