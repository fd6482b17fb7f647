// The main window's internal view of the emulator, for the debugger (which
// shows and edits the machine's records) and for tests. Built into
// quibel_host_tools, the desktop's internal view; the main window's own
// code stays on the public facade.
#include "frontend/emulator_internal.h"
#include "host/main_window.h"
#include "machine/system.h"

namespace quibel {

System& MainWindow::system() {
    return emulator_system(*emu_);
}

const System& MainWindow::system() const {
    return emulator_system(*emu_);
}

} // namespace quibel
