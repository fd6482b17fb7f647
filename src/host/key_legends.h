// PC keys named by the legend they carry in the user's keyboard layout, so
// that the key map window says "A" for the key an AZERTY keyboard marks A,
// where the US table says "Q".
//
// The layout is read with xkbcommon from the system's keyboard setting
// (/etc/default/keyboard, or the XKB_DEFAULT_* variables); every key event
// the program receives then teaches the legend its key really types, which
// wins over it. Keys that type no character (Shift, F1, arrows...) keep
// their names from pc_keys.h.
#pragma once

#include <QString>

#include <cstdint>

namespace quibel {

// The name to show for a key map code (a 9-bit PC scan code).
QString key_legend(int32_t code);

// Loads the legends of an xkb layout ("fr", "de"... with its variant, may
// be empty); false when xkbcommon does not know it. Called once by
// key_legend with the system's setting; tests call it with their own.
bool key_legends_load_layout(const char* layout, const char* variant);

// What a key event typed (`text`, without modifiers) for its X11 key code.
void key_legend_learn(uint32_t x11_keycode, const QString& text);

// Forgets everything (tests).
void key_legends_clear();

} // namespace quibel
