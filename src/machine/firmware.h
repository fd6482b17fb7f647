// Firmware of the emulated machine: the two BASIC ROMs, the VxDOS ROM of the
// VY5040 and the EF9345 character generator, given as bytes by the frontend
// (frontend/firmware_files.h reads them from files). A missing image stays
// all zeros; the machine runs regardless.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/machine.h"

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
    // Per image (FirmwareImage order): what to tell the user
    // when it is missing (the frontend's search says where it looked), and
    // whether that has been told.
    std::array<std::string, 4> missing_detail;
    uint8_t reported = 0;
};

// The image's place in the record (its size is the image's).
std::span<uint8_t> firmware_image(Firmware& fw, FirmwareImage image);
// Takes `bytes` as the image: false, and the image left as it was, when
// they are not of its size. Empty bytes remove it (all zeros, missing).
// The frontend maps the memory again after (machine_map_memory).
bool firmware_image_set(Firmware& fw, FirmwareImage image, std::span<const uint8_t> bytes);

// Reports, through host->warning(Warning::firmware_missing, ...), each
// missing image that the settings need (the chosen BASIC, the character
// generator, VxDOS with the VY5040), once per load. Called by the hard reset,
// so a change of options that needs another image tells about it then.
// Returns true when every needed image is present.
bool firmware_report_missing(System& sys);

} // namespace quibel
