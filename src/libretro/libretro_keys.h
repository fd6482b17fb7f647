// The frontend's key codes (RETROK_*) as Linux input codes, so that the
// keys reach the machine through the desktop's own positional key table.
#pragma once

#include <cstdint>

namespace quibel {

// How the frontend names the keys: a frontend on X11 gives the character of
// the user's layout (RETROK_a for the key that types "a"), so the key at a
// place has another name on an AZERTY keyboard than on a US one.
enum class HostLayout : uint8_t { us, azerty };

// The Linux input code (KEY_*) of the key a RETROK_* code names on a
// keyboard of `layout`; 0 for a key with none.
uint32_t libretro_key_to_evdev(unsigned retro_key, HostLayout layout = HostLayout::us);

} // namespace quibel
