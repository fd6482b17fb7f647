// What the desktop program spends per emulated second while BASIC 1.1 idles
// at its prompt at 4000 kHz (and at 40000 kHz, the fastest clock the options
// allow: BM_SoundPumpIdleBasic/40000): 20000 samples pumped as the device
// takes them, a normal period at a time, and 50 frame presentations. The "host_s_per_s" counter
// is the host time one emulated second costs, that is the share of one core
// taken at real speed (target: under 5 % for the whole program, which adds
// the event loop and the drawing).
#include "bench_basic.h"
#include "frontend/emulator.h"
#include "host/screen_widget.h"
#include "host/sound_output.h"
#include "video/screen.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace quibel;

// BASIC 1.1 at its prompt at `clock_khz`; null (and the benchmark skipped)
// without the ROM.
std::unique_ptr<Emulator> idle_basic(benchmark::State& state, int clock_khz = 4000) {
    auto emu = bench::basic11_emulator(state, clock_khz);
    if (emu)
        emu->run(3 * SAMPLE_RATE); // to the prompt
    return emu;
}

// One iteration: one emulated second of sound pumping; the argument is the
// clock in kHz.
void BM_SoundPumpIdleBasic(benchmark::State& state) {
    auto emu = idle_basic(state, static_cast<int>(state.range(0)));
    if (!emu)
        return;
    SoundOutput out;
    sound_start(out, nullptr);
    const int period = sound_latency_profile(SoundLatency::normal).device_period;
    int carry = 0;
    for (auto _ : state) {
        // 20000 samples, taken a period at a time, spread over iterations.
        carry += 20000;
        while (carry >= period) {
            sound_consume(out, nullptr, period);
            sound_pump(out, *emu);
            carry -= period;
        }
    }
    state.counters["host_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoundPumpIdleBasic)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// One iteration: 50 presentations of an unchanged frame (the idle screen
// between cursor blinks) or of a frame whose rows all changed; `banded`:
// with the frame's band counts, as the desktop program presents.
void present_frames(benchmark::State& state, bool change, bool banded = false) {
    auto frame_owner = std::make_unique<FrameBuffer>();
    FrameBuffer& frame = *frame_owner;
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    QImage image(FRAME_WIDTH, FRAME_HEIGHT, QImage::Format_RGB32);
    std::vector<uint32_t> shown(frame.pixels.size());
    FrameView view;
    view.pixels = frame.pixels.data();
    view.stride = view.frame_width = FRAME_WIDTH;
    view.frame_height = FRAME_HEIGHT;
    if (banded) {
        view.band_writes = frame.band_writes.data();
        view.bands = CELL_ROWS;
        view.band_height = CELL_LINES;
    }
    std::vector<uint64_t> seen;
    uint32_t tick = 0;
    for (auto _ : state) {
        for (int f = 0; f < 50; ++f) {
            if (change) {
                for (int y = 0; y < FRAME_HEIGHT; ++y)
                    frame.pixels[static_cast<size_t>(y) * FRAME_WIDTH] = ++tick & 0xFFFFFF;
                for (uint32_t& n : frame.band_writes)
                    ++n;
            }
            frame_present_rows(view, shown, image, &seen);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["host_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PresentUnchanged(benchmark::State& state) {
    present_frames(state, false);
}
void BM_PresentChanged(benchmark::State& state) {
    present_frames(state, true);
}
void BM_PresentUnchangedBanded(benchmark::State& state) {
    present_frames(state, false, true);
}
BENCHMARK(BM_PresentUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentUnchangedBanded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
