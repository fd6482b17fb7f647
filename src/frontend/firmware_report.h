// The firmware images as hosts see them: the four slots, what a search of
// the firmware folders finds for each, and the outcome of adding a file the
// user supplies (frontend/emulator.h surveys and adds).
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/file_outcome.h"

namespace quibel {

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

// True when no needed image is missing or of the wrong size.
bool firmware_complete(const FirmwareReport& report);

// Adding a file the user chose or dropped.
enum class FirmwareAddStatus : uint8_t {
    added,         // copied to `target`
    already_there, // the image in use for its slot is this very content
    replace_asked, // another usable image is in use for the slot: nothing
                   // written until the user answers (FirmwareReplace::replace)
    wrong_size,    // not 4, 8 or 16 KB: refused
    unreadable,    // could not be read
    write_failed   // could not be written into the roms folder
};

// Whether firmware_add may replace the usable image in use for the slot.
enum class FirmwareReplace : uint8_t {
    ask,    // no: report replace_asked
    replace // yes: the old file is first copied aside (`kept`)
};

struct FirmwareAddResult {
    FirmwareAddStatus status = FirmwareAddStatus::unreadable;
    FirmwareSlot slot = FirmwareSlot::basic10;
    FirmwareState state = FirmwareState::unknown; // the new file: found (known) or unknown
    const char* identified = nullptr;             // found: the known dump's name
    std::filesystem::path target;
    // The image the slot used before: its file, state (missing when none)
    // and known name.
    std::filesystem::path existing;
    FirmwareState existing_state = FirmwareState::missing;
    const char* existing_identified = nullptr;
    // Where the replaced file was copied ("basic11.rom.old"); empty when
    // nothing had to be kept.
    std::filesystem::path kept;
    FileOutcome file; // unreadable, write_failed: why
};

} // namespace quibel
