// Sound output and emulation pacing: the machine's one-bit sound becomes
// unsigned 8-bit mono samples at 20000 Hz in a ring of eight 512-sample
// buffers. A buffer is filled (running the machine sample by sample) only
// after the device has handed one back, so the device's playback rate is the
// emulator's clock.
//
// The device is an interface: SDL2 in the program, a steady clock when no
// audio output opens, a fake in tests. No toolkit here.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace quibel {

struct System;
struct SoundOutput;

inline constexpr int SOUND_RATE = 20000;
inline constexpr int SOUND_BUFFER_SAMPLES = 512;
inline constexpr int SOUND_BUFFER_COUNT = 8;
inline constexpr int SOUND_PAUSE_REFRESH_PERIOD = 10; // refresh every 11th silent buffer

// Where filled buffers go. `queue` hands buffer `index` (512 samples of
// SoundOutput::buffers) to the device, which later calls
// sound_on_buffer_done once for it, from any thread. `poll` runs on the
// user-interface thread before each pump.
class SoundDevice {
  public:
    virtual ~SoundDevice() = default;
    virtual void queue(SoundOutput& out, int index) = 0;
    virtual void poll(SoundOutput& out) { (void)out; }
};

struct SoundOutput {
    std::array<std::uint8_t, SOUND_BUFFER_SAMPLES * SOUND_BUFFER_COUNT> buffers{};
    // Buffers that may be filled now: lowered by the pump, raised by the
    // device; every change under `lock`. The pump's test reads it unlocked.
    std::atomic<std::int32_t> free_buffers{SOUND_BUFFER_COUNT};
    std::mutex lock;
    std::int32_t next_buffer = 0;
    std::int32_t bias = 128;
    std::int32_t pause_refresh_countdown = 0;
    // Null until sound_start.
    SoundDevice* device = nullptr;
    // Buffers filled since start (figures and tests).
    std::uint64_t buffers_filled = 0;
};

// Ring reset and device attachment.
void sound_start(SoundOutput& out, SoundDevice* device);

// Device side: one buffer has been played.
void sound_on_buffer_done(SoundOutput& out);

// Fills and queues at most one buffer. While the processor is paused the
// buffer is silence (128) and the screen is refreshed every 11th buffer;
// otherwise each sample runs the machine for clock_khz / 20 cycles (or eats
// the tape's stall cycles) and takes its level from the sound accumulator.
void sound_pump(SoundOutput& out, System& sys);

// One sample from the sound accumulator: s = acc x volume / D, then the low
// 8 bits of (s + bias) / 2 - 128 (192 silent, about 192 + 10 x volume at full
// level). From volume 7 up the full level would pass 255 and wrap to the
// bottom of the range; such samples stay at 255 instead.
inline std::uint8_t sound_sample(std::int32_t accumulator, std::int32_t volume,
                                 std::int32_t divisor, std::int32_t bias) {
    std::int32_t s = (accumulator * volume) / divisor;
    s = (s + bias) / 2 - 128;
    if (s >= 0)
        return 255;
    return static_cast<std::uint8_t>(s & 0xFF);
}

// Stand-in device when no audio output opens: plays each queued buffer for
// 25.6 ms of a steady clock and discards the samples.
class ClockSoundDevice final : public SoundDevice {
  public:
    using Clock = std::chrono::steady_clock;
    void queue(SoundOutput& out, int index) override;
    void poll(SoundOutput& out) override;
    // Test hook: the clock reading used by poll/queue.
    void poll_at(SoundOutput& out, Clock::time_point now);
    void queue_at(SoundOutput& out, Clock::time_point now);

  private:
    std::deque<Clock::time_point> done_times_;
};

// The SDL2 audio device: default output, U8 mono 20000 Hz, 512-sample
// periods. open() returns null (and leaves the reason in `error`) when no
// device opens.
class SdlSoundDevice final : public SoundDevice {
  public:
    static std::unique_ptr<SdlSoundDevice> open(SoundOutput& out, std::string* error);
    ~SdlSoundDevice() override;
    void queue(SoundOutput& out, int index) override;

  private:
    SdlSoundDevice() = default;
    static void callback(void* self, std::uint8_t* stream, int len);
    void fill(std::uint8_t* stream, int len);

    SoundOutput* out_ = nullptr;
    std::uint32_t device_id_ = 0;
    // Device-thread play position, guarded by out_->lock.
    int queued_ = 0;
    int play_buffer_ = 0;
    int play_offset_ = 0;
    std::uint8_t last_sample_ = 192;
};

} // namespace quibel
