// The internal view of an Emulator: the machine record itself with the
// frontend's records beside it, for the debugger and the other tool windows
// of the desktop program, and for tests.
// Hosts that stay on the public surface never include this.
#pragma once

#include "frontend/library.h"

#include "core/internal.h"
#include "frontend/emulator.h"
#include "frontend/frontend_system.h"

namespace quibel {

FrontendSystem& emulator_system(Emulator& emulator);
const FrontendSystem& emulator_system(const Emulator& emulator);

} // namespace quibel
