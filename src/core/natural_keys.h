// Typing by character: which VG5000 key, with or without SHIFT, types a
// character in BASIC, and the "natural keyboard" that presses it for the
// character a host key produces (so that a QWERTY user's `"` is a `"`).
//
// The table is what the BASIC ROM's keyboard routine returns for each key of
// the matrix, alone and with SHIFT (the tests check it against BASIC 1.1).
// Letters alone give the small letter and with SHIFT the capital; in the
// machine's capitals mode (the default, MINUSCULE toggles it) both show as
// capitals. Host characters go through the keyboard simulation's character
// table (sim_code_of: ASCII, then the VG5000 codes of the accented letters,
// £ and ½). A public header of the core.
#pragma once

#include <array>
#include <cstdint>

namespace quibel {

struct System;

// VG5000 code of the pound sign (SHIFT + 4).
inline constexpr uint8_t VG_CODE_POUND = 28;

// The VG5000 key and SHIFT state that type one character; key -1: none.
struct KeyStroke {
    int8_t key = -1; // index into vg_key_table
    bool shift = false;
    bool operator==(const KeyStroke&) const = default;
};

// The code BASIC gets for key `key` alone or with SHIFT; 0 for keys that do
// not type a printable character (RET, arrows, LIST, DELTA...).
uint8_t key_typed_code(int key, bool shift);

// The stroke that types VG5000 code `code` (the plain key preferred to a
// shifted one); none for codes no key types.
KeyStroke key_stroke_for_code(uint8_t code);
// The stroke for a host character (a Unicode code point); none for control
// characters and characters the VG5000 keyboard lacks.
KeyStroke key_stroke_for_char(uint32_t code_point);

// The host keys held in natural mode and the strokes they pressed, so that
// each release lets go of what its press took, whatever the modifiers do
// meanwhile. SHIFT stays down while any held stroke needs it.
struct NaturalKeyboard {
    static constexpr int HELD_MAX = 8;
    struct Held {
        uint32_t host_key = 0; // the host's code for the physical key; 0: free slot
        KeyStroke stroke;
    };
    std::array<Held, HELD_MAX> held{};
};

// A host key that produced `code_point`: presses its stroke and remembers
// it under `host_key` (non-zero). False, with nothing pressed, when no key
// types the character or every slot is taken. A repeat of a held key does
// nothing and returns true.
bool natural_key_press(System& sys, NaturalKeyboard& nk, uint32_t host_key, uint32_t code_point);
// Releases what `host_key` pressed; false when it pressed nothing.
bool natural_key_release(System& sys, NaturalKeyboard& nk, uint32_t host_key);
// Forgets every held key (the matrix itself is released by the resets).
void natural_keys_clear(NaturalKeyboard& nk);

} // namespace quibel
