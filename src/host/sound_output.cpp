// The sound ring, the pump that runs the machine sample by sample, and the
// steady-clock stand-in device.
#include "host/sound_output.h"

#include "machine/system.h"

#include <algorithm>
#include <cstring>

namespace quibel {

void sound_start(SoundOutput& out, SoundDevice* device) {
    {
        std::lock_guard guard(out.lock);
        out.free_buffers.store(SOUND_BUFFER_COUNT);
    }
    out.next_buffer = 0;
    out.bias = 128;
    out.pause_refresh_countdown = 0;
    out.buffers.fill(128);
    out.device = device;
}

void sound_on_buffer_done(SoundOutput& out) {
    std::lock_guard guard(out.lock);
    out.free_buffers.fetch_add(1);
}

void sound_pump(SoundOutput& out, System& sys) {
    if (out.device != nullptr)
        out.device->poll(out);
    if (out.free_buffers.load(std::memory_order_acquire) <= 0)
        return;

    const int32_t clk = std::max<int32_t>(sys.settings.clock_khz, 400);
    const int32_t n = clk / 20;  // cycles per sample
    const int32_t d = clk / 400; // accumulator divisor: about n / 20
    const int32_t b = out.next_buffer;
    uint8_t* buffer = out.buffers.data() + static_cast<size_t>(b) * SOUND_BUFFER_SAMPLES;

    if (sys.host->paused()) {
        std::memset(buffer, 128, SOUND_BUFFER_SAMPLES);
        if (--out.pause_refresh_countdown < 0) {
            sys.host->display_refresh();
            out.pause_refresh_countdown = SOUND_PAUSE_REFRESH_PERIOD;
        }
    } else {
        const int32_t volume = sys.settings.sound_volume;
        for (int i = 0; i < SOUND_BUFFER_SAMPLES; ++i) {
            if (sys.tape.stall_cycles > 0)
                sys.tape.stall_cycles -= n; // the tape holds the machine; the level repeats
            else
                scheduler_run(sys, n);
            buffer[i] = sound_sample(sys.sched.sound_accumulator, volume, d, out.bias);
        }
    }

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
constexpr auto BUFFER_DURATION =
    std::chrono::duration_cast<ClockSoundDevice::Clock::duration>(std::chrono::microseconds(25600));
}

void ClockSoundDevice::queue(SoundOutput& out, int index) {
    (void)index;
    queue_at(out, Clock::now());
}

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
    while (!done_times_.empty() && done_times_.front() <= now) {
        done_times_.pop_front();
        sound_on_buffer_done(out);
    }
}

} // namespace quibel
