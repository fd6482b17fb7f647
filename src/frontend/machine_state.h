// The whole machine as bytes in memory, exactly: what a frontend's save
// states, rewind, run-ahead and netplay need. Saving, running N samples,
// loading and running the same N samples again gives the same frames and
// sound, byte for byte.
//
// The image is the snapshot file's bytes (configuration, memory, registers,
// the tape) followed by the records the snapshot format leaves out: the
// whole Z80 and EF9345 records, the scheduler's counters, the picture being
// drawn, the port latches, the keyboard simulation and the tape's motion.
// A layout word made of the records' sizes makes an image from a build with
// other records refuse to load instead of loading wrongly. The SD card's
// contents are not part of it (nor of snapshots).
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
// Replaces the machine by `image`; on a refused image (bad_content with the
// offset, or wrong_size) nothing changes.
FileOutcome machine_state_load(FrontendSystem& sys, std::span<const uint8_t> image, RunState& run);

} // namespace quibel
