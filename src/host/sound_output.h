// Sound output and emulation pacing: the machine's one-bit sound becomes
// unsigned 8-bit mono samples at 20000 Hz in a ring of samples that the
// audio device drains at its own pace (a pull model). The pump runs the
// machine only for what keeps a target amount of sound queued, so the
// device's playback rate is the emulator's clock: the queue neither grows
// nor runs dry at steady state, and a key press reaches the machine at the
// next pump, heard after the short queue alone.
//
// The target follows the latency choice: it grows after the device found
// the queue empty (an underrun) and shrinks back to the choice's base after
// a steady stretch.
//
// The device is an interface: SDL2 in the program, a steady clock when no
// audio output opens, a fake in tests. No toolkit here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "frontend/emulator.h"

namespace quibel {

struct SoundOutput;

inline constexpr int SOUND_RATE = SAMPLE_RATE;
// Capacity of the ring: 409.6 ms, beyond any target.
inline constexpr int SOUND_RING_SAMPLES = 8192;
// After this much sound without an underrun the target shrinks a step; each
// underrun doubles the wait, up to a minute, until the target is back at
// its base (a host that stalls now and then keeps the longer queue).
inline constexpr int SOUND_STEADY_SAMPLES = 10 * SOUND_RATE;
inline constexpr int SOUND_STEADY_MAX_SAMPLES = 60 * SOUND_RATE;

// What a latency choice sets: the device's period (the samples it takes
// per call), the main timer's period, and the target in samples queued,
// its base (start and floor) and its ceiling after underruns. The base
// covers one device period, one tick and the timer's jitter.
struct SoundLatencyProfile {
    int32_t device_period;
    int32_t tick_ms;
    int32_t target_base;
    int32_t target_max;
};

// Indexed by SoundLatency (normal, low, safe).
inline constexpr std::array<SoundLatencyProfile, 3> SOUND_LATENCY_PROFILES = {{
    {256, 8, 600, 2400},
    {128, 4, 320, 1600},
    {512, 10, 1600, 4800},
}};

const SoundLatencyProfile& sound_latency_profile(SoundLatency latency);

// Where the samples go. The device takes them with sound_consume, from any
// thread; `poll` runs on the user-interface thread before each pump (a
// device without a thread of its own consumes there). `period_set` asks
// for another period (the latency choice changed).
class SoundDevice {
  public:
    virtual ~SoundDevice() = default;
    virtual void poll(SoundOutput& out) { (void)out; }
    virtual void period_set(SoundOutput& out, int32_t samples) {
        (void)out;
        (void)samples;
    }
};

struct SoundOutput {
    std::array<std::uint8_t, SOUND_RING_SAMPLES> ring{};
    // Guards the fields below it up to `device`.
    std::mutex lock;
    // Samples put in the ring by the pump and taken by the device since
    // start; their difference is what is queued.
    std::uint64_t written = 0;
    std::uint64_t read = 0;
    // Dry spells: the device wanted samples that the queue lacked after the
    // pump had written some.
    std::uint32_t underruns = 0;
    bool primed = false;
    // Held by the device while the queue is dry, rather than a click to 0.
    std::uint8_t last_sample = 192;

    // User-interface thread only.
    SoundDevice* device = nullptr;
    SoundLatency latency = SoundLatency::normal;
    std::int32_t target = SOUND_LATENCY_PROFILES[0].target_base;
    std::uint32_t underruns_seen = 0;
    // Samples written since the target last changed, and how many make a
    // steady stretch.
    std::int64_t steady_samples = 0;
    std::int64_t steady_needed = SOUND_STEADY_SAMPLES;
};

// Ring reset and device attachment; the target at the choice's base.
void sound_start(SoundOutput& out, SoundDevice* device);

// A new latency choice: the target at its base, and the device asked for
// its period.
void sound_latency_set(SoundOutput& out, SoundLatency latency);

// Samples queued now.
std::int32_t sound_queued(SoundOutput& out);

// Device side: takes `count` samples into `dst` (null: discards them).
// What the queue lacks is the last sample repeated, and counts one
// underrun per dry spell. Returns the samples taken from the queue.
int sound_consume(SoundOutput& out, std::uint8_t* dst, int count);

// Runs the machine for what brings the queue up to the target (in pieces of
// at most BUFFER_SAMPLES; while paused whole buffers, so that the paused
// picture keeps its pace), after adapting the target: up after an
// underrun, down a step after a steady stretch.
void sound_pump(SoundOutput& out, Emulator& emu);

// The pump is not called meanwhile (typing, running flat out): the queue
// drains without that counting as an underrun.
void sound_idle(SoundOutput& out);

// Stand-in device when no audio output opens: takes the samples a steady
// clock says are due at each poll and discards them. The count follows
// the clock since the first poll, so no rounding adds up; after a stall
// longer than the ring it starts again from then.
class ClockSoundDevice final : public SoundDevice {
  public:
    using Clock = std::chrono::steady_clock;
    void poll(SoundOutput& out) override;
    // Test hook: the clock reading used by poll.
    void poll_at(SoundOutput& out, Clock::time_point now);

  private:
    bool running_ = false;
    Clock::time_point origin_{};
    std::uint64_t played_ = 0;
};

// The SDL2 audio device: default output, U8 mono 20000 Hz (SDL converts to
// what the hardware plays), the period of the latency choice. open()
// returns null (and leaves the reason in `error`) when no device opens. A
// device that cannot be opened again for another period goes on as the
// steady clock.
class SdlSoundDevice final : public SoundDevice {
  public:
    static std::unique_ptr<SdlSoundDevice> open(SoundOutput& out, int32_t period,
                                                std::string* error);
    ~SdlSoundDevice() override;
    void poll(SoundOutput& out) override;
    void period_set(SoundOutput& out, int32_t samples) override;
    int32_t period() const { return period_; }

  private:
    SdlSoundDevice() = default;
    bool device_open(int32_t period, std::string* error);
    void device_close();
    static void callback(void* self, std::uint8_t* stream, int len);

    SoundOutput* out_ = nullptr;
    std::uint32_t device_id_ = 0;
    int32_t period_ = 0;
    ClockSoundDevice fallback_;
};

} // namespace quibel
