// The tape unit: K7 images read and written through three ROM traps (the
// frontend's frontend/tape_file.h reads and writes their files).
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
#include <vector>

#include "core/file_outcome.h"
#include "core/tape_deck.h"

namespace quibel {

struct System;

inline constexpr int32_t TAPE_STALL_CYCLES = 40000;    // per byte with "Actual speed"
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
    // The tape's file is never written (a snapshot named a file that is not
    // a K7 the user chose, or one that changed since): the ROM's writes are
    // refused until "Save tape as K7" gives it a file. The frontend keeps
    // the reason beside its path.
    bool writes_refused = false;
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
};

// ROM trap handlers (registers in sys.cpu). A recording that cannot be
// stored (no tape: Warning::tape_none; a protected or read-only tape:
// Warning::tape_write_protected) is warned at its first byte; a byte the
// full tape cannot take is Warning::tape_full, with no detail (the frontend
// names the tape's file).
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

} // namespace quibel
