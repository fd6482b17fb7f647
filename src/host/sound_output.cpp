// The sound ring, the pump that runs the machine sample by sample, and the
// steady-clock stand-in device.
#include "host/sound_output.h"

#include <algorithm>

namespace quibel {

void sound_start(SoundOutput& out, SoundDevice* device) {
    {
        std::lock_guard guard(out.lock);
        out.free_buffers.store(SOUND_BUFFER_COUNT);
    }
    out.next_buffer = 0;
    out.buffers.fill(PCM_SILENCE);
    out.device = device;
}

void sound_on_buffer_done(SoundOutput& out) {
    std::lock_guard guard(out.lock);
    out.free_buffers.fetch_add(1);
}

void sound_pump(SoundOutput& out, Emulator& emu) {
    if (out.device != nullptr)
        out.device->poll(out);
    if (out.free_buffers.load(std::memory_order_acquire) <= 0)
        return;

    // The machine runs without the lock, so the device thread is not held up meanwhile; buffer b
    // was played or never queued, so the device is not reading it.
    const int32_t b = out.next_buffer;
    emu.run(SOUND_BUFFER_SAMPLES,
            out.buffers.data() + static_cast<size_t>(b) * SOUND_BUFFER_SAMPLES);

    // The lock must be free here, because SdlSoundDevice::queue takes it.
    if (out.device != nullptr)
        out.device->queue(out, b);
    {
        std::lock_guard guard(out.lock);
        out.free_buffers.fetch_sub(1);
    }
    out.next_buffer = (b + 1) % SOUND_BUFFER_COUNT;
    ++out.buffers_filled;
}

// ---------------------------------------------------------------- clock

namespace {
// 512 samples at 20000 Hz last 25.6 ms. The figure is written out, so it has to follow a change of
// rate or buffer size.
constexpr auto BUFFER_DURATION =
    std::chrono::duration_cast<ClockSoundDevice::Clock::duration>(std::chrono::microseconds(25600));
}

void ClockSoundDevice::queue(SoundOutput& out, int index) {
    (void)index;
    queue_at(out, Clock::now());
}

// If the last buffer ends at 100 ms, one queued at 90 ms ends at 125.6 ms, and one queued at 110
// ms ends at 135.6 ms.
void ClockSoundDevice::queue_at(SoundOutput& out, Clock::time_point now) {
    (void)out;
    // Buffers play one after the other; a queue that ran dry starts again now.
    const Clock::time_point start = done_times_.empty() ? now : std::max(now, done_times_.back());
    done_times_.push_back(start + BUFFER_DURATION);
}

void ClockSoundDevice::poll(SoundOutput& out) {
    poll_at(out, Clock::now());
}

void ClockSoundDevice::poll_at(SoundOutput& out, Clock::time_point now) {
    // Several buffers may have come due since the last poll. sound_on_buffer_done locks for each,
    // so the caller must not hold out.lock.
    while (!done_times_.empty() && done_times_.front() <= now) {
        done_times_.pop_front();
        sound_on_buffer_done(out);
    }
}

} // namespace quibel
