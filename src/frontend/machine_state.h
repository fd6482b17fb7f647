// The whole machine as bytes in memory, exactly: what a frontend's save
// states, rewind, run-ahead and netplay need. Saving, running N samples,
// loading and running the same N samples again gives the same frames and
// sound, byte for byte.
//
// The image is the core's state image (core/state.h) inside a small
// frontend section: a mark and a layout word, then the core's image, then
// what the facade keeps around the machine (its run state) and what the
// frontend knows of the tape's file (its path, and why it is never
// written, when it is not). An image of another build is refused instead of
// loaded wrongly. The settings (language, zoom...), the SD card's contents
// and the key map are not part of it.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <span>
#include <vector>

#include "core/file_outcome.h"
#include "core/run.h"

namespace quibel {

struct FrontendSystem;

// `run`: the run loop's state beside the machine, saved with it.
std::vector<uint8_t> machine_state_save(const FrontendSystem& sys, const RunState& run);
// The image's size now, and the image written into `out` with no
// allocation: its size, or 0 (nothing written) when `out` is too small.
size_t machine_state_size(const FrontendSystem& sys);
size_t machine_state_save(const FrontendSystem& sys, const RunState& run, std::span<uint8_t> out);
// Replaces the machine by `image`; on a refused image (bad_content with the
// offset, or wrong_size) nothing changes.
FileOutcome machine_state_load(FrontendSystem& sys, std::span<const uint8_t> image, RunState& run);

} // namespace quibel
