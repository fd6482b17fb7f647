// Screenshot files byte for byte, and the quick names 01 to 99.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frontend/frontend_system.h"
#include "frontend/quick_names.h"
#include "frontend/screenshot.h"
#include "machine/system.h"
#include "support/png_read.h"
#include "support/test_env.h"

namespace quibel {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before its shift, because a byte of 128 or more shifted by 24 would
    // overflow a signed int. There is no bounds check, so the size has to be established first.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A frame buffer where every pixel tells its own position.
void fill_positions(System& sys) {
    // x stays below 4096 and y below 270, so the two parts do not overlap and the value fits in 24
    // bits: y 269 and x 1005 give 0x10D3ED. The fourth byte is therefore 0, and a PNG, with three
    // bytes a dot, can hold the position without loss.
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            sys.frame.pixels[y * FRAME_WIDTH + x] = static_cast<uint32_t>(y << 12 | x);
}

void touch(const std::filesystem::path& p) {
    std::ofstream(p) << "x";
}

class Screenshot : public ::testing::Test {
  protected:
    // Sets the quick folder but leaves the pictures folder and the pixel step as constructed, so a
    // quick screenshot lands in dir unless a test names a pictures folder. The folder string ends
    // in a slash.
    void SetUp() override {
        sys = std::make_unique<FrontendSystem>();
        fill_positions(sys->core);
        std::string folder = dir.path().string() + "/";
        sys->settings.quick_folder = folder;
    }
    std::unique_ptr<FrontendSystem> sys;
    test::TempDir dir;
};

TEST_F(Screenshot, FileLayoutAtBothPixelSteps) {
    struct Case {
        int step, width;
        size_t size;
    };
    // The sizes follow from a 54-byte header and four bytes a dot: 336 * 270 * 4 + 54 = 362934,
    // and 504 * 270 * 4 + 54 = 544374.
    for (Case t : {Case{3, 336, 362934}, Case{2, 504, 544374}}) {
        sys->core.video.pixel_step = t.step;
        auto path = dir / ("s" + std::to_string(t.step) + ".bmp");
        ASSERT_TRUE(screenshot_write(screen_frame(sys->core), path.string()));
        std::vector<uint8_t> b = test::read_file(path);
        ASSERT_EQ(b.size(), t.size);
        EXPECT_EQ(b, screenshot_image(screen_frame(sys->core)));

        const uint8_t header_start[] = {'B', 'M'};
        EXPECT_EQ(std::memcmp(b.data(), header_start, 2), 0);
        EXPECT_EQ(le32(b, 2), t.size);
        EXPECT_EQ(le32(b, 6), 0u);
        EXPECT_EQ(le32(b, 10), 54u);
        EXPECT_EQ(le32(b, 14), 40u);
        EXPECT_EQ(le32(b, 18), static_cast<uint32_t>(t.width));
        EXPECT_EQ(le32(b, 22), 270u);
        EXPECT_EQ(b[26] | b[27] << 8, 1);
        EXPECT_EQ(b[28] | b[29] << 8, 32);
        for (size_t at = 30; at < 54; at += 4)
            EXPECT_EQ(le32(b, at), 0u) << "offset " << at;

        // The first row of the file is the bottom row of the screen; every
        // pixel_step-th pixel, bytes blue, green, red, 0.
        for (int row = 0; row < 270; row += 67)
            for (int x = 0; x < t.width; x += 101) {
                // Four-byte dots make the rows a multiple of four bytes already, so no padding
                // enters the offset. Row 268 of the file, the last one sampled, is screen row 1.
                size_t at = 54 + (static_cast<size_t>(row) * t.width + x) * 4;
                uint32_t want = sys->core.frame.pixels[(269 - row) * FRAME_WIDTH + x * t.step];
                EXPECT_EQ(le32(b, at), want) << row << "," << x;
                EXPECT_EQ(b[at], want & 0xFF);
            }
        size_t last = b.size() - 4;
        // The last dot of the file is the right end of the top screen row: at step 3 it is dot
        // 335, taken from x 1005, which is 1008 - 3.
        EXPECT_EQ(le32(b, last), sys->core.frame.pixels[FRAME_WIDTH - t.step]);
    }
}

TEST_F(Screenshot, PngHoldsTheSameDotsTopDownAtBothPixelSteps) {
    for (int step : {3, 2}) {
        sys->core.video.pixel_step = step;
        // The extension chooses the format, in any case.
        const auto path = dir / ("s" + std::to_string(step) + ".PNG");
        ASSERT_TRUE(screenshot_write(screen_frame(sys->core), path.string()));
        const std::vector<uint8_t> b = test::read_file(path);
        EXPECT_EQ(b, screenshot_png(screen_frame(sys->core)));
        test::PngPicture png;
        ASSERT_TRUE(test::png_read(b, png));
        const uint32_t width = uint32_t(FRAME_WIDTH / step);
        EXPECT_EQ(png.width, width);
        EXPECT_EQ(png.height, 270u);
        EXPECT_EQ(png.header[8], 8) << "8 bits per sample";
        EXPECT_EQ(png.header[9], 2) << "RGB";
        EXPECT_EQ(png.header[12], 0) << "not interlaced";
        for (uint32_t y = 0; y < 270; ++y) {
            // A decoded row is one filter byte followed by three bytes a dot, 1009 bytes at step 3
            // and 1513 at step 2; the + 1 here and the offsets from 1 below step over that byte.
            const uint8_t* row = &png.rows[size_t(y) * (width * 3 + 1)];
            ASSERT_EQ(row[0], 0) << "filter of row " << y;
            for (uint32_t x = 0; x < width; x += 37) {
                const uint32_t want = sys->core.frame.pixels[y * FRAME_WIDTH + x * uint32_t(step)];
                const uint32_t got =
                    uint32_t(row[1 + 3 * x]) << 16 | row[2 + 3 * x] << 8 | row[3 + 3 * x];
                ASSERT_EQ(got, want & 0xFFFFFF) << y << "," << x;
            }
        }
    }
    // Any other name keeps the bitmap, byte for byte.
    ASSERT_TRUE(screenshot_write(screen_frame(sys->core), (dir / "shot.png.bak").string()));
    EXPECT_EQ(test::read_file(dir / "shot.png.bak"), screenshot_image(screen_frame(sys->core)));
}

TEST_F(Screenshot, QuickNamesTakeTheFirstFreeNumber) {
    std::string path;
    EXPECT_EQ(first_free_number(dir.path().string(), ".bmp", path), 1);
    EXPECT_EQ(path, (dir / "quibel01.bmp").string());
    touch(dir / "quibel01.bmp");
    touch(dir / "quibel02.bmp");
    touch(dir / "quibel04.bmp");
    touch(dir / "quibel03.mrx"); // another kind does not count
    // 3 is the gap between 2 and 4, so the search stops at the first hole rather than going on
    // after the highest number. The slash at the end of the folder makes no difference to the
    // path.
    EXPECT_EQ(first_free_number(dir.path().string() + "/", ".bmp", path), 3);
    EXPECT_EQ(path, (dir / "quibel03.bmp").string());
    EXPECT_EQ(quick_name("", 7, ".mrx"), "quibel07.mrx");
}

TEST_F(Screenshot, QuickScreenshotFollowsItsFormatAndFolder) {
    // PNG by default, into the pictures folder when one is set.
    std::filesystem::create_directory(dir / "pictures");
    sys->settings.pictures_folder = (dir / "pictures/").string();
    ScreenshotResult r = screenshot_quick(screen_frame(sys->core), sys->settings);
    EXPECT_EQ(r.status, ScreenshotStatus::saved);
    EXPECT_EQ(r.path, (dir / "pictures/quibel01.png").string());
    test::PngPicture png;
    EXPECT_TRUE(test::png_read(test::read_file(r.path), png));
    EXPECT_EQ(screenshot_quick(screen_frame(sys->core), sys->settings).path,
              (dir / "pictures/quibel02.png").string());
}

TEST_F(Screenshot, QuickScreenshotWritesNumberedFilesUntil99) {
    sys->settings.desktop.quick_screenshot_png = false;
    ScreenshotResult r = screenshot_quick(screen_frame(sys->core), sys->settings);
    EXPECT_EQ(r.status, ScreenshotStatus::saved);
    EXPECT_EQ(r.path, (dir / "quibel01.bmp").string());
    // No pixel step is set in this test, so the size shows that a new system starts at step 3.
    EXPECT_EQ(test::read_file(dir / "quibel01.bmp").size(), 362934u);

    // The loop starts at 2 because the real screenshot above already holds 01; with 98 one-byte
    // files added, the 99 numbers are used up.
    for (int n = 2; n <= 99; ++n)
        touch(quick_name(dir.path().string(), n, ".bmp"));
    r = screenshot_quick(screen_frame(sys->core), sys->settings);
    EXPECT_EQ(r.status, ScreenshotStatus::no_free_number);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 99);                                        // nothing new written
    EXPECT_EQ(test::read_file(dir / "quibel50.bmp").size(), 1u); // nothing overwritten
}

TEST_F(Screenshot, AFailedWriteIsReportedAndKeepsTheOldFile) {
    EXPECT_FALSE(
        screenshot_write(screen_frame(sys->core), (dir / "missing-folder" / "x.bmp").string()));
    // A folder standing at the target name makes the write fail on disk even though the path
    // itself is well formed.
    std::filesystem::create_directory(dir / "folder.bmp");
    EXPECT_FALSE(screenshot_write(screen_frame(sys->core), (dir / "folder.bmp").string()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.bmp"));
    EXPECT_TRUE(screenshot_write(screen_frame(sys->core), (dir / "chosen.bmp").string()));
    EXPECT_EQ(test::read_file(dir / "chosen.bmp"), screenshot_image(screen_frame(sys->core)));
}

} // namespace
} // namespace quibel
