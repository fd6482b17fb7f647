// RETROK_* codes name the keys of a US keyboard; each is the Linux code of
// the key at that place.
#include "libretro/libretro_keys.h"

#include <libretro-common/libretro.h>
#include <linux/input-event-codes.h>

namespace quibel {

namespace {

// Links a frontend key code to the Linux code of a physical key position. In the tables below the
// first entry with a matching retro code wins.
struct KeyPair {
    unsigned retro;
    // Linux KEY_* code; none of the entries uses 0, which the lookup keeps for a key it does not
    // know.
    uint16_t evdev;
};

// US positions, also used for AZERTY where that layout's own table has no entry. The codes on the
// right feed the desktop's evdev table, so both have to mean the same key: RETROK_PRINT gives
// KEY_SYSRQ, 99, which is "Prnt Scrn" there, and RETROK_MENU gives KEY_COMPOSE, 127, which is
// "Application".
constexpr KeyPair KEY_PAIRS[] = {
    {RETROK_BACKSPACE, KEY_BACKSPACE},
    {RETROK_TAB, KEY_TAB},
    {RETROK_RETURN, KEY_ENTER},
    {RETROK_PAUSE, KEY_PAUSE},
    {RETROK_ESCAPE, KEY_ESC},
    {RETROK_SPACE, KEY_SPACE},
    {RETROK_QUOTE, KEY_APOSTROPHE},
    {RETROK_COMMA, KEY_COMMA},
    {RETROK_MINUS, KEY_MINUS},
    {RETROK_PERIOD, KEY_DOT},
    {RETROK_SLASH, KEY_SLASH},
    {RETROK_0, KEY_0},
    {RETROK_1, KEY_1},
    {RETROK_2, KEY_2},
    {RETROK_3, KEY_3},
    {RETROK_4, KEY_4},
    {RETROK_5, KEY_5},
    {RETROK_6, KEY_6},
    {RETROK_7, KEY_7},
    {RETROK_8, KEY_8},
    {RETROK_9, KEY_9},
    {RETROK_SEMICOLON, KEY_SEMICOLON},
    {RETROK_EQUALS, KEY_EQUAL},
    {RETROK_LEFTBRACKET, KEY_LEFTBRACE},
    {RETROK_BACKSLASH, KEY_BACKSLASH},
    {RETROK_RIGHTBRACKET, KEY_RIGHTBRACE},
    {RETROK_BACKQUOTE, KEY_GRAVE},
    {RETROK_a, KEY_A},
    {RETROK_b, KEY_B},
    {RETROK_c, KEY_C},
    {RETROK_d, KEY_D},
    {RETROK_e, KEY_E},
    {RETROK_f, KEY_F},
    {RETROK_g, KEY_G},
    {RETROK_h, KEY_H},
    {RETROK_i, KEY_I},
    {RETROK_j, KEY_J},
    {RETROK_k, KEY_K},
    {RETROK_l, KEY_L},
    {RETROK_m, KEY_M},
    {RETROK_n, KEY_N},
    {RETROK_o, KEY_O},
    {RETROK_p, KEY_P},
    {RETROK_q, KEY_Q},
    {RETROK_r, KEY_R},
    {RETROK_s, KEY_S},
    {RETROK_t, KEY_T},
    {RETROK_u, KEY_U},
    {RETROK_v, KEY_V},
    {RETROK_w, KEY_W},
    {RETROK_x, KEY_X},
    {RETROK_y, KEY_Y},
    {RETROK_z, KEY_Z},
    {RETROK_DELETE, KEY_DELETE},
    {RETROK_KP0, KEY_KP0},
    {RETROK_KP1, KEY_KP1},
    {RETROK_KP2, KEY_KP2},
    {RETROK_KP3, KEY_KP3},
    {RETROK_KP4, KEY_KP4},
    {RETROK_KP5, KEY_KP5},
    {RETROK_KP6, KEY_KP6},
    {RETROK_KP7, KEY_KP7},
    {RETROK_KP8, KEY_KP8},
    {RETROK_KP9, KEY_KP9},
    {RETROK_KP_PERIOD, KEY_KPDOT},
    {RETROK_KP_DIVIDE, KEY_KPSLASH},
    {RETROK_KP_MULTIPLY, KEY_KPASTERISK},
    {RETROK_KP_MINUS, KEY_KPMINUS},
    {RETROK_KP_PLUS, KEY_KPPLUS},
    {RETROK_KP_ENTER, KEY_KPENTER},
    {RETROK_KP_EQUALS, KEY_KPEQUAL},
    {RETROK_UP, KEY_UP},
    {RETROK_DOWN, KEY_DOWN},
    {RETROK_RIGHT, KEY_RIGHT},
    {RETROK_LEFT, KEY_LEFT},
    {RETROK_INSERT, KEY_INSERT},
    {RETROK_HOME, KEY_HOME},
    {RETROK_END, KEY_END},
    {RETROK_PAGEUP, KEY_PAGEUP},
    {RETROK_PAGEDOWN, KEY_PAGEDOWN},
    {RETROK_F1, KEY_F1},
    {RETROK_F2, KEY_F2},
    {RETROK_F3, KEY_F3},
    {RETROK_F4, KEY_F4},
    {RETROK_F5, KEY_F5},
    {RETROK_F6, KEY_F6},
    {RETROK_F7, KEY_F7},
    {RETROK_F8, KEY_F8},
    {RETROK_F9, KEY_F9},
    {RETROK_F10, KEY_F10},
    {RETROK_F11, KEY_F11},
    {RETROK_F12, KEY_F12},
    {RETROK_NUMLOCK, KEY_NUMLOCK},
    {RETROK_CAPSLOCK, KEY_CAPSLOCK},
    {RETROK_SCROLLOCK, KEY_SCROLLLOCK},
    {RETROK_RSHIFT, KEY_RIGHTSHIFT},
    {RETROK_LSHIFT, KEY_LEFTSHIFT},
    {RETROK_RCTRL, KEY_RIGHTCTRL},
    {RETROK_LCTRL, KEY_LEFTCTRL},
    {RETROK_RALT, KEY_RIGHTALT},
    {RETROK_LALT, KEY_LEFTALT},
    {RETROK_LSUPER, KEY_LEFTMETA},
    {RETROK_RSUPER, KEY_RIGHTMETA},
    {RETROK_MENU, KEY_COMPOSE},
    {RETROK_PRINT, KEY_SYSRQ},
    {RETROK_OEM_102, KEY_102ND},
};

// The names an AZERTY keyboard gives to keys whose US names differ: the
// letters that move and the digit row, whose unshifted characters are
// symbols there.
constexpr KeyPair AZERTY_PAIRS[] = {
    {RETROK_a, KEY_Q},
    {RETROK_q, KEY_A},
    {RETROK_z, KEY_W},
    {RETROK_w, KEY_Z},
    {RETROK_m, KEY_SEMICOLON},
    {RETROK_COMMA, KEY_M},
    {RETROK_SEMICOLON, KEY_COMMA},
    {RETROK_COLON, KEY_DOT},
    {RETROK_EXCLAIM, KEY_SLASH},
    {RETROK_AMPERSAND, KEY_1},
    {RETROK_QUOTEDBL, KEY_3},
    {RETROK_QUOTE, KEY_4},
    {RETROK_LEFTPAREN, KEY_5},
    {RETROK_MINUS, KEY_6},
    {RETROK_UNDERSCORE, KEY_8},
    {RETROK_RIGHTPAREN, KEY_MINUS},
    {RETROK_CARET, KEY_LEFTBRACE},
    {RETROK_DOLLAR, KEY_RIGHTBRACE},
    {RETROK_ASTERISK, KEY_BACKSLASH},
    {RETROK_LESS, KEY_102ND},
};

} // namespace

uint32_t libretro_key_to_evdev(unsigned retro_key, HostLayout layout) {
    // The AZERTY table must come first, because several codes stand in both tables with different
    // positions. RETROK_a gives KEY_Q here but KEY_A from the general table, and RETROK_COMMA
    // gives KEY_M instead of KEY_COMMA. A code not listed here, such as RETROK_e or RETROK_F1,
    // falls through to the US positions.
    if (layout == HostLayout::azerty)
        for (const KeyPair& k : AZERTY_PAIRS)
            if (k.retro == retro_key)
                return k.evdev;
    // With the US layout this is the only table searched, so codes listed just for AZERTY, such as
    // RETROK_COLON or RETROK_DOLLAR, end in 0.
    for (const KeyPair& k : KEY_PAIRS)
        if (k.retro == retro_key)
            return k.evdev;
    // Not an error: keyboard_event tests for 0 and then sends no key by position, so a key such as
    // RETROK_F13 has no place on the machine.
    return 0;
}

} // namespace quibel
