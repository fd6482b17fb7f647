// The debugger's values that the settings file keeps (System::debugger_values):
// the debugger reads and changes them there, the frontend loads and saves them.
#pragma once

#include "core/internal.h"

#include <cstdint>

namespace quibel {

struct DebuggerValues {
    int32_t breakpoint = 0;
    int32_t dump_address = 0;
    int32_t load_address = 0x4000;
    int32_t fill_byte = 0xFF;
};

} // namespace quibel
