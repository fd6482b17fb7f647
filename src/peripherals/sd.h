// Placeholder record and entry points; the owner of this file fills them in.
// The signatures below are called from other subsystems: keep them.
#pragma once

#include <cstdint>

namespace quibel {

struct System;

struct SdController {};

void sd_port_write(System& sys, uint8_t value);
uint8_t sd_port_read(System& sys);
// Hard reset: write back a modified card, reload it and reset the controller.
void sd_hard_reset(System& sys);

} // namespace quibel
