// Snapshot files (.mrx): the whole emulated computer in one file.
//
// A fixed-layout image of the state records (little-endian) followed by the
// tape image; no header but a format stamp, which is carried along and never
// checked. Quick snapshots (F11) are quibel01.mrx .. quibel99.mrx in the
// start-up folder; F8 restores the last one made, or else the highest-
// numbered one found.
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/file_outcome.h"
#include "frontend/settings.h"

namespace quibel {

struct FrontendSystem;

inline constexpr int32_t SNAPSHOT_FIXED_SIZE = 66349; // bytes before the tape image

// Field offsets.
inline constexpr int SNAP_STAMP = 0;
inline constexpr int SNAP_LANGUAGE = 4;
inline constexpr int SNAP_BASIC_ROM = 8;
inline constexpr int SNAP_CLOCK = 12;
inline constexpr int SNAP_ZOOM_WIDTH = 16;
inline constexpr int SNAP_ZOOM_HEIGHT = 20;
inline constexpr int SNAP_RAM_TOP = 24;
inline constexpr int SNAP_RAM = 28;
inline constexpr int SNAP_VRAM = 49180;
inline constexpr int SNAP_CPU = 65564;
inline constexpr int SNAP_EF9345 = 65591;
inline constexpr int SNAP_EF9345_STATUS = 65604;
inline constexpr int SNAP_PALETTE = 65605;
inline constexpr int SNAP_DISPLAY_MODE = 65797;
inline constexpr int SNAP_RESERVED = 65801;
inline constexpr int SNAP_TAPE_WRITE_PROTECTED = 65805;
inline constexpr int SNAP_TAPE_SOUND_AUDIBLE = 65809;
inline constexpr int SNAP_TAPE_POSITION = 65813;
inline constexpr int SNAP_TAPE_LENGTH = 65817;
inline constexpr int SNAP_TAPE_LOADED = 65821;
inline constexpr int SNAP_TAPE_MODIFIED = 65825;
inline constexpr int SNAP_TAPE_PATH = 65829;
inline constexpr int SNAP_TEXT_PATH = 66089;

enum class SnapshotStatus : uint8_t {
    saved,           // written to `path`
    write_failed,    // `path` could not be written
    no_free_number,  // quibel01.mrx to quibel99.mrx all exist; nothing written
    restored,        // the machine was replaced by `path`
    read_failed,     // `path` could not be restored (warned, machine unchanged)
    none_to_restore, // no quick snapshot exists
};

struct SnapshotResult {
    SnapshotStatus status = SnapshotStatus::none_to_restore;
    std::string path;
    FileOutcome file; // write_failed, read_failed: why
};

// The file image of the live state.
std::vector<uint8_t> snapshot_serialize(const FrontendSystem& sys);
// Checks a file image: fixed part present, tape length within what follows,
// terminated paths, values in range. Ok when acceptable; otherwise
// wrong_size (a file shorter than the fixed part) or bad_content with the
// offset of the first field out of range.
FileOutcome snapshot_check(std::span<const uint8_t> bytes);
// Applies a checked image (hard reset with its configuration, then the
// state). The image must have passed snapshot_check.
void snapshot_apply(FrontendSystem& sys, std::span<const uint8_t> bytes);

// Writes the snapshot atomically (only as a new file unless `replace`); on
// failure nothing was written.
FileOutcome snapshot_write(FrontendSystem& sys, const std::string& path, bool replace = true);
// Restores a snapshot. A file that cannot be read or fails the checks
// changes nothing and is warned (Warning::snapshot_unreadable with the file
// name and why); returns why. A modified tape is written back first: when
// that fails nothing is restored either (Warning::tape_write_back_failed).
FileOutcome snapshot_read(FrontendSystem& sys, const std::string& path);

// F11: first free quick name, write, remember it for F8.
SnapshotResult snapshot_quick_save(FrontendSystem& sys);
// F8: restores the last F11 snapshot, or the highest-numbered quick
// snapshot present when none was made.
SnapshotResult snapshot_quick_restore(FrontendSystem& sys);
// The file F8 would restore now; empty when there is none.
std::string snapshot_quick_restore_path(const FrontendSystem& sys);

} // namespace quibel
