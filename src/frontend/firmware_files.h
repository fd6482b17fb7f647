// Reading the firmware images from files: the default folders and the
// search of firmware_load.
#pragma once

#include "frontend/library.h"

#include <filesystem>
#include <span>
#include <vector>

#include "core/file_outcome.h"

namespace quibel {

struct System;

// The default search folders, in order: `roms` in the start-up folder,
// $XDG_DATA_HOME/quibel/roms (or ~/.local/share/quibel/roms), then the
// installed share/quibel/roms.
std::vector<std::filesystem::path> firmware_default_folders(const std::filesystem::path& startup);

// Loads every image from the first folder holding it under one of its names.
// A missing or wrong-size image is left all zeros and remembered with its
// names and the folders searched. Returns true when all four were found.
bool firmware_load(System& sys, std::span<const std::filesystem::path> folders);

// Reads one image: a regular file of exactly out.size() bytes (wrong_size
// otherwise); `out` is changed only on success.
FileOutcome firmware_read_image(const std::filesystem::path& path, std::span<uint8_t> out);

// firmware_load over firmware_default_folders(current folder).
bool firmware_load_default(System& sys);

} // namespace quibel
