/*
 * Turns a frame into a BMP or PNG image in memory, then writes it through the user-file calls.
 * Both encoders pick the same dots from the frame buffer. The path's extension alone selects the
 * encoder in screenshot_write, so screenshot_quick sets the format by the extension it asks a free
 * name for.
 */
#include "frontend/screenshot.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "frontend/png.h"
#include "frontend/quick_names.h"
#include "frontend/settings.h"
#include "frontend/user_file.h"

namespace quibel {

namespace {

// BMP fields are little-endian, the opposite of PNG's.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> screenshot_image(const FrameView& frame) {
    // Any pixel_step other than 2 counts as 3. A frame 1008 values wide gives 504 dots at step 2
    // and 336 at step 3.
    const int step = frame.pixel_step == 2 ? 2 : 3;
    const int width = frame.frame_width / step;
    const int height = frame.frame_height;
    // At 4 bytes a pixel each row is already a multiple of 4 bytes, as BMP requires, so no padding
    // is added.
    const uint32_t pixel_bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    std::vector<uint8_t> out(BMP_HEADER_SIZE + pixel_bytes);
    uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, BMP_HEADER_SIZE + pixel_bytes);
    // Offset of the pixel data, followed by the size of the information header: 14 + 40 = 54
    // bytes.
    put32(h + 10, BMP_HEADER_SIZE);
    put32(h + 14, 40);
    put32(h + 18, static_cast<uint32_t>(width));
    // A positive height tells readers that the bottom row comes first, which the loop below must
    // match.
    put32(h + 22, static_cast<uint32_t>(height));
    put16(h + 26, 1);
    put16(h + 28, 32);
    // Compression, image size, resolutions and colour counts stay 0.

    uint8_t* p = out.data() + BMP_HEADER_SIZE;
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = frame.pixels + ptrdiff_t(y) * frame.stride;
        // Written low byte first, 0x00RRGGBB comes out as blue, green, red, 0.
        for (int x = 0; x < width * step; x += step, p += 4)
            put32(p, row[x]);
    }
    return out;
}

std::vector<uint8_t> screenshot_png(const FrameView& frame) {
    // Must follow the same step rule as screenshot_image, or the two formats would differ in size.
    const int step = frame.pixel_step == 2 ? 2 : 3;
    return png_encode(frame.pixels, frame.frame_width / step, frame.frame_height, frame.stride,
                      step);
}

ScreenshotFormat screenshot_format_of(std::string_view path) {
    if (path.size() < 4)
        return ScreenshotFormat::bmp;
    const std::string_view ext = path.substr(path.size() - 4);
    const char* png = ".png";
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(ext[i])) != png[i])
            return ScreenshotFormat::bmp;
    return ScreenshotFormat::png;
}

const char* screenshot_extension(ScreenshotFormat format) {
    return format == ScreenshotFormat::png ? ".png" : ".bmp";
}

FileOutcome screenshot_write(const FrameView& frame, const std::string& path, bool replace) {
    const std::vector<uint8_t> image = screenshot_format_of(path) == ScreenshotFormat::png
                                           ? screenshot_png(frame)
                                           : screenshot_image(frame);
    // png_encode also returns nothing for an empty picture, which is reported here as no_memory
    // too.
    if (image.empty())
        return file_outcome(FileError::no_memory);
    return replace ? user_file_write(path, image) : user_file_write_new(path, image);
}

ScreenshotResult screenshot_quick(const FrameView& frame, const Settings& s) {
    ScreenshotResult result;
    const std::string folder = s.pictures_folder.empty() ? s.quick_folder : s.pictures_folder;
    const char* extension = screenshot_extension(
        s.desktop.quick_screenshot_png ? ScreenshotFormat::png : ScreenshotFormat::bmp);
    // Another program saving in the folder may take the free name first:
    // never written over, the next free one is tried.
    do {
        // Each retry scans again from 1. The name that was just taken now exists and is passed
        // over, unless it has been removed meanwhile.
        if (first_free_number(folder, extension, result.path) == 0) {
            result.status = ScreenshotStatus::no_free_number;
            return result;
        }
        // Passing false asks for a new file, so a name taken since the scan gives EEXIST and
        // another round.
        result.file = screenshot_write(frame, result.path, false);
    } while (result.file.sys_errno == EEXIST);
    result.status = result.file ? ScreenshotStatus::saved : ScreenshotStatus::write_failed;
    return result;
}

} // namespace quibel
