// The frontend's key codes (RETROK_*) as Linux input codes, so that the
// keys reach the machine through the desktop's own positional key table.
#pragma once

#include <cstdint>

namespace quibel {

// The Linux input code (KEY_*) of a RETROK_* code; 0 for a key with none.
uint32_t libretro_key_to_evdev(unsigned retro_key);

} // namespace quibel
