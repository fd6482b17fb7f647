// The tape deck as a frontend drives it: the K7 image held in memory, which
// the BASIC ROM's tape routines read and write through their traps, its
// state as a plain record, and the deck's motions. A public header of the
// core: the files the images come from are the frontend's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quibel {

struct System;

inline constexpr int32_t TAPE_BLOCK = 512;       // counter unit
inline constexpr int32_t TAPE_LOAD_SPARE = 4096; // room allocated past a loaded image
// Largest image: what a tape file may hold, so that every tape written can
// be read back.
inline constexpr int64_t TAPE_MAX_BYTES = int64_t(16) << 20;

// What the deck holds and how it runs.
struct TapeState {
    bool loaded = false;  // an image is in the deck
    int32_t length = 0;   // bytes of the image
    int32_t capacity = 0; // bytes allocated for it (room to record past its end)
    // Next byte to read or write; length + 1 after a read at the end.
    int32_t position = 0;
    bool modified = false;       // the image differs from its file
    bool write_protected = true; // writes refused ("Write enabled" unchecked)
    bool actual_speed = false;   // each byte holds the machine as a real tape would
    bool sound_audible = true;   // the ROM's writer runs on after each byte
    // The image was decoded from a WAV recording: it takes no write.
    bool decoded = false;
    // The image's file is never to be written (the frontend knows why): the
    // ROM's writes are refused.
    bool writes_refused = false;
    int32_t undecodable = 0; // bytes of the recording that could not be decoded
};

TapeState tape_state(const System& sys);
// Sets the deck's flags, counts and position (clamped to 0..length + 1)
// from `state`; `loaded`, `length` and `capacity` are the image's and are
// left as they are. The host is told nothing.
void tape_state_set(System& sys, const TapeState& state);

// The image's bytes (empty when no tape is in the deck).
std::span<const uint8_t> tape_image(const System& sys);

// Puts the image in the deck, rewound, as it is in its file (not modified,
// no stall): `image` holds the tape's bytes then TAPE_LOAD_SPARE bytes of
// room (moved in). What the image came from (decoded, undecodable,
// writes_refused, write protection) is the caller's to set.
void tape_insert(System& sys, std::vector<uint8_t> image);
// Takes the image out: no tape, its memory released, nothing modified. The
// options and the motion stay as they are.
void tape_image_clear(System& sys);
// Forgets the deck's motion (stall, last transfer, leader search, recording
// in progress) and what it knew of its image's origin (decoded recording,
// refused writes): a deck whose image was just replaced or emptied.
void tape_motion_reset(System& sys);
// Back to the start of the tape, as if just inserted; the host is told
// nothing.
void tape_rewind(System& sys);
// The machine is no longer held by the last transfer.
void tape_stall_clear(System& sys);
// Moves the position, clamped to 0..length (status_changed told).
void tape_seek(System& sys, int32_t position);

} // namespace quibel
