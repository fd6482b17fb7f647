// Checks made before writing a file made from other files, so that no
// command destroys what it reads: an output that is one of its inputs
// (the same file, whatever names lead to it: links, "./", another path),
// and K7 bytes written over, or appended to, a WAV recording.
//
// A public header of the frontend library: its own commands and every
// frontend check their outputs through it.
#pragma once

#include "frontend/library.h"

#include <filesystem>
#include <span>

#include "core/file_outcome.h"

namespace quibel {

// True when both paths name one existing file (same device and inode,
// symlinks followed).
bool file_same(const std::filesystem::path& a, const std::filesystem::path& b);

// same_as_input when `output` is one of `inputs`.
FileOutcome output_check_inputs(const std::filesystem::path& output,
                                std::span<const std::filesystem::path> inputs);
inline FileOutcome output_check_inputs(const std::filesystem::path& output,
                                       const std::filesystem::path& input) {
    return output_check_inputs(output, std::span<const std::filesystem::path>(&input, 1));
}

// `recording` when the file at `path` starts with a RIFF/WAVE signature:
// K7 bytes never go there. A missing file, or one that cannot be read, is
// left to the write to report.
FileOutcome output_check_k7(const std::filesystem::path& path);

} // namespace quibel
