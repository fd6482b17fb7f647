// Writing a file so that the previous version survives any failure.
//
// The bytes go to a temporary file in the same folder, which is flushed to
// disk and then renamed over the target. A full disk, an error or a crash
// before the rename leaves the old file as it was.
#pragma once

#include "core/internal.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quibel {

// Writes `data` to `path` atomically. Returns false (and leaves any existing
// file untouched) on failure. When `regular_only` is true, an existing target
// that is not a regular file (a device, a folder, a link to one) is refused.
bool write_file_atomic(const std::string& path, std::span<const uint8_t> data,
                       bool regular_only = false);

} // namespace quibel
