// Whole-file reading for the mounted images and snapshots.
#pragma once

#include "core/internal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quibel {

enum class ReadResult : uint8_t { ok, missing, failed, too_large };

// Reads a regular file whole into `out` (resized to the file size, plus
// `spare` zero bytes after it). Devices, folders and pipes are refused
// (failed); a file larger than `max_size` is refused (too_large). `out` is
// only changed on success.
ReadResult read_whole_file(const std::string& path, std::vector<uint8_t>& out, int64_t max_size,
                           int64_t spare = 0);

// Creates an empty file when nothing exists under `path` (never truncates an
// existing file). True when the file was created.
bool create_empty_file(const std::string& path);

} // namespace quibel
