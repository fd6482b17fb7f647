// PC key codes of the key map: conversion from Linux key codes and the key
// names the customisation window shows. A public header of the core.
//
// Key map codes are 9-bit PC set-1 scan codes, plus 0x100 for an extended
// (E0-prefixed) key, as the key map file stores them. Linux reports keys as
// evdev codes: Wayland gives them directly, X11 (and Qt's nativeScanCode on
// xcb) gives the evdev code + 8.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/keys.h"

namespace quibel {

// The key map's default: the PC key of each VG5000 key, indexed like
// `vg_key_table` (a US or French PC keyboard's key at the same place).
inline constexpr std::array<PcKey, KEY_COUNT> default_key_map{
    0x01D, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008, 0x009, 0x00A, // 0-9
    0x00B, 0x00E, 0x034, 0x033, 0x035, 0x01B, 0x032, 0x056, 0x14F, 0x00D, // 10-19
    0x00C, 0x147, 0x010, 0x011, 0x012, 0x013, 0x014, 0x015, 0x016, 0x017, // 20-29
    0x018, 0x019, 0x02B, 0x028, 0x00F, 0x01E, 0x01F, 0x020, 0x021, 0x022, // 30-39
    0x023, 0x024, 0x025, 0x026, 0x027, 0x01A, 0x153, 0x152, 0x02C, 0x02D, // 40-49
    0x02E, 0x02F, 0x030, 0x031, 0x03A, 0x01C, 0x148, 0x150, 0x02A, 0x039, // 50-59
    0x036, 0x14B, 0x14D, 0x04C, 0x051, 0x050, 0x04F, 0x11C, 0x000, 0x135, // 60-69
    0x049, 0x048, 0x047, 0x04E, 0x000,                                    // 70-74
};

// Offset of X11 key codes over evdev codes.
inline constexpr uint32_t X11_KEYCODE_OFFSET = 8;

// The key map code of an evdev key code; PC_KEY_NONE for a key that has no
// set-1 scan code (media keys beyond the common ones, mouse buttons...).
PcKey pc_key_from_evdev(uint32_t evdev_code);
// The same for an X11 key code (evdev + 8); codes below 8 give PC_KEY_NONE.
PcKey pc_key_from_x11(uint32_t x11_keycode);
// The evdev code of a key map code, or 0 when none converts to it.
uint32_t pc_key_to_evdev(PcKey code);

// English name of a key map code, by its US legend ("A", "Num 5", "Right
// Ctrl", "Enter"...); empty when the key has no name, for which the window
// shows "key text unknown". Bits above the 9 of the code are ignored.
std::string_view pc_key_name(PcKey code);

} // namespace quibel
