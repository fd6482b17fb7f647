// Screenshots: the frame buffer as a 32-bit bottom-up Windows bitmap, one
// file pixel per dot of the emulated screen (336 x 270 in the 40-column
// modes, 504 x 270 in 80 columns).
#pragma once

#include "core/internal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quibel {

struct System;

inline constexpr int BMP_HEADER_SIZE = 54;

// The bitmap file: 54-byte header, then the rows from the bottom one up,
// each taking every pixel_step-th frame-buffer pixel (blue, green, red, 0).
std::vector<uint8_t> screenshot_image(const System& sys);

// Writes the bitmap to `path`, replacing the file atomically (a target that
// exists and is not a regular file is refused). False when nothing could be
// written.
bool screenshot_write(const System& sys, const std::string& path);

enum class ScreenshotStatus : uint8_t {
    saved,          // written to `path`
    write_failed,   // `path` could not be written
    no_free_number, // quibel01.bmp to quibel99.bmp all exist; nothing written
};

struct ScreenshotResult {
    ScreenshotStatus status = ScreenshotStatus::write_failed;
    std::string path;
};

// F12: writes the first free quick name quibel01.bmp..quibel99.bmp in
// quick_folder.
ScreenshotResult screenshot_quick(System& sys);

} // namespace quibel
