// The machine record as a frontend holds it: one whole VG5000 with its
// peripherals, made and destroyed by the core. Its contents are the core's
// own (machine/system.h); a frontend passes it to the core's functions.
#pragma once

#include <memory>

namespace quibel {

struct System;

struct SystemDelete {
    void operator()(System* sys) const noexcept;
};
using SystemPtr = std::unique_ptr<System, SystemDelete>;

// A machine with its memory mapped and no firmware: the frontend gives it
// the firmware images, then resets it.
SystemPtr system_create();

} // namespace quibel
