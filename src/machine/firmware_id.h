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

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "state/user_file.h"

namespace quibel {

struct Settings;

enum class FirmwareSlot : uint8_t { basic10, basic11, charset, vxdos };
inline constexpr int FIRMWARE_SLOTS = 4;

struct FirmwareSlotInfo {
    const char* label;    // "BASIC 1.1"
    const char* names[2]; // canonical file name, then the alternative (or null)
    uint32_t size;        // bytes
};

inline constexpr std::array<FirmwareSlotInfo, FIRMWARE_SLOTS> firmware_slots{{
    {"BASIC 1.0", {"basic10.rom", "vg5k10.bin"}, 16384},
    {"BASIC 1.1", {"basic11.rom", "vg5k11.bin"}, 16384},
    {"EF9345 charset", {"ef9345-charset.rom", "charset.rom"}, 8192},
    {"VxDOS", {"vxdos.rom", nullptr}, 4096},
}};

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

enum class FirmwareState : uint8_t {
    found,      // a known dump
    unknown,    // right size, content not in the table: used as it is
    missing,    // no file under any name in any folder
    wrong_size, // only files of another size
};

struct FirmwareEntry {
    FirmwareSlot slot = FirmwareSlot::basic10;
    FirmwareState state = FirmwareState::missing;
    bool needed = false;              // the current settings use it
    std::filesystem::path file;       // the file found (or of the wrong size)
    uint64_t size = 0;                // its size
    std::string sha1;                 // found / unknown: its SHA-1
    const char* identified = nullptr; // found: the known dump's name
};

using FirmwareReport = std::array<FirmwareEntry, FIRMWARE_SLOTS>;

// Whether the settings need the image: the chosen BASIC (none for the user
// ROM), the character generator always, VxDOS with the VY5040.
bool firmware_needed(const Settings& settings, FirmwareSlot slot);

// The state of every image in `folders`.
FirmwareReport firmware_survey(const Settings& settings,
                               std::span<const std::filesystem::path> folders);

// True when no needed image is missing or of the wrong size.
bool firmware_complete(const FirmwareReport& report);

// The known dump with this SHA-1 for that slot, or null.
const KnownFirmware* firmware_identify(FirmwareSlot slot, std::string_view sha1_hex);

// The report as text, one line per image, for the headless tool:
// "BASIC 1.1  needed  found  /roms/basic11.rom  58ec...  VG5000 BASIC 1.1".
std::string firmware_report_text(const FirmwareReport& report,
                                 std::span<const std::filesystem::path> folders);

// Adding a file the user chose or dropped.
enum class FirmwareAddStatus : uint8_t {
    added,       // copied to `target`
    wrong_size,  // not 4, 8 or 16 KB: refused
    unreadable,  // could not be read
    write_failed // could not be written into the roms folder
};

struct FirmwareAddResult {
    FirmwareAddStatus status = FirmwareAddStatus::unreadable;
    FirmwareSlot slot = FirmwareSlot::basic10;
    FirmwareState state = FirmwareState::unknown; // added: found (known) or unknown
    std::filesystem::path target;
    FileOutcome file; // unreadable, write_failed: why
};

// Validates `file` by its size and SHA-1 and copies it into `roms_folder`
// (created when needed) under the canonical name of its slot, replacing an
// image already there. A known dump goes to its slot; an unknown 16 KB
// image to BASIC 1.0 when its name says so ("10", "1.0"), else to BASIC 1.1
// unless the settings choose BASIC 1.0.
FirmwareAddResult firmware_add(const std::filesystem::path& file,
                               const std::filesystem::path& roms_folder, const Settings& settings);

} // namespace quibel
