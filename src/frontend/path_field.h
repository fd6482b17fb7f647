// Helpers for the paths of the tape deck, the SD controller, the settings
// and snapshots.
#pragma once

#include "frontend/library.h"

#include <string>
#include <string_view>

#include "core/host.h"
#include "frontend/settings_file.h"

namespace quibel {

// A path holding a NUL names no file: refused and warned.
inline bool path_store(Host& host, std::string& path, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        host.warning(Warning::path_too_long, text);
        return false;
    }
    path = std::string(text);
    return true;
}

// A path the settings and snapshot files can keep whole in their 260-byte
// fields. A longer one is used all the same but left out of those files:
// said once, when the user chooses it (Warning::path_too_long).
inline bool path_fits_field(Host& host, std::string_view path) {
    if (path.size() < size_t(PATH_SIZE))
        return true;
    host.warning(Warning::path_too_long, path);
    return false;
}

// After a hard reset mounted the settings' medium `name` again: found, it
// is no longer missing; not found, it is warned the first time and kept as
// the missing one, to be tried at the next hard reset.
inline void media_missing_note(Host& host, std::string& missing_path, const std::string& name,
                               const FileOutcome& mounted) {
    if (mounted) {
        missing_path.clear();
    } else if (!name.empty()) {
        if (name != missing_path)
            host.warning(Warning::media_missing, name, mounted);
        path_store(host, missing_path, name);
    }
}

// The part of a path after its last separator ('/' or '\\').
inline std::string path_file_name(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace quibel
