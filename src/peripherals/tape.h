// The tape unit: K7 images read and written through three ROM traps.
//
// The BASIC ROM's leader search, byte reader and byte writer start with the
// trap opcode ED FE (patched in by load_rom); rom_trap calls the handlers
// below, which do the routine's work on the image held in memory and resume
// the ROM at the routine's return instruction. A K7 file is the plain byte
// stream the ROM reads and writes, with no header.
#pragma once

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

// UI text indices of the tape messages.
inline constexpr int UI_TEXT_K7_OPEN_ERROR = 20;
inline constexpr int UI_TEXT_TAPE_EMPTY = 21;
inline constexpr int UI_TEXT_END_OF_TAPE = 22;
inline constexpr int UI_TEXT_K7_WRITE_PROTECTED = 24;

struct TapeDeck {
    bool loaded = false;
    std::array<char, PATH_SIZE> path{}; // K7 file; empty when nothing is mounted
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
    // Cycles the machine is still held by the last transfer; the sound pump
    // subtracts each sample's cycle budget from it instead of running the CPU.
    int32_t stall_cycles = 0;
    // The last transfer was a read (a write then starts a new recording);
    // cleared by writes, seeks and loads.
    bool reading = false;
    // Position at the last leader search; -1 after a seek or a load.
    int32_t leader_position = -1;
};

// ROM trap handlers (registers in sys.cpu).
void tape_trap_leader(System& sys);
void tape_trap_read(System& sys);
void tape_trap_write(System& sys);

// Mounts a tape. Interactive (menu, tape window): a mounted tape is written
// back and unloaded, the host chooses the file (a missing one is created
// empty), the tape comes up write-protected without "Actual speed", and an
// open failure is warned. Not interactive (hard reset, start-up, tools): the
// file at `path` is read again and rewound, failures are silent.
FileOutcome tape_load(System& sys, bool interactive);
// Writes back a modified tape, then empties the deck and resets its options.
void tape_unload(System& sys);
// Writes the image to its file (atomically, regular files only). On failure
// nothing was written and `modified` stays set.
FileOutcome tape_save(System& sys);
// Moves the position, clamped to 0..length.
void tape_seek(System& sys, int32_t position);
// Hard reset: write back a modified tape and reload it (rewinds), no user interaction.
void tape_hard_reset(System& sys);
// Program exit: writes back a modified tape.
void tape_exit(System& sys);

// Sets `path` (the host warns when it does not fit: name_too_long) and
// mounts it as a non-interactive load would. Ok when a tape is mounted.
FileOutcome tape_mount(System& sys, const std::string& path);

// Recordings found on the tape: one line "%04d : %s\t%02x" (offset / 500,
// name, type) per header, in offset order.
std::vector<std::string> tape_list_files(const System& sys);
// The mounted file's name (after the last separator); empty when nothing is
// mounted (the host then shows UI text UI_TEXT_TAPE_EMPTY).
std::string tape_file_name(const System& sys);
// Status bar field: "%04d/%04d (R) name" while mounted, empty otherwise.
std::string tape_status_text(const System& sys);
// The tape window's counter, "%04d" of position / 512.
std::string tape_counter_text(const System& sys);

} // namespace quibel
