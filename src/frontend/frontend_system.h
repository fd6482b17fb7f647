// The frontend's machine record: the machine beside the records that only
// the frontend library reads and writes (its settings and snapshot files).
// The core sees the machine alone (`core`).
#pragma once

#include "frontend/library.h"

#include "core/host.h"
#include "core/system_ptr.h"
#include "frontend/media_files.h"
#include "frontend/settings.h"

namespace quibel {

struct FrontendSystem {
    FrontendSystem() : owned(system_create()), core(*owned) {}
    FrontendSystem(const FrontendSystem&) = delete;
    FrontendSystem& operator=(const FrontendSystem&) = delete;

    SystemPtr owned;
    System& core;
    SnapshotState snapshot;
    Settings settings;
    MediaFiles media;
};

// Where the machine's warnings go: the frontend's own go there too.
inline Host& host_of(FrontendSystem& sys) {
    return system_host(sys.core);
}

} // namespace quibel
