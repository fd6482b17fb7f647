// The virtual card behind the VY5040: the made-up volume, then the .sd file.
//
// The file is not read whole: a card image may be as large as the card's
// 31-bit addresses allow. Its bytes are read a page at a time from the
// storage the frontend gives (frontend/sd_file.h: the file, kept open from
// the load on), and the pages the machine writes are held in memory until
// the frontend writes the card back and gives the storage it wrote.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/file_outcome.h"
#include "core/sd_controller.h"

namespace quibel {

inline constexpr int32_t SD_PAGE = 4096;

using SdPage = std::array<uint8_t, SD_PAGE>;

struct SdCard {
    std::array<uint8_t, SD_PREFIX> volume{}; // the made-up volume
    std::unique_ptr<SdStorage> storage;      // the file part; null: none, or all in `written`
    int64_t file_size = 0;                   // bytes after the volume
    // One entry per page of the file part: the page as the machine wrote
    // it, or null while it is as in the file.
    std::vector<std::unique_ptr<SdPage>> written;
    SdPage cache{}; // the page of the file read last
    int64_t cache_page = -1;
};

// Takes `storage` (of `file_size` bytes) as the card's file part after a
// new volume; the card in place is released. On failure (no memory for the
// page table) the card is left as it was.
FileOutcome sd_card_insert(SdCard& card, std::unique_ptr<SdStorage> storage, int64_t file_size);
// A card held in memory alone, of the volume and `file` (tests, fuzzing).
FileOutcome sd_card_assign(SdCard& card, std::span<const uint8_t> file);
// Releases the card: no byte is left.
void sd_card_release(SdCard& card);

// The byte at `address` (volume first); 0xFF where the file ends early or
// cannot be read.
uint8_t sd_card_read(SdCard& card, int64_t address);
// Stores a byte; false when no room could be found for its page (the byte
// is dropped).
bool sd_card_write(SdCard& card, int64_t address, uint8_t value);

// The file part's bytes from `at`, out.size() of them (what the frontend
// writes back).
FileOutcome sd_card_file_part(const SdCard& card, int64_t at, std::span<uint8_t> out);
// The frontend wrote every page to `storage`: the card reads from it from
// now on and its pages are released.
void sd_card_written_back(SdCard& card, std::unique_ptr<SdStorage> storage);

// The whole card, volume first (tests, fuzzing).
std::vector<uint8_t> sd_card_bytes(const SdCard& card);

} // namespace quibel
