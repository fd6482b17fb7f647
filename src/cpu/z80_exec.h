// Z80 execution core (templates on the Bus type described in cpu/z80.h).
// Work in progress: the instruction groups follow.
#pragma once

#include "cpu/z80.h"

namespace quibel {

template <class Bus> int32_t cpu_run(CpuRegs& r, Bus& bus, int32_t budget) {
    (void)bus;
    r.budget = budget;
    return 0;
}

template <class Bus> void cpu_interrupt(CpuRegs& r, Bus& bus, uint16_t value) {
    (void)r;
    (void)bus;
    (void)value;
}

} // namespace quibel
