// What the main window asks of the emulation's subsystems for its menu
// commands, shortcuts, status bar and shut-down, gathered in one place.
#pragma once

#include <string>

namespace quibel {

struct System;

// Status bar parts 1 (tape) and 2 (SD card); empty when nothing is mounted.
struct StatusTexts {
    std::string tape;
    std::string sd;
};
StatusTexts host_status_texts(const System& sys);

bool host_tape_mounted(const System& sys);
bool host_sd_mounted(const System& sys);

void host_tape_load(System& sys);
void host_tape_unload(System& sys);
void host_sd_load(System& sys);
void host_sd_unload(System& sys);
void host_screenshot_menu(System& sys);
void host_screenshot_quick(System& sys);
void host_snapshot_menu_save(System& sys);
void host_snapshot_menu_restore(System& sys);
void host_snapshot_quick_save(System& sys);
void host_snapshot_quick_restore(System& sys);
// Hard reset, then the menu states and status bar.
void host_hard_reset(System& sys);

// Keyboard simulation: its state (0 idle, 1 typing, 2 in a step) and step.
int host_sim_state(const System& sys);
void host_sim_tick(System& sys);

// Shut-down: a modified tape and a modified card written back.
void host_write_back(System& sys);

} // namespace quibel
