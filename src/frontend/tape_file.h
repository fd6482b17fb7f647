// The tape's files: K7 images and WAV recordings mounted, written back and
// saved under another name, and the mounted file's name.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_outcome.h"

namespace quibel {

struct FrontendSystem;

// A WAV recording decoded beforehand (away from the machine's thread).
struct DecodedTape {
    std::vector<uint8_t> bytes;
    int32_t undecodable = 0; // bytes that could not be decoded
};

// "Load tape" with the file the user chose: a mounted tape is written back
// and unloaded, a missing file is created empty and comes up writable, any
// other tape write-protected, without "Actual speed"; an open failure is
// warned. A WAV recording is decoded, or taken from `decoded` when given
// (its bytes are moved out). Ok when the tape is mounted.
FileOutcome tape_load(FrontendSystem& sys, const std::string& path, DecodedTape* decoded = nullptr);
// Reads the mounted tape's file again, rewound (a modified tape is written
// back first, and kept when that fails; a decoded recording is rewound
// without decoding it again); failures are silent.
FileOutcome tape_reload(FrontendSystem& sys);
// Writes back a modified tape, then empties the deck and resets its options.
// When the write-back fails it is warned (Warning::tape_write_back_failed,
// with the reason) and the tape stays mounted, its recording kept; so it is
// for every command that replaces the tape (load, mount, hard reset).
FileOutcome tape_unload(FrontendSystem& sys);
// Writes back a modified tape (nothing to do for another); a failure is
// warned (Warning::tape_write_back_failed, with the reason) and the tape
// stays as it is.
FileOutcome tape_write_back(FrontendSystem& sys);
// Gives up the changes not written back: the tape is read again from its
// file, its position kept within it, or unloaded when its file cannot give
// it back (unreadable, a WAV recording, a file it was refused).
void tape_discard(FrontendSystem& sys);
// Refuses the tape's file for `why` (or accepts it again when ok): the
// ROM's writes are refused and the write-back fails with that reason.
void tape_refusal_set(FrontendSystem& sys, const FileOutcome& why);
// Writes the image to its file (atomically, regular files only). On failure
// nothing was written and `modified` stays set.
FileOutcome tape_save(FrontendSystem& sys);
// Hard reset: write back a modified tape and reload it (rewinds), no user interaction.
void tape_hard_reset(FrontendSystem& sys);
// Program exit: writes back a modified tape; the caller reports a failure.
FileOutcome tape_exit(FrontendSystem& sys);

// Sets `path` (the host warns when it does not fit: name_too_long) and
// mounts it as a non-interactive load would (a WAV recording taken from
// `decoded` when given). Ok when a tape is mounted.
FileOutcome tape_mount(FrontendSystem& sys, const std::string& path,
                       DecodedTape* decoded = nullptr);
// The settings' tape, not mounted yet, when it is a WAV recording: taken
// out of the deck (the tape options stay) and its path returned, for the
// host to decode it away from the machine's thread and tape_mount it then.
// Empty, and nothing changed, for any other tape.
std::string tape_recording_defer(FrontendSystem& sys);

// "Save tape as K7": writes the image to `path` and makes that file the
// tape's (a decoded recording becomes an ordinary tape). On failure nothing
// was written.
FileOutcome tape_save_as(FrontendSystem& sys, const std::string& path);

// The mounted file's name (after the last separator); empty when nothing is
// mounted.
std::string tape_file_name(const FrontendSystem& sys);

} // namespace quibel
