// User settings, as the settings file "quibel.ini" keeps them
// (frontend/settings_file.h reads and writes it).
//
// `Settings` holds every persisted option that has no other home, the
// desktop's options, window and recent files, and `quick_folder`; it is a
// record of the frontend (FrontendSystem), beside the machine, which hosts
// reach as Emulator::settings(). The file also keeps the machine's options
// (core/machine_options.h), the debugger's values (core/debugger_values.h)
// and the tape options, which live in the machine, and the tape and SD card
// paths, which live in `MediaFiles`. Numbers in the file are big-endian.
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quibel {

// The language of the texts the user reads, kept in the settings and
// snapshots (0 French, 1 English there).
enum class Language : uint8_t { french, english };

// How the desktop window shows the picture: whole multiples of the
// machine's pixels (shape kept, black bars around), a smooth fit of any
// size (shape kept), or stretched over the whole area that the zoom
// percentages size.
enum class PictureScaling : uint8_t { integer, smooth, stretch };

// How much sound the desktop program keeps queued ahead of the device:
// normal, low (for a fast, quiet machine) or safe (a slow or loaded one).
enum class SoundLatency : uint8_t { normal, low, safe };

// The options of the desktop program kept in the settings file beside the
// machine's: bits 4-7 of the flags byte, byte 23 and header byte 31, which
// files of earlier versions hold as 0, 0 being each option's default.
struct DesktopOptions {
    bool quick_screenshot_png = true; // F12 writes PNG (else BMP)
    bool tape_autostart = true;       // opening a tape types its loading command
    bool natural_keyboard = false;    // keys type the character they show
    bool tape_speed_up = true;        // the machine runs flat out while the tape moves
    PictureScaling picture_scaling = PictureScaling::integer;
    bool scanlines = false;           // a darker line between the machine's lines
    bool pause_in_background = false; // pause while another program is active
    SoundLatency sound_latency = SoundLatency::normal;
    // Ask before a reset (a hard reset, a tape that starts by itself, a
    // snapshot) loses a BASIC program that is not on the tape.
    bool ask_before_reset = true;
};

// The desktop window's outer top-left corner, as the settings keep it
// (bytes 12-15, -32768..32767; bit 0 of byte 23 says it is known).
struct WindowPosition {
    bool known = false;
    int32_t x = 0;
    int32_t y = 0;
};

struct Settings {
    Language language = Language::french;
    int32_t zoom_width_pct = 200;  // 1..999, % of 336 pixels
    int32_t zoom_height_pct = 200; // 1..999, % of 270 pixels
    int32_t sound_volume = 4;      // 0..8 on reading
    std::string text_file_path;    // keyboard simulation file
    DesktopOptions desktop;
    WindowPosition window;
    // The display-mode word of snapshots (full screen or window): the host
    // keeps it up to date; a restore sets it without switching the window.
    // Not kept in the settings file.
    bool full_screen = false;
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

// The most recent files the settings keep.
inline constexpr size_t RECENT_FILES_MAX = 8;

// Puts `path` first in the recent files (moving it up when already there),
// keeping the RECENT_FILES_MAX newest. An empty name, one too long for the
// settings file's field or one holding a NUL is ignored.
void recent_files_add(Settings& settings, std::string_view path);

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
    // The file F8 restores; set by F11.
    std::string quick_restore_path;
};

} // namespace quibel
