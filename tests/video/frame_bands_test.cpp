// The frame buffer's band counts, by which the desktop program skips the
// rows it need not compare: whatever changes pixels of a band must move its
// count. BASIC 1.1 printing, scrolling and changing colours, frame after
// frame: every band whose pixels differ from the previous frame's must have
// a new count.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/firmware_files.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

TEST(FrameBands, EveryBandWhosePixelsChangeHasANewCount) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    auto owner = std::make_unique<System>();
    System& sys = *owner;
    std::vector<std::filesystem::path> folders = {dir};
    firmware_load(sys, folders);
    ASSERT_TRUE(sys.firmware.has_basic11);
    set_line_period(sys);
    machine_set_ram_bounds(sys);
    hard_reset(sys);

    std::vector<uint32_t> before(sys.frame.pixels.begin(), sys.frame.pixels.end());
    std::array<uint32_t, CELL_ROWS> counts = sys.frame.band_writes;
    int changed_bands = 0;
    auto check_frame = [&](int frame) {
        for (int b = 0; b < CELL_ROWS; ++b) {
            const size_t from = size_t(b) * CELL_LINES * FRAME_WIDTH;
            const size_t to = from + size_t(CELL_LINES) * FRAME_WIDTH;
            const bool pixels_moved =
                !std::equal(before.begin() + long(from), before.begin() + long(to),
                            sys.frame.pixels.begin() + long(from));
            if (pixels_moved) {
                ++changed_bands;
                ASSERT_NE(counts[size_t(b)], sys.frame.band_writes[size_t(b)])
                    << "band " << b << " changed unseen in frame " << frame;
            }
        }
        before.assign(sys.frame.pixels.begin(), sys.frame.pixels.end());
        counts = sys.frame.band_writes;
    };
    auto run_frames = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < 400; ++i) // 20 ms at 4000 kHz
                scheduler_run(sys, 200);
            check_frame(f);
        }
    };
    run_frames(150);
    sim_load_clipboard(sys, "10 FOR I=1 TO 40:INK I AND 7:PRINT I;\"ABCDEFGH\":NEXT\rRUN\r");
    sim_start(sys);
    while (sys.keysim.sim_state == SIM_TYPING) {
        sim_tick(sys); // redraws the screen
        check_frame(-1);
    }
    run_frames(200);
    sys.video.force_mono = 1; // F1: the same rows drawn in black and white
    run_frames(5);
    EXPECT_GT(changed_bands, 50);
}

} // namespace
} // namespace quibel
