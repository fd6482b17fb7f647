// Placeholder record and entry points; the owner of this file fills them in.
// The signatures below are called from other subsystems: keep them.
#pragma once

#include <cstdint>

namespace quibel {

struct System;

struct TapeDeck {};

void tape_trap_leader(System& sys);
void tape_trap_read(System& sys);
void tape_trap_write(System& sys);
// Hard reset: write back a modified tape and reload it (rewinds), no user interaction.
void tape_hard_reset(System& sys);

} // namespace quibel
