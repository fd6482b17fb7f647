// The SD card's file: the .sd image the VY5040's card reads, kept open and
// read a page at a time, written back atomically through the file layer.
#pragma once

#include "frontend/library.h"

#include <string>

#include "core/file_outcome.h"

namespace quibel {

struct FrontendSystem;

// Reads `path` into a new card (writing back a modified one first). A file
// that cannot be opened empties `path`. Ok when a card is present.
FileOutcome sd_load(FrontendSystem& sys);
// Writes back a modified card, then releases it and empties `path`. When
// the write-back fails it is warned (Warning::sd_write_back_failed, with the
// reason) and the card stays, its changes kept; so it is for every command
// that replaces the card (load, mount, hard reset).
FileOutcome sd_unload(FrontendSystem& sys);
// Gives up the changes not written back: the card reads its file again,
// or is unloaded when the file cannot be read.
void sd_discard(FrontendSystem& sys);
// Writes the card's file part to another file, which becomes its file.
FileOutcome sd_save_as(FrontendSystem& sys, const std::string& path);
// Writes the file part of the card back to `path` (atomically). On failure
// nothing was written and `modified` stays set.
FileOutcome sd_save(FrontendSystem& sys);
// Menu "Load .sd file..." with the file the user chose: writes back the
// current card, creates a missing file empty, loads it. Ok when loaded.
FileOutcome sd_load_file(FrontendSystem& sys, const std::string& path);
// Hard reset: write back a modified card, reload it and reset the controller.
FileOutcome sd_hard_reset(FrontendSystem& sys);
// Program exit: writes back a modified card; the caller reports a failure.
FileOutcome sd_exit(FrontendSystem& sys);
// Sets `path` (warned when too long: name_too_long) and loads it.
FileOutcome sd_mount(FrontendSystem& sys, const std::string& path);

} // namespace quibel
