// The recordings inside a K7 byte stream, as BASIC's CSAVE writes them and
// CLOAD reads them back:
//
//   ten 0xD3, a 22-byte header, ten 0xD6, `length` data bytes, ten 0x00.
//
// Header (offsets from its first byte; words little-endian):
//   0 type (0x20 BASIC program, 'M' memory...), 1-6 name (zero-terminated
//   when shorter), 7 zero, 8-12 the line a BASIC program runs from once
//   loaded (ASCII digits, zero-terminated when shorter; all zero: it does
//   not run by itself), 13 a byte of BASIC's variables, 14-15 zero, 16
//   start address, 18 length, 20 checksum: the 16-bit sum of the data bytes.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quibel {

inline constexpr int K7_SYNC_LENGTH = 10;   // bytes of each sync run
inline constexpr int K7_HEADER_LENGTH = 22; // header bytes after the 0xD3 run
inline constexpr int K7_TRAILER_LENGTH = 10;
inline constexpr uint8_t K7_HEADER_SYNC = 0xD3;
inline constexpr uint8_t K7_DATA_SYNC = 0xD6;
inline constexpr uint8_t K7_TYPE_BASIC = 0x20;
inline constexpr int K7_NAME_LENGTH = 6;
inline constexpr int K7_RUN_LINE_OFFSET = 8; // in the header
inline constexpr int K7_RUN_LINE_LENGTH = 5;

enum class RecordingState : uint8_t {
    ok,            // data complete, checksum matches
    bad_checksum,  // data complete, checksum differs
    truncated,     // the tape ends inside the data
    no_data,       // no 0xD6 run after the header
    damaged_bytes, // some bytes could not be decoded from the signal
};

struct TapeRecording {
    int32_t offset = 0;      // first 0xD3 of the header sync
    int32_t data_offset = 0; // first data byte (after the 0xD6 run); -1 without data
    int32_t end = 0;         // one past the recording (trailer included when present)
    uint8_t type = 0;
    std::string name; // up to six characters, as stored (VG5000 codes)
    // The bytes CLOAD hands to RUN after loading a BASIC program (header
    // bytes 8-12 up to a zero; empty when byte 8 is zero), as stored.
    std::string run_line;
    uint16_t start = 0;
    uint16_t length = 0;
    uint16_t checksum = 0;    // as stored in the header
    uint16_t data_sum = 0;    // sum of the data bytes present
    std::vector<int32_t> bad; // positions of undecodable bytes inside the recording
    RecordingState state = RecordingState::ok;
};

// Every recording of `tape`, in order. A header is ten 0xD3 and 22 bytes;
// its data starts after the next run of ten 0xD6 that begins before the
// following header. `bad` lists undecodable byte positions (sorted); they
// count as matching inside sync runs, and mark the recordings that hold them.
std::vector<TapeRecording> tape_recordings(std::span<const uint8_t> tape,
                                           std::span<const int32_t> bad = {});

// "ok", "bad checksum", "truncated", "no data", "damaged bytes".
const char* recording_state_name(RecordingState state);

// 16-bit sum of the bytes, as the ROM's checksum.
uint16_t tape_checksum(std::span<const uint8_t> data);

// The bytes CSAVE writes for a recording: sync, header, sync, data, trailer.
// `name` is cut to six bytes; name bytes after its terminator are those of
// a freshly started BASIC 1.1 (it leaves its previous name buffer there).
// `run_line` 0 to 65529 is written as the line CLOAD runs the program
// from; -1 (what CSAVE writes) leaves the program stopped after loading.
std::vector<uint8_t> tape_make_recording(uint8_t type, const std::string& name, uint16_t start,
                                         std::span<const uint8_t> data, int32_t run_line = -1);

// The data bytes of a recording (empty without data); stops at the tape's end.
std::span<const uint8_t> recording_data(std::span<const uint8_t> tape, const TapeRecording& r);

// A recording of the tape's list: a header as the tape window and the
// headless tool's --tape-list find them.
struct TapeListEntry {
    int32_t offset = 0; // its first 0xD3
    std::string name;   // its accented letters in UTF-8, its other unprintable bytes '?'
    uint8_t type = 0;
};

// Every place of `tape` where ten 0xD3, a header with its zero at 7 and the
// 0xD6 runs at 32 and 41 stand, in offset order: the headers overlapping
// each other's sync bytes are all listed, and one whose last marker lies
// past the end is not.
std::vector<TapeListEntry> tape_list_entries(std::span<const uint8_t> tape);

} // namespace quibel
