// The user's keyboard layout, as far as the keyboard modes care: whether it
// is AZERTY, the layout the machine's own keyboard and the default key map
// have, where the keys typing by position are right, or another one, for
// which typing by character (the natural keyboard) is.
#pragma once

#include <QByteArray>

#include <memory>

#include <xkbcommon/xkbcommon.h>

namespace quibel {

// What the key at the place of a US keyboard's Q and W types: "a" and "z"
// make an AZERTY layout (French, Belgian), whatever its other keys.
bool keyboard_layout_is_azerty(char32_t at_q, char32_t at_w);

// The key state of an xkb layout and variant ("fr", "be", "us", "fr"
// "bepo"...) compiled by xkbcommon, which keeps its keymap and context
// alive; null for a layout xkbcommon does not know.
using XkbState = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>;
XkbState keyboard_layout_compile(const char* layout, const char* variant);

// The same for an xkb layout and variant ("fr", "be", "us", "fr" "bepo"...);
// false for a layout xkbcommon does not know.
bool keyboard_layout_is_azerty(const char* layout, const char* variant);

// The user's layout now: the X server's keyboard map in its current group
// when the program runs on X11; else the system's setting
// (keyboard_layout_system); else the input locale (French of France,
// Belgium, Luxembourg or Monaco).
bool keyboard_layout_is_azerty();

// XKBLAYOUT and XKBVARIANT of /etc/default/keyboard (the first layout of a
// list), or the XKB_DEFAULT_* variables; empty when neither says.
void keyboard_layout_system(QByteArray& layout, QByteArray& variant);

} // namespace quibel
