// Decoding a WAV recording away from the user-interface thread, with a
// progress dialog whose Cancel (or a quit signal) stops it at once.
#pragma once

#include <filesystem>

#include "core/file_outcome.h"

namespace quibel {

class MainWindow;

// "Load tape" of `path`: a WAV recording is decoded on a thread of its own
// while a progress dialog runs (the machine and the window go on), then
// mounted; any other file is loaded at once. Cancelled: nothing changes,
// and `cancelled` (when given) is set.
FileOutcome host_tape_load_file(MainWindow& main, const std::filesystem::path& path,
                                bool* cancelled = nullptr);
// Start-up: the settings' tape, a WAV recording, decoded behind the same
// dialog once the window is up and mounted with the settings' tape
// options. Cancelled: no tape is mounted.
void host_tape_mount_recording(MainWindow& main, const std::filesystem::path& path);

} // namespace quibel
