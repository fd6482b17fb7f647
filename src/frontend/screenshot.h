// Screenshots: the frame buffer as a PNG picture or a 32-bit bottom-up
// Windows bitmap, one file pixel per dot of the emulated screen (336 x 270
// in the 40-column modes, 504 x 270 in 80 columns). The file name's
// extension chooses the format.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_outcome.h"
#include "core/frame.h"

namespace quibel {

struct Settings;

inline constexpr int BMP_HEADER_SIZE = 54;

// The bitmap file of the whole frame (screen_frame): 54-byte header, then
// the rows from the bottom one up, each taking every pixel_step-th
// frame-buffer pixel (blue, green, red, 0).
std::vector<uint8_t> screenshot_image(const FrameView& frame);
// The same picture as a PNG file (8-bit RGB).
std::vector<uint8_t> screenshot_png(const FrameView& frame);

enum class ScreenshotFormat : uint8_t { bmp, png };
// PNG for a name ending in ".png" (any case), the bitmap for any other.
ScreenshotFormat screenshot_format_of(std::string_view path);
// ".png" or ".bmp".
const char* screenshot_extension(ScreenshotFormat format);

// Writes the picture to `path` in the format its extension names,
// replacing the file atomically (a target that exists and is not a regular
// file is refused), or only as a new file unless `replace`. On failure
// nothing was written.
FileOutcome screenshot_write(const FrameView& frame, const std::string& path, bool replace = true);

enum class ScreenshotStatus : uint8_t {
    saved,          // written to `path`
    write_failed,   // `path` could not be written
    no_free_number, // quibel01.bmp to quibel99.bmp all exist; nothing written
};

struct ScreenshotResult {
    ScreenshotStatus status = ScreenshotStatus::write_failed;
    std::string path;
    FileOutcome file; // write_failed: why
};

// F12: writes the first free quick name quibel01..quibel99 in the pictures
// folder (quick_folder when none is set), as PNG or BMP as
// Settings::quick_screenshot_png says.
ScreenshotResult screenshot_quick(const FrameView& frame, const Settings& settings);

} // namespace quibel
