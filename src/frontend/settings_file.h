// The settings file "quibel.ini": read at start-up from the config folder
// (or the start-up folder), written atomically by the save. Numbers in the
// file are big-endian.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_outcome.h"
#include "frontend/settings.h"

namespace quibel {

struct FrontendSystem;
struct AppPaths;

// The settings file's layout. Paths are strings of any length everywhere
// else; the settings and snapshot files keep them in fields of PATH_SIZE
// bytes, terminating NUL included.
inline constexpr int PATH_SIZE = 260;
inline constexpr uint8_t SETTINGS_VERSION = 5;
inline constexpr int SETTINGS_HEADER_SIZE = 32;
inline constexpr const char* SETTINGS_FILE_NAME = "quibel.ini";
// A settings file that cannot be used is kept under its name and this suffix.
inline constexpr const char* SETTINGS_KEPT_SUFFIX = ".bad";

// Every field of the file to its default (tape and SD fields included).
void settings_defaults(FrontendSystem& sys);

// Result of settings_load: false when the file was missing, empty, short or
// of another version (the caller then shows the About box). `file` says why
// a file that is there could not be used whole (missing: none was there;
// bad_content: where it is damaged). Such a file is left where it is until
// the save, which moves it aside before it writes: `keep_as` is the name it
// will then have.
struct SettingsLoadResult {
    bool file_valid = false;
    FileOutcome file;
    std::string keep_as;
};

// Start-up: quick_folder from the current folder, defaults, then the file;
// then set_line_period and the RAM bounds. The caller applies the language.
SettingsLoadResult settings_load(FrontendSystem& sys);
// Same with an explicit start-up folder (tests, the headless tool).
SettingsLoadResult settings_load_from(FrontendSystem& sys, std::string_view folder);
// Same with the folders of paths.h: the file from the config folder, quick
// snapshots and the printer in the data folder, quick screenshots in the
// pictures folder.
SettingsLoadResult settings_load_paths(FrontendSystem& sys, const AppPaths& paths);

// "<config folder>quibel.ini", where settings_save writes.
std::string settings_file_path(const FrontendSystem& sys);

// Writes the file in the config folder atomically; on failure the old file
// is kept. A file that the load could not use is moved aside first
// (SETTINGS_KEPT_SUFFIX), and nothing is written when it cannot be (that
// failure is returned). The caller stores the zoom of the current window size first.
FileOutcome settings_save(FrontendSystem& sys);

// The file image of the current settings, and the parse of one (used by
// load and save; exposed for tests and fuzzing). settings_parse applies the
// reading rules onto the current fields and returns false when the header is
// short or of another version (the fields then stay as they were). A file
// that is not one this program writes (short, of another version, a string
// too long for its field or not a path) sets `damage`, when given, to
// bad_content with the offset where it goes wrong.
std::vector<uint8_t> settings_serialize(const FrontendSystem& sys);
bool settings_parse(FrontendSystem& sys, std::span<const uint8_t> bytes,
                    FileOutcome* damage = nullptr);

} // namespace quibel
