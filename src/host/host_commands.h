// The main window's file and machine commands: the host's dialogs and
// message boxes around the emulator's calls. The emulator never asks: the
// file is chosen (or the question answered) here, then the emulator acts,
// and its answer is shown here.
#pragma once

namespace quibel {

class MainWindow;

// "Load tape": the mounted tape is unloaded first (written back when
// modified), then the file is chosen; cancelling leaves no tape.
void host_tape_load(MainWindow& main);
void host_tape_unload(MainWindow& main);
// A CSAVE that nothing recorded (no tape, a protected or read-only one): the
// status bar says so with the action that fixes it ("Create tape...",
// "Allow writing", "Save tape as K7...").
void host_csave_notice(MainWindow& main);
// "Load .sd file": the chooser proposes the card in place; cancelling keeps it.
void host_sd_load(MainWindow& main);
void host_sd_unload(MainWindow& main);
void host_screenshot_menu(MainWindow& main);
void host_screenshot_quick(MainWindow& main);
void host_snapshot_menu_save(MainWindow& main);
void host_snapshot_menu_restore(MainWindow& main);
void host_snapshot_quick_save(MainWindow& main);
void host_snapshot_quick_restore(MainWindow& main);
// Hard reset; the menu states and status bar follow from its events.
void host_hard_reset(MainWindow& main);

} // namespace quibel
