// Helpers for the 260-byte path fields of the tape deck, the SD controller
// and snapshots.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/host.h"
#include "state/settings.h"

namespace quibel {

using PathField = std::array<char, PATH_SIZE>;

// The text of a field, up to its first NUL (the whole field if none).
inline std::string path_text(const PathField& field) {
    const void* end = std::memchr(field.data(), 0, field.size());
    size_t n =
        end ? static_cast<size_t>(static_cast<const char*>(end) - field.data()) : field.size();
    return std::string(field.data(), n);
}

inline bool path_empty(const PathField& field) {
    return field[0] == 0;
}

inline void path_clear(PathField& field) {
    field.fill(0);
}

// Stores `text` in the field. A text of PATH_SIZE bytes or more (no room for
// the NUL) or holding a NUL is refused: the field keeps its value and the
// host is warned with Warning::path_too_long. Returns true when stored.
inline bool path_store(Host& host, PathField& field, std::string_view text) {
    if (text.size() >= field.size() || text.find('\0') != std::string_view::npos) {
        host.warning(Warning::path_too_long, text);
        return false;
    }
    field.fill(0);
    std::memcpy(field.data(), text.data(), text.size());
    return true;
}

// The same for the paths held as strings (kept in a 260-byte field only
// by the files that store them).
inline const std::string& path_text(const std::string& path) {
    return path;
}
inline bool path_empty(const std::string& path) {
    return path.empty();
}
inline void path_clear(std::string& path) {
    path.clear();
}
// A path holding a NUL is refused and warned as a field would refuse it.
inline bool path_store(Host& host, std::string& path, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        host.warning(Warning::path_too_long, text);
        return false;
    }
    path = std::string(text);
    return true;
}

// The part of a path after its last separator ('/' or '\\').
inline std::string path_file_name(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace quibel
