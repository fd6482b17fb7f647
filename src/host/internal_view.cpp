// The main window's internal view of the emulator, for the tool windows
// and tests: the one place of the window's own code that sees the core's
// internal records.
#include "core/emulator_internal.h"
#include "host/main_window.h"
#include "machine/system.h"

namespace quibel {

System& MainWindow::system() {
    return emulator_system(*emu_);
}

const System& MainWindow::system() const {
    return emulator_system(*emu_);
}

const std::int32_t& MainWindow::language_setting() const {
    // The texts follow the setting as it changes (options dialog, snapshot
    // restore).
    return system().settings.language;
}

} // namespace quibel
