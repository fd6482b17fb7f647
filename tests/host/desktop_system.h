// The machine record behind a main window, for tests that set up or check
// the core's state directly (the desktop program itself stays on the facade).
#pragma once

#include "frontend/emulator_internal.h"
#include "host/main_window.h"

namespace quibel {

inline FrontendSystem& desktop_system(MainWindow& window) {
    return emulator_system(window.emulator());
}

inline const FrontendSystem& desktop_system(const MainWindow& window) {
    return emulator_system(window.emulator());
}

} // namespace quibel
