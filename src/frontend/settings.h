// User settings, as the settings file "quibel.ini" keeps them
// (frontend/settings_file.h reads and writes it).
//
// `Settings` holds every persisted option that has no other home and
// `quick_folder`; it is a record of the frontend (FrontendSystem), beside
// the machine. The file also keeps the debugger's values
// (System::debugger_values), the tape options and the tape and SD card
// paths, which live in `TapeDeck` and `SdController`. Numbers in the file
// are big-endian.
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quibel {

struct Settings {
    int32_t language = 0;          // 0 French, 1 English
    int32_t zoom_width_pct = 200;  // 1..999, % of 336 pixels
    int32_t zoom_height_pct = 200; // 1..999, % of 270 pixels
    int32_t sound_volume = 4;      // 0..8 on reading
    std::string text_file_path;    // keyboard simulation file
    // Options of the desktop program kept in bits 4-7 of the flags byte.
    int32_t quick_screenshot_png = 1; // F12 writes PNG (else BMP)
    int32_t tape_autostart = 1;       // opening a tape types its loading command
    int32_t natural_keyboard = 0;     // keys type the character they show
    int32_t tape_speed_up = 1;        // the machine runs flat out while the tape moves
    // Options of the desktop window kept in byte 23, and its position in
    // bytes 12-15 (reserved bytes, which files of earlier versions hold as 0:
    // 0 is each option's default and "no position").
    int32_t picture_scaling = 0;     // 0 integer steps, 1 smooth fit, 2 stretch (free zoom)
    int32_t scanlines = 0;           // darker line between the machine's lines
    int32_t pause_in_background = 0; // pause while another program is active
    int32_t sound_latency = 0;       // 0 normal, 1 low, 2 safe
    int32_t window_position_known = 0;
    int32_t window_x = 0; // outer top-left corner, -32768..32767
    int32_t window_y = 0;
    // Questions of the desktop program, kept in header byte 31.
    int32_t ask_before_reset = 1; // ask before a reset loses a BASIC program
    // Files opened lately, most recent first; kept after the three paths.
    std::vector<std::string> recent_files;
    // Start-up folder with '/' appended: settings file, printer file, quick
    // snapshots and screenshots go here. Empty until settings_load.
    std::string quick_folder;
    // Folders of the settings file and key map, and of quick screenshots,
    // with '/' appended; empty: quick_folder. Set by the loads below.
    std::string config_folder;
    std::string pictures_folder;
    // The user ROM file (BASIC choice 2) the hard reset reads; empty:
    // "quibel.rom" of the current folder. Not kept in the file.
    std::string custom_rom_file;
    // The settings file found at the load could not be used: settings_save
    // moves it aside before it writes, and writes nothing when it cannot.
    bool file_to_keep = false;
};

// The folder of the settings file and of the key map beside it: the config
// folder, or the start-up folder while no settings load has set one.
inline std::string settings_folder(const Settings& settings) {
    return settings.config_folder.empty() ? settings.quick_folder : settings.config_folder;
}

// The format stamp that snapshot files carry (written by every save, never
// checked by a restore).
inline constexpr int32_t SNAPSHOT_STAMP = 20201113;

struct SnapshotState {
    // Written by every save; replaced by the stamp of every restored file.
    int32_t format_stamp = SNAPSHOT_STAMP;
    // Display mode flag (1 full screen, 0 window): the host keeps it up to
    // date; a restore sets it without switching the window.
    int32_t full_screen = 0;
    // The file F8 restores; set by F11.
    std::string quick_restore_path;
};

} // namespace quibel
