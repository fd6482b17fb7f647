// The debugger's values that the settings file keeps: the debugger window's
// breakpoint, dump and load addresses and fill byte. The debugger reads and
// changes them in the machine; a frontend loads and saves them with these
// calls. A public header of the core.
#pragma once

#include <cstdint>

namespace quibel {

struct System;

struct DebuggerValues {
    uint16_t breakpoint = 0;
    uint16_t dump_address = 0;
    uint16_t load_address = 0x4000;
    uint8_t fill_byte = 0xFF;
};

const DebuggerValues& debugger_values(const System& sys);
void debugger_values_set(System& sys, const DebuggerValues& values);

} // namespace quibel
