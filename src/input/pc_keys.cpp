/*
 * Converts between PC key codes and Linux evdev codes and gives keys their names, all from one
 * constant table. Each lookup is a linear scan that returns the first match, so a new key takes
 * one row. X11 codes are reduced to evdev codes first and share that search. Unknown keys give
 * PC_KEY_NONE, 0 or an empty name, depending on the function.
 */
#include "core/pc_keys.h"

#include <array>

namespace quibel {

namespace {

// One row ties the three descriptions of a key together, for example 0x11C, 96 and "Num Enter";
// the main Enter is 0x01C and 28.
struct PcKeyInfo {
    PcKey code;       // set-1 scan code, + 0x100 when extended
    uint16_t evdev;   // Linux key code; 0: none
    const char* name; // US legend
};

// Sorted by code. Num Lock is reported extended and Pause not, as Windows key
// messages give them.
constexpr std::array pc_key_table = std::to_array<PcKeyInfo>({
    {0x001, 1, "Esc"},
    {0x002, 2, "1"},
    {0x003, 3, "2"},
    {0x004, 4, "3"},
    {0x005, 5, "4"},
    {0x006, 6, "5"},
    {0x007, 7, "6"},
    {0x008, 8, "7"},
    {0x009, 9, "8"},
    {0x00A, 10, "9"},
    {0x00B, 11, "0"},
    {0x00C, 12, "-"},
    {0x00D, 13, "="},
    {0x00E, 14, "Backspace"},
    {0x00F, 15, "Tab"},
    {0x010, 16, "Q"},
    {0x011, 17, "W"},
    {0x012, 18, "E"},
    {0x013, 19, "R"},
    {0x014, 20, "T"},
    {0x015, 21, "Y"},
    {0x016, 22, "U"},
    {0x017, 23, "I"},
    {0x018, 24, "O"},
    {0x019, 25, "P"},
    {0x01A, 26, "["},
    {0x01B, 27, "]"},
    {0x01C, 28, "Enter"},
    {0x01D, 29, "Ctrl"},
    {0x01E, 30, "A"},
    {0x01F, 31, "S"},
    {0x020, 32, "D"},
    {0x021, 33, "F"},
    {0x022, 34, "G"},
    {0x023, 35, "H"},
    {0x024, 36, "J"},
    {0x025, 37, "K"},
    {0x026, 38, "L"},
    {0x027, 39, ";"},
    {0x028, 40, "'"},
    {0x029, 41, "`"},
    {0x02A, 42, "Shift"},
    {0x02B, 43, "\\"},
    {0x02C, 44, "Z"},
    {0x02D, 45, "X"},
    {0x02E, 46, "C"},
    {0x02F, 47, "V"},
    {0x030, 48, "B"},
    {0x031, 49, "N"},
    {0x032, 50, "M"},
    {0x033, 51, ","},
    {0x034, 52, "."},
    {0x035, 53, "/"},
    {0x036, 54, "Right Shift"},
    {0x037, 55, "Num *"},
    {0x038, 56, "Alt"},
    {0x039, 57, "Space"},
    {0x03A, 58, "Caps Lock"},
    {0x03B, 59, "F1"},
    {0x03C, 60, "F2"},
    {0x03D, 61, "F3"},
    {0x03E, 62, "F4"},
    {0x03F, 63, "F5"},
    {0x040, 64, "F6"},
    {0x041, 65, "F7"},
    {0x042, 66, "F8"},
    {0x043, 67, "F9"},
    {0x044, 68, "F10"},
    {0x045, 119, "Pause"},
    {0x046, 70, "Scroll Lock"},
    {0x047, 71, "Num 7"},
    {0x048, 72, "Num 8"},
    {0x049, 73, "Num 9"},
    {0x04A, 74, "Num -"},
    {0x04B, 75, "Num 4"},
    {0x04C, 76, "Num 5"},
    {0x04D, 77, "Num 6"},
    {0x04E, 78, "Num +"},
    {0x04F, 79, "Num 1"},
    {0x050, 80, "Num 2"},
    {0x051, 81, "Num 3"},
    {0x052, 82, "Num 0"},
    {0x053, 83, "Num Del"},
    {0x054, 0, "Sys Req"},
    {0x056, 86, "< >"},
    {0x057, 87, "F11"},
    {0x058, 88, "F12"},
    {0x059, 117, "Num ="},
    {0x064, 183, "F13"},
    {0x065, 184, "F14"},
    {0x066, 185, "F15"},
    {0x067, 186, "F16"},
    {0x068, 187, "F17"},
    {0x069, 188, "F18"},
    {0x06A, 189, "F19"},
    {0x06B, 190, "F20"},
    {0x06C, 191, "F21"},
    {0x06D, 192, "F22"},
    {0x06E, 193, "F23"},
    {0x070, 93, "Katakana/Hiragana"},
    {0x073, 89, "Ro"},
    {0x076, 194, "F24"},
    {0x079, 92, "Henkan"},
    {0x07B, 94, "Muhenkan"},
    {0x07D, 124, "Yen"},
    {0x07E, 121, "Num ,"},
    {0x11C, 96, "Num Enter"},
    {0x11D, 97, "Right Ctrl"},
    {0x120, 113, "Mute"},
    {0x12E, 114, "Volume Down"},
    {0x130, 115, "Volume Up"},
    {0x135, 98, "Num /"},
    {0x137, 99, "Prnt Scrn"},
    {0x138, 100, "Right Alt"},
    {0x145, 69, "Num Lock"},
    {0x147, 102, "Home"},
    {0x148, 103, "Up"},
    {0x149, 104, "Page Up"},
    {0x14B, 105, "Left"},
    {0x14D, 106, "Right"},
    {0x14F, 107, "End"},
    {0x150, 108, "Down"},
    {0x151, 109, "Page Down"},
    {0x152, 110, "Insert"},
    {0x153, 111, "Delete"},
    {0x15B, 125, "Left Windows"},
    {0x15C, 126, "Right Windows"},
    {0x15D, 127, "Application"},
    {0x15E, 116, "Power"},
});

} // namespace

PcKey pc_key_from_evdev(uint32_t evdev_code) {
    // 0 marks a row without a Linux code, so without this test evdev code 0 would match the row of
    // Sys Req.
    if (evdev_code == 0)
        return PC_KEY_NONE;
    for (const auto& k : pc_key_table)
        if (k.evdev == evdev_code)
            return k.code;
    return PC_KEY_NONE;
}

PcKey pc_key_from_x11(uint32_t x11_keycode) {
    // The subtraction is unsigned: a code below 8 would wrap round to a huge number. Code 8 itself
    // becomes evdev 0 and gives PC_KEY_NONE; code 9 becomes 1, which is Esc.
    if (x11_keycode < X11_KEYCODE_OFFSET)
        return PC_KEY_NONE;
    return pc_key_from_evdev(x11_keycode - X11_KEYCODE_OFFSET);
}

// The code is compared as it is, without the mask pc_key_name applies. Sys Req is found but gives
// 0 as well, so 0 covers both an unknown key and one whose row has no Linux code.
uint32_t pc_key_to_evdev(PcKey code) {
    for (const auto& k : pc_key_table)
        if (k.code == code)
            return k.evdev;
    return 0;
}

std::string_view pc_key_name(PcKey code) {
    // Masking first lets a code carrying extra high bits still find its name. The extended bit
    // must survive it, since 0x047 is "Num 7" and 0x147 is "Home".
    const PcKey c = PcKey(uint32_t(code) & PC_KEY_MASK);
    for (const auto& k : pc_key_table)
        if (k.code == c)
            return k.name;
    return {};
}

} // namespace quibel
