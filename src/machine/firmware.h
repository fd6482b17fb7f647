// Firmware of the emulated machine: the two BASIC ROMs, the VxDOS ROM of the
// VY5040 and the EF9345 character generator, read from files once at
// start-up. A missing image stays all zeros; the machine runs regardless.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "state/user_file.h"

namespace quibel {

struct System;

struct Firmware {
    // BASIC images are writable: hard resets patch them, the debugger may
    // change them.
    std::array<uint8_t, 16384> basic10{};
    std::array<uint8_t, 16384> basic11{};
    std::array<uint8_t, 4096> vxdos{};
    std::array<uint8_t, 8192> charset{};
    bool has_basic10 = false;
    bool has_basic11 = false;
    bool has_vxdos = false;
    bool has_charset = false;
    // Per image (basic10, basic11, charset, vxdos): what to tell the user
    // when it is missing, and whether that has been told.
    std::array<std::string, 4> missing_detail;
    uint8_t reported = 0;
};

constexpr int FIRMWARE_IMAGES = 4;

// The default search folders, in order: `roms` in the start-up folder,
// $XDG_DATA_HOME/quibel/roms (or ~/.local/share/quibel/roms), then the
// installed share/quibel/roms.
std::vector<std::filesystem::path> firmware_default_folders(const std::filesystem::path& startup);

// Loads every image from the first folder holding it under one of its names.
// A missing or wrong-size image is left all zeros and remembered with its
// names and the folders searched. Returns true when all four were found.
bool firmware_load(System& sys, std::span<const std::filesystem::path> folders);

// Reports, through host->warning(Warning::firmware_missing, ...), each
// missing image that the settings need (the chosen BASIC, the character
// generator, VxDOS with the VY5040), once per load. Called by the hard reset,
// so a change of options that needs another image tells about it then.
// Returns true when every needed image is present.
bool firmware_report_missing(System& sys);

// Reads one image: a regular file of exactly out.size() bytes (wrong_size
// otherwise); `out` is changed only on success.
FileOutcome firmware_read_image(const std::filesystem::path& path, std::span<uint8_t> out);

// firmware_load over firmware_default_folders(current folder).
bool firmware_load_default(System& sys);

} // namespace quibel
