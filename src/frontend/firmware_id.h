// Which firmware images the emulator has, recognised by their SHA-1, and
// adding images the user supplies.
//
// Each of the four images (BASIC 1.0, BASIC 1.1, the EF9345 character
// generator, VxDOS) is looked for as firmware_load does: in each folder in
// order, under its canonical name then its common alternative, the first
// file of the right size winning. A found image whose SHA-1 is in the table
// of known dumps is named; another one of the right size is "unknown" and
// used as it is.
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/file_outcome.h"
#include "frontend/firmware_report.h"

namespace quibel {

struct MachineOptions;

struct KnownFirmware {
    FirmwareSlot slot;
    const char* sha1; // lower-case hex
    const char* name;
};

inline constexpr std::array<KnownFirmware, 2> known_firmware{{
    {FirmwareSlot::basic11, "58eccce33cc21fc17bc83921018f531b8001eda3", "VG5000 BASIC 1.1"},
    {FirmwareSlot::charset, "d0ef530be33bfc296314e7152302d95fdf9520fc",
     "EF9345 character generator"},
}};

// Whether the machine needs the image: the chosen BASIC (none for the user
// ROM), the character generator always, VxDOS with the VY5040.
bool firmware_needed(const MachineOptions& options, FirmwareSlot slot);

// The state of every image in `folders`.
FirmwareReport firmware_survey(const MachineOptions& options,
                               std::span<const std::filesystem::path> folders);

// The known dump with this SHA-1 for that slot, or null.
const KnownFirmware* firmware_identify(FirmwareSlot slot, std::string_view sha1_hex);

// The report as text, one line per image, for the headless tool:
// "BASIC 1.1  needed  found  /roms/basic11.rom  58ec...  VG5000 BASIC 1.1".
std::string firmware_report_text(const FirmwareReport& report,
                                 std::span<const std::filesystem::path> folders);

// Validates `file` by its size and SHA-1 and copies it into `roms_folder`
// (created when needed) under the canonical name of its slot. A known dump
// goes to its slot; an unknown 16 KB image to BASIC 1.0 when its name says
// so ("10", "1.0"), else to BASIC 1.1 unless the machine chooses BASIC 1.0.
//
// The image in use for the slot is the one the search of `folders` (and of
// `roms_folder`) finds. When it is a usable image (known or unknown) other
// than this content, nothing is written unless `mode` is replace: the
// result is replace_asked with the image in use, for the host to ask. A
// file at the target that is replaced, usable or not, is first copied
// beside it under a free name ("basic11.rom.old", "basic11.rom.old2"...).
FirmwareAddResult firmware_add(const std::filesystem::path& file,
                               const std::filesystem::path& roms_folder,
                               const MachineOptions& options,
                               FirmwareReplace mode = FirmwareReplace::ask,
                               std::span<const std::filesystem::path> folders = {});

} // namespace quibel
