// How long a key press takes to be heard and seen in the desktop program,
// measured on the program itself in a simulated timeline: the main window
// (offscreen) runs its own tick (input, the sound pump, the held-back
// picture) when its timer would, plus jitter, and the device takes a period
// from the sound queue at each of its callbacks. A key pressed at the BASIC
// prompt, through the window's key handling, makes the ROM's key click and
// its echo: the press is measured to the first loud sample the device takes,
// and to the first picture the window presents that shows the echo.
// `picture_after_sound_ms` is the difference; `frame_ahead_ms` how long
// before the sound of its frame's last sample leaves the queue each picture
// is presented (`bench_pacing keys` measures the same in real time).
// `machine_click_ms` and `machine_echo_ms` are the ROM's own share: the
// emulated time from the press reaching the machine to its click, and to
// the end of the first frame that shows the echo.
// BM_KeyLatency/<mode>: 1 low, 2 normal, 3 safe (the earlier
// pipeline, eight 512-sample buffers filled two per 20 ms tick, took about
// 210 ms from key to sound).
//
// BM_Underruns/<mode>/<loaded> runs BASIC printing and sounding for ten
// simulated minutes through the sound queue alone, with the jitter of an
// idle host (0) or of one whose cores are all busy (1: late ticks, and now
// and then a stall of 30-80 ms), and counts the underruns; mode 0 is the
// earlier pipeline. bench_pacing does the same in real time.
#include "bench_basic.h"
#include "bench_window.h"
#include "frontend/emulator.h"
#include "host/sound_output.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace quibel;

// The earlier pipeline, for comparison: a queue of at most eight whole
// buffers, at most two filled per tick, a 512-sample device period.
constexpr int OLD_BUFFERS = 8;
constexpr int OLD_BUFFERS_PER_TICK = 2;
constexpr int OLD_TICK_MS = 20;

struct Mode {
    bool old = false;
    SoundLatency latency = SoundLatency::normal;
};

Mode mode_of(int64_t n) {
    switch (n) {
    case 0:
        return {true, SoundLatency::normal};
    case 1:
        return {false, SoundLatency::low};
    case 3:
        return {false, SoundLatency::safe};
    default:
        return {false, SoundLatency::normal};
    }
}

void old_pump(SoundOutput& out, Emulator& emu) {
    for (int k = 0; k < OLD_BUFFERS_PER_TICK; ++k) {
        if (sound_queued(out) > (OLD_BUFFERS - 1) * BUFFER_SAMPLES)
            return;
        std::array<uint8_t, BUFFER_SAMPLES> b;
        emu.run(BUFFER_SAMPLES, b.data());
        for (int i = 0; i < BUFFER_SAMPLES; ++i)
            out.ring[size_t((out.written + uint64_t(i)) % SOUND_RING_SAMPLES)] = b[size_t(i)];
        std::lock_guard guard(out.lock);
        out.written += BUFFER_SAMPLES;
        out.primed = true;
    }
}

// Jitter of the host, in microseconds: how late a tick or a device period
// comes.
struct Jitter {
    explicit Jitter(bool loaded) : loaded_(loaded) {}
    int64_t tick_late() {
        if (!loaded_)
            return int64_t(rng_() % 1000);
        if (rng_() % 400 == 0)
            return 30000 + int64_t(rng_() % 50000); // a stall
        return int64_t(rng_() % 4000);
    }
    int64_t device_late() { return int64_t(rng_() % (loaded_ ? 2000 : 500)); }

  private:
    bool loaded_;
    std::mt19937 rng_{12345};
};

// The simulated desktop: ticks pump (or the old pump), the device takes a
// period at each of its callbacks; `on_tick` runs before each pump with the
// time (input reaches the machine there), `on_taken` after each callback
// with the time and the read position reached.
struct Timeline {
    Timeline(Emulator& e, Mode m, bool loaded) : emu(e), mode(m), jitter(loaded) {
        sound_start(out, nullptr);
        sound_latency_set(out, m.latency);
        const SoundLatencyProfile& p = sound_latency_profile(m.latency);
        period = m.old ? BUFFER_SAMPLES : p.device_period;
        tick_us = int64_t(m.old ? OLD_TICK_MS : p.tick_ms) * 1000;
    }

    template <class OnTick, class OnTaken>
    void run_until(int64_t end, OnTick on_tick, OnTaken on_taken) {
        while (now < end) {
            if (next_tick <= next_device) {
                now = next_tick;
                on_tick(now);
                if (mode.old)
                    old_pump(out, emu);
                else
                    sound_pump(out, emu);
                next_tick = now + tick_us + jitter.tick_late();
            } else {
                now = next_device;
                sound_consume(out, nullptr, period);
                on_taken(now, out.read);
                device_base += int64_t(period) * 1000000 / SOUND_RATE;
                next_device = device_base + jitter.device_late();
            }
        }
    }

    Emulator& emu;
    Mode mode;
    Jitter jitter;
    SoundOutput out;
    int period = 0;
    int64_t tick_us = 0;
    int64_t now = 0, next_tick = 0, next_device = 0, device_base = 0;
};

