// Where the emulator keeps its files, as Linux desktop programs do.
//
// Settings and the key map go in $XDG_CONFIG_HOME/quibel (~/.config/quibel),
// quick snapshots, the printer output and the trace in $XDG_DATA_HOME/quibel
// (~/.local/share/quibel), firmware added by the user in its roms/ folder,
// and quick screenshots in $XDG_PICTURES_DIR/QUIBEL when the pictures
// folder exists, else beside the snapshots.
//
// Portable mode: when the start-up folder holds "quibel.ini" or
// "portable.txt", every file stays in the start-up folder (firmware in its
// roms/ folder), as a copy of the program carried on a stick expects.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quibel {

inline constexpr const char* PORTABLE_MARKER = "portable.txt";
inline constexpr const char* APP_FOLDER_NAME = "quibel";
inline constexpr const char* PICTURES_FOLDER_NAME = "QUIBEL";

struct AppPaths {
    std::filesystem::path config;   // quibel.ini, quibel.key
    std::filesystem::path data;     // quick snapshots, printer output, trace
    std::filesystem::path pictures; // quick screenshots
    std::filesystem::path roms;     // firmware images the user adds
    bool portable = false;
};

// Reads one environment variable; null when unset. Tests pass their own.
using EnvLookup = std::function<const char*(const char*)>;

// True when `startup` holds quibel.ini or portable.txt.
bool paths_portable(const std::filesystem::path& startup);

// The folders for a program started in `startup`. Relative or empty XDG
// variables are ignored, as the XDG rules ask; without HOME the start-up
// folder stands in for it. Nothing is created.
AppPaths paths_resolve(const std::filesystem::path& startup, const EnvLookup& env);
// The same with the process environment.
AppPaths paths_resolve(const std::filesystem::path& startup);

// The pictures folder of the XDG user directories: $XDG_PICTURES_DIR, else
// the XDG_PICTURES_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..."
// expanded); empty when neither names an absolute folder.
std::filesystem::path paths_xdg_pictures(const EnvLookup& env);

// Creates the config and data folders (and the QUIBEL pictures folder when
// `pictures` lies inside an existing pictures folder). False when one could
// not be made; the program then runs on, its files failing to save.
bool paths_create(const AppPaths& paths);

// "<folder>/" as the quick-file and settings code expects a folder.
std::string paths_folder_text(const std::filesystem::path& folder);

} // namespace quibel
