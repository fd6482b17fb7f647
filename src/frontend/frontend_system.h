// The frontend's machine record: the machine beside the desktop's records,
// which only the frontend library reads and writes (its settings and
// snapshot files). The core sees the System part alone.
#pragma once

#include "frontend/library.h"

#include "core/internal.h"
#include "frontend/media_files.h"
#include "frontend/settings.h"
#include "machine/system.h"

namespace quibel {

struct FrontendSystem : System {
    SnapshotState snapshot;
    Settings settings;
    MediaFiles media;
};

} // namespace quibel
