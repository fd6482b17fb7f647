// Shared set-up of the machine tests: a heap System with a recording host
// and made-up firmware images (each byte a function of its address).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/system.h"
#include "support/recording_host.h"

namespace quibel::test {

inline std::unique_ptr<System> make_system(RecordingHost& host) {
    auto sys = std::make_unique<System>();
    sys->host = &host;
    for (int i = 0; i < 16384; ++i) {
        sys->firmware.basic10[i] = uint8_t(i ^ 0x10);
        sys->firmware.basic11[i] = uint8_t(i ^ 0x11);
    }
    for (int i = 0; i < 4096; ++i)
        sys->firmware.vxdos[i] = uint8_t(0xD0 + i);
    return sys;
}

} // namespace quibel::test
