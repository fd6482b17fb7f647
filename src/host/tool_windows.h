// Entry points of the tool windows, called by the main window's menu
// commands and shortcuts. Each modeless window exists at most once: a call
// while it is open brings it to the front. The options dialog and the About
// box are modal and return when closed.
#pragma once

class QWidget;

namespace quibel {

class MainWindow;
struct DebugStop;

// "Settings..." (modal): the options dialog.
void options_dialog_show(MainWindow& main);
// "About QUIBEL..." and the first start (modal): the About box.
void about_box_show(MainWindow& main);
// The first start's About box: shown without blocking, so that the machine
// starts behind it. Returns the box.
QWidget* about_box_show_modeless(MainWindow& main);
// "QUIBEL help...": the help window.
void help_window_show(MainWindow& main);
// "Tape unit...": the tape unit window.
void tape_window_show(MainWindow& main);
// "Simulate keyboard...": the keyboard simulation window.
void keysim_window_show(MainWindow& main);
// "Keyboard mapping...": the key map window.
void keymap_window_show(MainWindow& main);
// "Graphic keyboard...": the clickable VG5000 keyboard.
void graphic_keyboard_show(MainWindow& main);
// "Debugger..." and F9: the debugger.
void debugger_window_show(MainWindow& main);

// Refreshes the open tape window (counter, file name, list, check boxes);
// nothing when it is closed. Called after tape loads, unloads, seeks and
// whenever the options change the tape settings.
void tape_window_refresh(MainWindow& main);
// The debugger stopped the machine: the debugger window shows where and why
// (opened when a breakpoint left set after closing it is hit).
void debugger_window_stopped(MainWindow& main, const DebugStop& stop);
// The machine was reset, reconfigured or restored: the open debugger window
// shows it again.
void debugger_window_machine_changed(MainWindow& main);

} // namespace quibel
