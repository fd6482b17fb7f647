// Temporary stubs of the tool windows; each moves to its own source file.
#include "host/tool_windows.h"

namespace quibel {

void show_options_dialog(MainWindow&) {}
void show_about_box(MainWindow&) {}
void show_help_window(MainWindow&) {}
void show_tape_window(MainWindow&) {}
void show_keysim_window(MainWindow&) {}
void show_keymap_window(MainWindow&) {}
void show_graphic_keyboard(MainWindow&) {}
void show_debugger_window(MainWindow&) {}
void tape_window_refresh(MainWindow&) {}
bool debugger_window_open(const MainWindow&) { return false; }

} // namespace quibel
