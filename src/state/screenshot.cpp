/*
 * Turns the emulated frame buffer into a bitmap in memory and saves it. screenshot_quick finds a
 * free name and calls screenshot_write, which builds the image and replaces the file in one step.
 */
#include "state/screenshot.h"

#include <cstring>
#include <span>

#include "machine/system.h"
#include "state/atomic_file.h"
#include "state/quick_names.h"

namespace quibel {

namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> screenshot_image(const System& sys) {
    // A pixel_step other than 2 counts as 3, so the width follows the same step as the copy loop
    // and the buffer is filled exactly.
    const int step = sys.video.pixel_step == 2 ? 2 : 3;
    const int width = FRAME_WIDTH / step;
    const uint32_t pixel_bytes = static_cast<uint32_t>(width) * FRAME_HEIGHT * 4;
    std::vector<uint8_t> out(BMP_HEADER_SIZE + pixel_bytes);
    uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, BMP_HEADER_SIZE + pixel_bytes);
    put32(h + 10, BMP_HEADER_SIZE);
    put32(h + 14, 40);
    put32(h + 18, static_cast<uint32_t>(width));
    put32(h + 22, FRAME_HEIGHT);
    put16(h + 26, 1);
    put16(h + 28, 32);
    // Compression, image size, resolutions and colour counts stay 0.

    uint8_t* p = out.data() + BMP_HEADER_SIZE;
    // The positive height in the header means bottom-up rows, so the last row goes first.
    // Four-byte pixels make each row a multiple of 4 bytes, as the format requires, without
    // padding.
    for (int y = FRAME_HEIGHT - 1; y >= 0; --y) {
        const uint32_t* row = sys.frame.pixels.data() + y * FRAME_WIDTH;
        for (int x = 0; x < FRAME_WIDTH; x += step, p += 4)
            put32(p, row[x]);
    }
    return out;
}

bool screenshot_write(const System& sys, const std::string& path) {
    std::vector<uint8_t> image = screenshot_image(sys);
    return write_file_atomic(path, image, true);
}

ScreenshotResult screenshot_quick(System& sys) {
    ScreenshotResult result;
    // A result of 0 means that no number is free; otherwise result.path holds the name to write.
    if (first_free_number(sys.settings.quick_folder.data(), ".bmp", result.path) == 0) {
        result.status = ScreenshotStatus::no_free_number;
        return result;
    }
    result.status = screenshot_write(sys, result.path) ? ScreenshotStatus::saved
                                                       : ScreenshotStatus::write_failed;
    return result;
}

} // namespace quibel