// BASIC 1.1 at its prompt, then running what is typed: null when the ROM
// is missing.
std::unique_ptr<Emulator> basic_running(benchmark::State& state, const char* program) {
    auto emu = bench::basic11_emulator(state);
    if (!emu)
        return nullptr;
    emu->run(3 * SAMPLE_RATE);
    if (*program != '\0')
        emu->type_text(program);
    while (emu->typing())
        emu->run(BUFFER_SAMPLES);
    emu->run(SAMPLE_RATE / 2);
    return emu;
}

// Takes nothing by itself: the timeline takes the device's periods.
class TimelineDevice final : public SoundDevice {};

void BM_KeyLatency(benchmark::State& state) {
    const Mode mode = mode_of(state.range(0));
    TimelineDevice device;
    std::string error;
    auto w = bench::window_start(&device, mode.latency, false, &error);
    if (!w) {
        state.SkipWithError(error.c_str());
        return;
    }
    Emulator& emu = w->emulator();
    SoundOutput& out = w->sound();
    const int period = sound_latency_profile(mode.latency).device_period;
    constexpr int PRESSES = 40;
    constexpr int64_t SPACING_US = 1500000;
    bench::LatencyFigures figures;
    for (auto _ : state) {
        bench::LatencyLog log;
        uint64_t offset = 0; // samples run before the ring's first
        emu.frame_listener_set([&] {
            log.frame_finished(emu.frame(), emu.samples_run() - offset);
            w->display_refresh();
        });
        Jitter jitter(false);
        std::mt19937 rng(777);
        std::array<uint8_t, BUFFER_SAMPLES> taken{};
        int64_t now = 0, next_tick = 0, next_device = 0, device_base = 0;
        int presents = w->screen().presents();
        // The window's timer and the device, in time order; `on_tick` comes
        // before each tick, as the key events the event loop delivers.
        const auto run_until = [&](int64_t end, auto on_tick) {
            while (now < end) {
                if (next_tick <= next_device) {
                    now = next_tick;
                    on_tick(now);
                    w->tick();
                    QCoreApplication::processEvents();
                    if (w->screen().presents() != presents) {
                        presents = w->screen().presents();
                        log.presented(now, w->screen().image());
                    }
                    next_tick = now + int64_t(w->tick_period()) * 1000 + jitter.tick_late();
                } else {
                    now = next_device;
                    const uint64_t first = out.read;
                    const int n = sound_consume(out, taken.data(), period);
                    log.taken(now, first, taken.data(), n);
                    device_base += int64_t(period) * 1000000 / SOUND_RATE;
                    next_device = device_base + jitter.device_late();
                }
            }
        };
        // To the prompt, and a steady queue.
        run_until(3500000, [](int64_t) {});
        offset = emu.samples_run() - out.written;
        for (int i = 0; i < PRESSES; ++i) {
            const int64_t at = now + int64_t(rng() % 40000);
            bool down = false, up = false;
            run_until(at + SPACING_US, [&](int64_t t) {
                if (!down && t >= at) {
                    down = true;
                    log.presses.push_back({at, out.written});
                    w->key_down(Qt::Key_A, bench::X11_KEY_A, false, QStringLiteral("a"));
                }
                if (down && !up && t >= at + 80000) {
                    up = true;
                    w->key_up(Qt::Key_A, bench::X11_KEY_A, false);
                }
            });
        }
        emu.frame_listener_set([&] { w->display_refresh(); });
        figures = bench::latency_figures(log, SPACING_US);
    }
    state.counters["key_to_sound_ms"] = figures.sound_ms;
    state.counters["worst_sound_ms"] = figures.sound_worst_ms;
    state.counters["key_to_picture_ms"] = figures.picture_ms;
    state.counters["worst_picture_ms"] = figures.picture_worst_ms;
    state.counters["picture_after_sound_ms"] = figures.apart_ms;
    state.counters["picture_after_sound_min_ms"] = figures.apart_min_ms;
    state.counters["picture_after_sound_max_ms"] = figures.apart_max_ms;
    state.counters["frame_ahead_ms"] = figures.ahead_ms;
    state.counters["frame_ahead_min_ms"] = figures.ahead_min_ms;
    state.counters["frame_ahead_max_ms"] = figures.ahead_max_ms;
    state.counters["machine_click_ms"] = figures.machine_sound_ms;
    state.counters["machine_echo_ms"] = figures.machine_picture_ms;
    state.counters["missed"] = figures.missed;
}
BENCHMARK(BM_KeyLatency)->DenseRange(1, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Underruns(benchmark::State& state) {
    const Mode mode = mode_of(state.range(0));
    const bool loaded = state.range(1) != 0;
    auto emu = basic_running(state, "10 PRINT\"HELLO \";:SOUND 50,5:GOTO 10\rRUN\r");
    if (!emu)
        return;
    uint32_t underruns = 0;
    int32_t target_max = 0;
    for (auto _ : state) {
        Timeline line(*emu, mode, loaded);
        line.run_until(
            int64_t(600) * 1000000, [](int64_t) {},
            [&](int64_t, uint64_t) { target_max = std::max(target_max, line.out.target); });
        underruns = line.out.underruns;
    }
    state.counters["underruns"] = underruns;
    // The longest queue the target reached (the earlier pipeline: its ring).
    state.counters["queue_max_ms"] =
        double(mode.old ? OLD_BUFFERS * BUFFER_SAMPLES : target_max) * 1000 / SOUND_RATE;
}
BENCHMARK(BM_Underruns)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    quibel::bench::window_environment();
    QApplication app(argc, argv);
    quibel::bench::WindowFolder folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
