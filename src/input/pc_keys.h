// PC key codes of the key map: conversion from Linux key codes and the key
// names the customisation window shows.
//
// Key map codes are 9-bit PC set-1 scan codes, plus 0x100 for an extended
// (E0-prefixed) key, as the key map file stores them. Linux reports keys as
// evdev codes: Wayland gives them directly, X11 (and Qt's nativeScanCode on
// xcb) gives the evdev code + 8.
#pragma once

#include "core/internal.h"

#include <cstdint>
#include <string_view>

#include "input/keyboard.h"

namespace quibel {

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
