// Placeholder record and entry points; the owner of this file fills them in.
// The signatures below are called from other subsystems: keep them.
#pragma once

#include <cstdint>

namespace quibel {

struct System;

struct KeyMap {};

// Hard reset: reload the key map (and set the keyboard and joystick latches to 0xFF).
void key_map_load(System& sys);

} // namespace quibel
