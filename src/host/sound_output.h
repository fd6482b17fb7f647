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

#include "core/emulator.h"

namespace quibel {

struct SoundOutput;

inline constexpr int SOUND_RATE = SAMPLE_RATE;
inline constexpr int SOUND_BUFFER_SAMPLES = BUFFER_SAMPLES;
inline constexpr int SOUND_BUFFER_COUNT = 8;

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
    // Null until sound_start.
    SoundDevice* device = nullptr;
    // Buffers filled since start (figures and tests).
    std::uint64_t buffers_filled = 0;
};

// Ring reset and device attachment.
void sound_start(SoundOutput& out, SoundDevice* device);

// Device side: one buffer has been played.
void sound_on_buffer_done(SoundOutput& out);

// Fills and queues at most one buffer: one Emulator::run of a buffer's
// samples, only when the device has handed a buffer back.
void sound_pump(SoundOutput& out, Emulator& emu);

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
