// The held-back picture: the frame shown is the newest finished at or
// before the sample being heard, a frame counts as heard from its first
// sample, and a copy that took only the changed bands is the whole frame.
#include "host/frame_delay.h"

#include <gtest/gtest.h>

#include <vector>

namespace quibel {
namespace {

// A small frame of 4 bands of 2 rows, each band's pixels its count.
struct TestFrame {
    static constexpr int W = 3, H = 8, BANDS = 4, BAND_H = 2;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(W * H, 0);
    std::vector<uint32_t> bands = std::vector<uint32_t>(BANDS, 0);
    void draw(int band, uint32_t value) {
        ++bands[size_t(band)];
        for (int y = band * BAND_H; y < (band + 1) * BAND_H; ++y)
            for (int x = 0; x < W; ++x)
                pixels[size_t(y * W + x)] = value;
    }
    FrameView view() {
        FrameView v;
        v.pixels = pixels.data();
        v.stride = W;
        v.frame_width = W;
        v.frame_height = H;
        v.width = W;
        v.height = H;
        v.band_writes = bands.data();
        v.bands = BANDS;
        v.band_height = BAND_H;
        return v;
    }
};

std::vector<uint32_t> pixels_of(const FrameView& v) {
    std::vector<uint32_t> out;
    for (int y = 0; y < v.frame_height; ++y)
        out.insert(out.end(), v.pixels + y * v.stride, v.pixels + y * v.stride + v.frame_width);
    return out;
}

TEST(FrameDelay, TheFrameShownIsTheNewestWhoseMomentHasBeenHeard) {
    FrameDelay delay;
    EXPECT_EQ(delay.at(1000), nullptr);
    TestFrame f;
    std::vector<std::vector<uint32_t>> frames, counts;
    // 40 frames of 400 samples, each changing one band: the ring keeps the
    // last 16, and each copy of changed bands only is the whole frame.
    for (int n = 1; n <= 40; ++n) {
        f.draw(n % TestFrame::BANDS, uint32_t(n));
        delay.capture(f.view(), uint64_t(n) * 400);
        frames.push_back(f.pixels);
        counts.push_back(f.bands);
    }
    for (int n = 25; n <= 40; ++n) {
        const FrameView* v = delay.at(uint64_t(n) * 400 + 399);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(pixels_of(*v), frames[size_t(n - 1)]) << "frame " << n;
        // The counts are those of the copied frame, for the display's
        // changed-band test.
        EXPECT_EQ(std::vector<uint32_t>(v->band_writes, v->band_writes + v->bands),
                  counts[size_t(n - 1)]);
    }
    // Earlier than everything held: the oldest; later: the newest.
    EXPECT_EQ(pixels_of(*delay.at(0)), frames[24]);
    EXPECT_EQ(pixels_of(*delay.at(1u << 30)), frames[39]);
    delay.clear();
    EXPECT_EQ(delay.at(1u << 30), nullptr);
}

TEST(FrameDelay, AFrameIsShownOnceItsFirstSampleLeavesTheSoundQueue) {
    // Frames 1-10 finished at 400, 800 ... 4000 samples, each drawn in its
    // number.
    FrameDelay delay;
    TestFrame f;
    for (int n = 1; n <= 10; ++n) {
        f.draw(0, uint32_t(n));
        delay.capture(f.view(), uint64_t(n) * 400);
    }
    struct Case {
        uint64_t run;
        int32_t queued;
        uint32_t shown;
    };
    // 4000 run: with 800 queued, sample 3200 leaves next, the first of
    // frame 9 (3200-3600); a sample more queued, frame 9 waits.
    const Case cases[] = {
        {4000, 0, 10},   {4000, 400, 10}, {4000, 401, 9},  {4000, 800, 9},  {4000, 801, 8},
        {4000, 1000, 8}, {4000, 3600, 2}, {4000, 3601, 1}, {4000, 8000, 1}, {4000, -5, 10},
    };
    for (const Case& c : cases) {
        const FrameView* v = delay.at(frame_delay_due(c.run, c.queued));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->pixels[0], c.shown) << c.run << " run, " << c.queued << " queued";
    }
}

} // namespace
} // namespace quibel
