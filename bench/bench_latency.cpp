// How long a key press takes to be heard and seen in the desktop program's
// pipeline, in a simulated timeline: the main timer's ticks and the audio
// device's periods come at their nominal times plus jitter, the machine runs
// BASIC 1.1 for real. A key pressed at the prompt makes the ROM's key click
// and its echo: the press is measured to the first loud sample leaving the
// queue (taken by the device), and to the first frame finished after the
// letter is in video memory (shown at once, as the desktop does, and, for
// comparison, held until its sound is played; the difference is how far a
// frame runs ahead of its own sound). `machine_click_ms` is the
// emulated time from the press reaching the machine to its click (the
// ROM's key scan), the same in every pipeline. Each latency choice, and the earlier pipeline (eight
// 512-sample buffers filled two per 20 ms tick), as BM_KeyLatency/<mode>:
// 0 earlier, 1 low, 2 normal, 3 safe.
//
// BM_Underruns/<mode>/<loaded> runs BASIC printing and sounding for ten
// simulated minutes with the jitter of an idle host (0) or of one whose
// cores are all busy (1: late ticks, and now and then a stall of 30-80 ms)
// and counts the underruns.
#include "bench_basic.h"
#include "frontend/emulator.h"
#include "host/sound_output.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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
                if (after_pump)
                    after_pump();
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
    std::function<void()> after_pump;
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

void BM_KeyLatency(benchmark::State& state) {
    const Mode mode = mode_of(state.range(0));
    // At the prompt: the ROM's key click and the echo of the key.
    auto emu = basic_running(state, "");
    if (!emu)
        return;
    const int key = Emulator::key_find("A");
    double to_sound = 0, to_picture = 0, to_picture_synced = 0, worst_sound = 0, machine = 0;
    int presses = 0, missed = 0;
    for (auto _ : state) {
        Timeline line(*emu, mode, false);
        std::mt19937 rng(777);
        struct Press {
            int64_t at = 0;
            uint64_t sample = 0;  // the first loud sample after the press
            uint64_t entered = 0; // the sample at which the press reached the machine
            int64_t heard = -1;
            int64_t seen = -1;
            bool frame_done = false;
            uint64_t frame_sample = 0; // where the run that finished that frame ends
            int64_t seen_synced = -1;
            std::string screen;
            bool applied = false;
        } p;
        uint64_t scanned = 0;
        emu->frame_listener_set([&] {
            if (p.applied && p.seen < 0 && emu->screen_text() != p.screen) {
                p.seen = line.now;
                p.frame_done = true;
            }
        });
        line.after_pump = [&] {
            if (p.frame_done && p.frame_sample == 0)
                p.frame_sample = line.out.written;
        };
        constexpr int PRESSES = 60;
        int64_t t = 1000000; // settle first
        line.run_until(
            t, [](int64_t) {}, [](int64_t, uint64_t) {});
        for (int i = 0; i < PRESSES; ++i) {
            p = Press{};
            p.at = t + int64_t(rng() % 40000);
            scanned = line.out.written;
            auto on_tick = [&](int64_t now) {
                if (!p.applied && now >= p.at) {
                    p.applied = true;
                    p.sample = UINT64_MAX;
                    p.screen = emu->screen_text();
                    scanned = p.entered = line.out.written;
                    emu->key_event(key, false);
                }
                if (p.applied && now >= p.at + 80000)
                    emu->key_event(key, true);
            };
            auto on_taken = [&](int64_t now, uint64_t read) {
                if (p.applied && p.sample == UINT64_MAX) {
                    // Find the loud sample among those written since.
                    for (; scanned < line.out.written; ++scanned)
                        if (line.out.ring[size_t(scanned % SOUND_RING_SAMPLES)] > 200) {
                            p.sample = scanned;
                            break;
                        }
                }
                if (p.applied && p.sample != UINT64_MAX && p.heard < 0 && read > p.sample)
                    p.heard = now;
                if (p.frame_sample != 0 && p.seen_synced < 0 && read >= p.frame_sample)
                    p.seen_synced = now;
            };
            t = p.at + 500000;
            line.run_until(t, on_tick, on_taken);
            if (p.heard < 0 || p.seen < 0 || p.seen_synced < 0) {
                ++missed;
                continue;
            }
            ++presses;
            to_sound += double(p.heard - p.at) / 1000;
            worst_sound = std::max(worst_sound, double(p.heard - p.at) / 1000);
            to_picture += double(p.seen - p.at) / 1000;
            to_picture_synced += double(p.seen_synced - p.at) / 1000;
            machine += double(p.sample - p.entered) * 1000 / SOUND_RATE;
        }
        emu->frame_listener_set({});
        line.after_pump = {};
    }
    const double n = std::max(presses, 1);
    state.counters["key_to_sound_ms"] = to_sound / n;
    state.counters["worst_sound_ms"] = worst_sound;
    state.counters["key_to_picture_ms"] = to_picture / n;
    state.counters["picture_lead_ms"] = (to_sound - to_picture) / n;
    state.counters["picture_if_synced_ms"] = to_picture_synced / n;
    // How much earlier a frame is shown than the sound of its own emulated
    // moment (what a game's collision and its beep see).
    state.counters["frame_ahead_of_its_sound_ms"] = (to_picture_synced - to_picture) / n;
    state.counters["machine_click_ms"] = machine / n;
    state.counters["missed"] = missed;
}
BENCHMARK(BM_KeyLatency)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
