// The VY5040's SD card as a frontend drives it: the card's file part comes
// from an `SdStorage` the frontend gives (its .sd file, read a piece at a
// time as the machine reads it), and the pages the machine writes are held
// until the frontend writes the file part back. A public header of the core.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/file_outcome.h"

namespace quibel {

struct System;

// The made-up volume before the card's file part (VxDOS sees the file as
// "DISKA.SD" from there).
inline constexpr int32_t SD_PREFIX = 3072;

// Where the card's file part is kept: read a piece at a time.
class SdStorage {
  public:
    virtual ~SdStorage() = default;
    // Reads up to out.size() bytes at `offset` of the file part; `got` is
    // how many there were (fewer where it ends early).
    virtual FileOutcome read(int64_t offset, std::span<uint8_t> out, size_t& got) = 0;
};

struct SdState {
    bool inserted = false; // a card is present
    bool modified = false; // the machine wrote the file part since it was read
    int32_t address = 0;   // byte offset of the card's next data byte
    int32_t capacity = 0;  // SD_PREFIX + the file part's size; 0 without a card
};

SdState sd_state(const System& sys);

// Inserts a card: `storage` (of `file_size` bytes) as its file part after a
// new volume, as in its file (not modified); the card in place is released.
// The link goes on where it is (sd_link_reset starts it afresh). On failure
// (no memory for the page table) the card in place stays.
FileOutcome sd_insert(System& sys, std::unique_ptr<SdStorage> storage, int64_t file_size);
// Takes the card out: no card, its pages released, address and capacity 0.
void sd_eject(System& sys);
// The link, shift and command state as the card's power-on leaves them,
// address 0; `modified` is left as it is.
void sd_link_reset(System& sys);

// The file part's bytes from `at`, out.size() of them (what the frontend
// writes back).
FileOutcome sd_file_part(const System& sys, int64_t at, std::span<uint8_t> out);
// The frontend wrote the whole file part to `storage`: the card reads from
// it from now on, its pages are released and it is no longer modified. A
// null `storage`: the file part was rewritten where the card reads it,
// which it goes on reading (its pages kept).
void sd_written_back(System& sys, std::unique_ptr<SdStorage> storage);

} // namespace quibel
