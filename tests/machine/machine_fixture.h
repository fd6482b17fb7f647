// Shared set-up of the machine tests: a heap System with a recording host
// and made-up firmware images (each byte a function of its address).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/firmware_files.h"
#include "frontend/frontend_system.h"
#include "machine/firmware.h"
#include "machine/machine.h"
#include "machine/system.h"
#include "support/recording_host.h"

namespace quibel::test {

// `Record` is System, or the frontend's record for tests of its files.
inline System& core_of(System& sys) {
    return sys;
}
inline System& core_of(FrontendSystem& sys) {
    return sys.core;
}

template <class Record = System> std::unique_ptr<Record> make_system(RecordingHost& host) {
    auto record = std::make_unique<Record>();
    System* sys = &core_of(*record);
    sys->host = &host;
    for (int i = 0; i < 16384; ++i) {
        sys->firmware.basic10[i] = uint8_t(i ^ 0x10);
        sys->firmware.basic11[i] = uint8_t(i ^ 0x11);
    }
    for (int i = 0; i < 4096; ++i)
        sys->firmware.vxdos[i] = uint8_t(0xD0 + i);
    return record;
}

// A System with the real firmware of `folder` loaded, its RAM set and reset:
// the start of a boot. The caller checks firmware.has_basic11.
inline std::unique_ptr<System> basic11_system(RecordingHost& host,
                                              const std::filesystem::path& folder) {
    auto sys = std::make_unique<System>();
    sys->host = &host;
    const std::vector<std::filesystem::path> folders = {folder};
    firmware_load(*sys, folders);
    if (sys->firmware.has_basic11) {
        machine_set_ram_bounds(*sys);
        hard_reset(*sys);
    }
    return sys;
}

} // namespace quibel::test
