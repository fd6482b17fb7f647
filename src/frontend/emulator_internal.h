// The internal view of an Emulator: the machine record itself, for the
// debugger and the other tool windows of the desktop program, and for tests.
// Hosts that stay on the public surface never include this.
#pragma once

#include "frontend/library.h"

#include "core/internal.h"
#include "frontend/emulator.h"

namespace quibel {

System& emulator_system(Emulator& emulator);
const System& emulator_system(const Emulator& emulator);

} // namespace quibel
