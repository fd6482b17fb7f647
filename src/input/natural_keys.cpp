/*
 * Makes host keys type the character they show by pressing the VG5000 key, with SHIFT when needed,
 * that gives it. A character becomes a code through sim_code_of, then a key by searching
 * key_typed_code backwards over the keys. natural_key_press records each stroke in nk.held, and
 * natural_key_release uses that record, so a release needs only the host key and matches its
 * press.
 */
#include "core/natural_keys.h"

#include "input/keyboard.h"
#include "input/keysim.h"

namespace quibel {

namespace {

// What BASIC types for the keys with a printable character: key index,
// alone, with SHIFT. Letters are added from their names.
struct TypedKey {
    int8_t key;
    uint8_t plain, shifted;
};

constexpr std::array<TypedKey, 20> typed_keys{{
    {1, '1', '#'},  {2, '2', '!'},  {3, '3', '"'},  {4, '4', VG_CODE_POUND}, {5, '5', '$'},
    {6, '6', '%'},  {7, '7', '&'},  {8, '8', '\''}, {9, '9', '('},           {10, '0', ')'},
    {12, ':', '*'}, {13, ';', '@'}, {14, ']', '['}, {16, ',', '/'},          {17, '<', '>'},
    {19, '+', '.'}, {20, '-', '?'}, {32, '*', '|'}, {33, '/', '_'},          {45, '=', '^'},
}};

constexpr int KEY_SPACE = 59;
constexpr int KEY_SHIFT = 58;

bool is_letter_key(int key) {
    if (key < 0 || key >= KEY_COUNT)
        return false;
    const char* name = vg_key_table[size_t(key)].name;
    return name[0] >= 'A' && name[0] <= 'Z' && name[1] == '\0';
}

} // namespace

uint8_t key_typed_code(int key, bool shift) {
    if (key == KEY_SPACE)
        return ' ';
    if (is_letter_key(key)) {
        const char letter = vg_key_table[size_t(key)].name[0];
        return uint8_t(shift ? letter : letter - 'A' + 'a');
    }
    for (const TypedKey& t : typed_keys)
        if (t.key == key)
            return shift ? t.shifted : t.plain;
    return 0;
}

KeyStroke key_stroke_for_code(uint8_t code) {
    if (code == 0)
        return {};
    // Plain strokes of all keys are tried before shifted ones, so a code found in both ways needs
    // no SHIFT: '*' gives key 32 alone, not SHIFT with key 12.
    for (bool shift : {false, true})
        for (int key = 0; key < KEY_FIRST_JOYSTICK; ++key)
            if (key_typed_code(key, shift) == code)
                return {int8_t(key), shift};
    return {};
}

KeyStroke key_stroke_for_char(uint32_t code_point) {
    if (code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0))
        return {};
    const uint8_t code = sim_code_of(code_point);
    // The simulation's table turns what it cannot type into '?': only a
    // real '?' is one.
    if (code == '?' && code_point != '?')
        return {};
    return key_stroke_for_code(code);
}

bool natural_key_press(System& sys, NaturalKeyboard& nk, uint32_t host_key, uint32_t code_point) {
    if (host_key == 0)
        return false;
    // A host key already held, as in auto-repeat, counts as handled but sends no second press.
    for (const auto& h : nk.held)
        if (h.host_key == host_key)
            return true;
    const KeyStroke stroke = key_stroke_for_char(code_point);
    if (stroke.key < 0)
        return false;
    for (auto& h : nk.held) {
        if (h.host_key != 0)
            continue;
        h = {host_key, stroke};
        // SHIFT follows the character, whatever shift the host key needed.
        if (stroke.shift)
            key_event(sys, KEY_SHIFT, false);
        key_event(sys, stroke.key, false);
        return true;
    }
    return false;
}

bool natural_key_release(System& sys, NaturalKeyboard& nk, uint32_t host_key) {
    if (host_key == 0)
        return false;
    for (auto& h : nk.held) {
        if (h.host_key != host_key)
            continue;
        const KeyStroke stroke = h.stroke;
        // The entry is emptied before the search below, so this stroke does not count as one that
        // still needs SHIFT. The key goes up first, then SHIFT once no other held stroke uses it.
        h = {};
        key_event(sys, stroke.key, true);
        if (stroke.shift) {
            bool still = false;
            for (const auto& other : nk.held)
                still = still || (other.host_key != 0 && other.stroke.shift);
            if (!still)
                key_event(sys, KEY_SHIFT, true);
        }
        return true;
    }
    return false;
}

// Forgets the strokes without sending any release; keys still down must be released by the caller
// first.
void natural_keys_clear(NaturalKeyboard& nk) {
    nk.held = {};
}

} // namespace quibel
