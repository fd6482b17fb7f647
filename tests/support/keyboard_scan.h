// The keyboard read as the BASIC ROM's scan reads it, for tests that press
// keys without running a program: each scan lets the next waiting key
// change in.
#pragma once

#include <cstdint>

#include "machine/system.h"

namespace quibel::test {

// `times` scans of rows 7 down to 0, each followed by both joystick bytes.
inline void keyboard_scan(System& sys, int times = 1) {
    for (int i = 0; i < times; ++i) {
        for (int r = 7; r >= 0; --r)
            io_in(sys, uint16_t(0x80 + r));
        io_in(sys, 0x07);
        io_in(sys, 0x08);
    }
}

} // namespace quibel::test
