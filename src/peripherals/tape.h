// The tape unit: K7 images read and written through three ROM traps.
//
// The BASIC ROM's leader search, byte reader and byte writer start with the
// trap opcode ED FE (patched in by load_rom); rom_trap calls the handlers
// below, which do the routine's work on the image held in memory and resume
// the ROM at the routine's return instruction. A K7 file is the plain byte
// stream the ROM reads and writes, with no header.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/settings.h"
#include "state/user_file.h"

namespace quibel {

struct System;

inline constexpr int32_t TAPE_STALL_CYCLES = 40000;    // per byte with "Actual speed"
inline constexpr int32_t TAPE_BLOCK = 512;             // counter unit
inline constexpr int32_t TAPE_LOAD_SPARE = 4096;       // room allocated past a loaded image
inline constexpr uint16_t TAPE_RESUME_LEADER = 0x3B47; // RET ending the leader search
inline constexpr uint16_t TAPE_RESUME_READ = 0x3B8D;   // RET ending the byte reader
inline constexpr uint16_t TAPE_RESUME_WRITE = 0x3ACF;  // RET ending the byte writer
// Zero bytes the ROM writes after a recording's data. Skipping a recording,
// the ROM reads on until it has seen this many zeros in a row; loading one, it
// stops before them.
inline constexpr int32_t TAPE_TRAILER = 10;
// Samples of emulated time (one second) without a call of the ROM's byte
// writer after which a recording has ended.
inline constexpr int32_t TAPE_WRITE_PAUSE = 20000;

struct TapeDeck {
    bool loaded = false;
    std::string path; // K7 file; empty when nothing is mounted
    // The image: `length` bytes in use of `capacity` allocated
    // (data.size() == capacity; capacity > length while loaded).
    std::vector<uint8_t> data;
    int32_t length = 0;
    int32_t capacity = 0;
    // Next byte to read or write; length + 1 after a read at the end.
    int32_t position = 0;
    bool modified = false;       // the image differs from its file
    bool write_protected = true; // writes refused ("Write enabled" unchecked)
    bool actual_speed = false;   // each byte stalls the machine TAPE_STALL_CYCLES
    bool sound_audible = true;   // the ROM's writer runs on after each byte
    // The image was decoded from a WAV recording: it is never written on
    // nor written back over its file ("Save tape as K7" keeps it).
    bool decoded = false;
    int32_t undecodable = 0; // bytes of the recording that could not be decoded
    // Why the tape's file is never written (a snapshot named a file that is
    // not a K7 the user chose, or one that changed since): the tape is read
    // only and its write-back fails with this reason until "Save tape as K7"
    // gives it a file. Ok for every other tape.
    FileOutcome file_refused;
    // Cycles the machine is still held by the last transfer; the sound pump
    // subtracts each sample's cycle budget from it instead of running the CPU.
    int32_t stall_cycles = 0;
    // The last transfer was a read (a write then starts a new recording);
    // cleared by writes, seeks and loads.
    bool reading = false;
    // Position at the last leader search; -1 after a seek or a load.
    int32_t leader_position = -1;
    // Samples since the ROM last called its byte writer (at most
    // TAPE_WRITE_PAUSE): a write after a pause starts a new recording, and a
    // recording that cannot be stored is warned once.
    int32_t write_quiet = TAPE_WRITE_PAUSE;
    // Where the recording being written began; -1 when none is. Its end (the
    // trailer after its data, or a pause in writing) is told to the host.
    int32_t record_start = -1;
    // The settings' tape that a hard reset could not find (a drive not
    // plugged in): warned once, kept for the settings file and tried again
    // at the next hard reset, until another tape is loaded or it is found.
    std::string missing_path;
};

// Forgets the deck's motion (stall, last transfer, leader search, recording
// in progress) and what it knew of its image's origin (decoded recording,
// refused file): a deck whose image was just replaced or emptied.
void tape_motion_reset(TapeDeck& t);

// ROM trap handlers (registers in sys.cpu). A recording that cannot be
// stored (no tape: Warning::tape_none; a protected or read-only tape:
// Warning::tape_write_protected) is warned at its first byte.
void tape_trap_leader(System& sys);
void tape_trap_read(System& sys);
void tape_trap_write(System& sys);
// `samples` samples of emulated time went by (the sound pump's buffers).
void tape_tick(System& sys, int32_t samples);
// A recording was written: the host is told (media_changed, so that its
// list of recordings follows, and tape_recorded, for it to write the tape
// back at once). Called when the ROM writes a recording's last trailer byte,
// or after a pause in writing.
void tape_record_end(System& sys);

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
FileOutcome tape_load(System& sys, const std::string& path, DecodedTape* decoded = nullptr);
// Reads the mounted tape's file again, rewound (a modified tape is written
// back first, and kept when that fails; a decoded recording is rewound
// without decoding it again); failures are silent.
FileOutcome tape_reload(System& sys);
// Writes back a modified tape, then empties the deck and resets its options.
// When the write-back fails it is warned (Warning::tape_write_back_failed,
// with the reason) and the tape stays mounted, its recording kept; so it is
// for every command that replaces the tape (load, mount, hard reset).
FileOutcome tape_unload(System& sys);
// Writes back a modified tape (nothing to do for another); a failure is
// warned (Warning::tape_write_back_failed, with the reason) and the tape
// stays as it is.
FileOutcome tape_write_back(System& sys);
// Gives up the changes not written back: the tape is read again from its
// file, its position kept within it, or unloaded when its file cannot give
// it back (unreadable, a WAV recording, a file it was refused).
void tape_discard(System& sys);
// Writes the image to its file (atomically, regular files only). On failure
// nothing was written and `modified` stays set.
FileOutcome tape_save(System& sys);
// Moves the position, clamped to 0..length.
void tape_seek(System& sys, int32_t position);
// Hard reset: write back a modified tape and reload it (rewinds), no user interaction.
void tape_hard_reset(System& sys);
// Program exit: writes back a modified tape; the caller reports a failure.
FileOutcome tape_exit(System& sys);

// Sets `path` (the host warns when it does not fit: name_too_long) and
// mounts it as a non-interactive load would (a WAV recording taken from
// `decoded` when given). Ok when a tape is mounted.
FileOutcome tape_mount(System& sys, const std::string& path, DecodedTape* decoded = nullptr);
// The settings' tape, not mounted yet, when it is a WAV recording: taken
// out of the deck (the tape options stay) and its path returned, for the
// host to decode it away from the machine's thread and tape_mount it then.
// Empty, and nothing changed, for any other tape.
std::string tape_recording_defer(System& sys);

// "Save tape as K7": writes the image to `path` and makes that file the
// tape's (a decoded recording becomes an ordinary tape). On failure nothing
// was written.
FileOutcome tape_save_as(System& sys, const std::string& path);

// Recordings found on the tape: one line "%04d : %s\t%02x" (offset / 500,
// name, type) per header, in offset order.
std::vector<std::string> tape_list_files(const System& sys);
// The mounted file's name (after the last separator); empty when nothing is
// mounted.
std::string tape_file_name(const System& sys);
// Status bar field: "%04d/%04d (R) name" while mounted, empty otherwise.
std::string tape_status_text(const System& sys);
// The tape window's counter, "%04d" of position / 512.
std::string tape_counter_text(const System& sys);

} // namespace quibel
