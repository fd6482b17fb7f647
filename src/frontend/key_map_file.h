// The key map file "quibel.key", and the question the key map window asks
// before it takes a PC key from another VG5000 key.
//
// The file holds the key map's 75 codes (core/key_map.h) in index order,
// each a signed 32-bit little-endian integer (300 bytes, no header). It
// exists only while the map differs from the default: confirming the window
// writes it when the map differs, "Default values" deletes it. It is named
// relative to the current folder.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_outcome.h"

namespace quibel {

struct System;
struct FrontendSystem;

inline constexpr const char* KEY_MAP_FILE_NAME = "quibel.key";
inline constexpr int KEY_MAP_FILE_SIZE = 300;
// UI text of the question asked when a PC key is already assigned; its
// "%02x" and "%s" receive the code and the name of the VG5000 key losing it.

// "<config folder>quibel.key": where the calls without a path read and
// write the map.
std::string key_map_path(const FrontendSystem& sys);

// Hard reset: every key released, then the map of "quibel.key", or the
// default map when the file is missing or refused. A file is refused when it
// cannot be read, is not exactly 300 bytes (wrong_size) or holds a code above
// 0x1FF, which no host key message gives (bad_content at that entry's
// offset); it is left as it is. Returns why a file there was refused.
FileOutcome key_map_load(FrontendSystem& sys);
FileOutcome key_map_load(System& sys, const std::string& path);

// True when the map is the default one.
bool key_map_is_default(const System& sys);

// The window's "OK": writes the file (atomically) when the map differs from
// the default; a default map writes nothing and leaves an existing file in
// place. Fails only when a write was due and failed.
FileOutcome key_map_save(FrontendSystem& sys);
FileOutcome key_map_save(System& sys, const std::string& path);

// The window's "Default values": the default map, and the file deleted.
FileOutcome key_map_set_default(FrontendSystem& sys);
FileOutcome key_map_set_default(System& sys, const std::string& path);

} // namespace quibel
