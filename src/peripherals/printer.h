// Placeholder record and entry points; the owner of this file fills them in.
// The signatures below are called from other subsystems: keep them.
#pragma once

#include <cstdint>

namespace quibel {

struct System;

struct Printer {};

void printer_write(System& sys, uint8_t value);

} // namespace quibel
