// Frames drawn per second: the 31 display-line events of one frame over a
// full screen of characters.
#include <memory>

#include <benchmark/benchmark.h>

#include "machine/system.h"
#include "video/ef9345.h"
#include "video/screen.h"

namespace {

using namespace quibel;

// `user`: the characters of the short mode come from video memory (codes
// 0xA0 and up), as a game's redefined characters do.
std::unique_ptr<System> full_screen(uint8_t tgs, uint8_t pat, bool user = false) {
    auto sys = std::make_unique<System>();
    for (size_t i = 0; i < sys->firmware.charset.size(); ++i)
        sys->firmware.charset[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
    ef9345_reset(sys->video, sys->firmware.charset);
    build_palette(sys->frame);
    Ef9345& v = sys->video;
    v.tgs = tgs;
    v.pat = pat;
    v.dor = 0x15;
    ef9345_update(v);
    // Every position of memory rows 0-23 holds a character with colours.
    for (int y = 0; y < 24; ++y)
        for (int c = 0; c < 40; ++c) {
            int a = y * 64 + c;
            v.vram[a] = static_cast<uint8_t>(0x20 + (y * 40 + c) % 90);
            v.vram[a + 0x800] = static_cast<uint8_t>(((y + c) & 1) ? 0x41 : 0x07);
            if (user)
                v.vram[a + 0x800] |= 0xA0;
            v.vram[a + 0x1000] = static_cast<uint8_t>(0x70 | ((y + c) & 7));
        }
    return sys;
}

void draw_frame(System& sys) {
    for (int n = 0; n < 31; ++n)
        display_line_draw(sys.video, sys.frame, sys.firmware.charset, n);
}

enum class Change {
    none,     // nothing: the usual case of a BASIC screen
    printing, // what BASIC's printing changes without changing the rows
    all,      // every cell written again
};

// Static: no pixel is written. Printing: the main pointer moves from row to
// row, the cursor is hidden and shown again around each print (MAT bit 6)
// and the flash phase flips every 25 frames, while the rows stay as they
// are. Redrawn: every cell is composed and written.
void run(benchmark::State& state, uint8_t tgs, uint8_t pat, Change change, bool user = false) {
    auto sys = full_screen(tgs, pat, user);
    Ef9345& v = sys->video;
    v.mat = 0x2E;
    draw_frame(*sys);
    int frame = 0;
    for (auto _ : state) {
        if (change == Change::all)
            frame_invalidate(sys->frame);
        if (change == Change::printing) {
            ++frame;
            v.r[6] = static_cast<uint8_t>(8 + frame % 24);
            v.r[7] = static_cast<uint8_t>(frame % 40);
            v.mat ^= 0x40;
            if (frame % 25 == 0)
                v.blink_phase ^= 1;
        }
        draw_frame(*sys);
        benchmark::DoNotOptimize(sys->frame.pixels[FRAME_WIDTH * 135 + 500]);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameLongStatic(benchmark::State& s) {
    run(s, 0x00, 0x07, Change::none);
}
void BM_FrameLongRedrawn(benchmark::State& s) {
    run(s, 0x00, 0x07, Change::all);
}
void BM_FrameShortStatic(benchmark::State& s) {
    run(s, 0x00, 0x87, Change::none);
}
void BM_FrameShortUserGlyphsStatic(benchmark::State& s) {
    run(s, 0x00, 0x87, Change::none, true);
}
// BASIC 1.1's PAT: flashing, conceal and marking enabled.
void BM_FrameShortPrinting(benchmark::State& s) {
    run(s, 0x00, 0xF7, Change::printing);
}
void BM_FrameShortRedrawn(benchmark::State& s) {
    run(s, 0x00, 0x87, Change::all);
}
void BM_FrameEightyRedrawn(benchmark::State& s) {
    run(s, 0xC0, 0x07, Change::all);
}

BENCHMARK(BM_FrameLongStatic);
BENCHMARK(BM_FrameLongRedrawn);
BENCHMARK(BM_FrameShortStatic);
BENCHMARK(BM_FrameShortUserGlyphsStatic);
BENCHMARK(BM_FrameShortPrinting);
BENCHMARK(BM_FrameShortRedrawn);
BENCHMARK(BM_FrameEightyRedrawn);

} // namespace

BENCHMARK_MAIN();
