// The sound ring, the pump that runs the machine to keep it at its target,
// and the steady-clock stand-in device.
#include "host/sound_output.h"

#include <algorithm>
#include <cstring>

namespace quibel {

const SoundLatencyProfile& sound_latency_profile(SoundLatency latency) {
    const auto i = static_cast<size_t>(latency);
    // A value outside the table falls back to the first profile, the normal one.
    return SOUND_LATENCY_PROFILES[i < SOUND_LATENCY_PROFILES.size() ? i : 0];
}

void sound_start(SoundOutput& out, SoundDevice* device) {
    {
        std::lock_guard guard(out.lock);
        out.written = out.read = 0;
        out.primed = false;
        out.underruns = 0;
        out.last_sample = 192;
    }
    // Filled without the lock: both counters are equal by now, so a consumer takes nothing from
    // the ring.
    out.ring.fill(PCM_SILENCE);
    out.device = device;
    out.underruns_seen = 0;
    out.steady_samples = 0;
    out.steady_needed = SOUND_STEADY_SAMPLES;
    out.target = sound_latency_profile(out.latency).target_base;
}

void sound_latency_set(SoundOutput& out, SoundLatency latency) {
    out.latency = latency;
    const SoundLatencyProfile& p = sound_latency_profile(latency);
    // Sound already queued stays. Going from a target of 1600 to 320, the pump runs nothing until
    // the device has drained the surplus.
    out.target = p.target_base;
    out.steady_samples = 0;
    out.steady_needed = SOUND_STEADY_SAMPLES;
    // Called without the lock, because closing a device can wait for its callback, which takes
    // that lock in sound_consume.
    if (out.device != nullptr)
        out.device->period_set(out, p.device_period);
}

std::int32_t sound_queued(SoundOutput& out) {
    std::lock_guard guard(out.lock);
    return static_cast<std::int32_t>(out.written - out.read);
}

int sound_consume(SoundOutput& out, std::uint8_t* dst, int count) {
    std::lock_guard guard(out.lock);
    const auto queued = static_cast<int>(out.written - out.read);
    const int take = std::min(queued, count);
    for (int done = 0; done < take;) {
        // The counters only grow and the modulo finds the place. With 256 samples to take at place
        // 8000, the first round copies 192 up to the ring's end and the second 64 from its start.
        const auto at = static_cast<size_t>(out.read % SOUND_RING_SAMPLES);
        const int n = std::min(take - done, SOUND_RING_SAMPLES - static_cast<int>(at));
        if (dst != nullptr)
            std::memcpy(dst + done, out.ring.data() + at, static_cast<size_t>(n));
        done += n;
        out.read += static_cast<std::uint64_t>(n);
    }
    if (take > 0)
        out.last_sample = out.ring[static_cast<size_t>((out.read - 1) % SOUND_RING_SAMPLES)];
    if (take < count) {
        if (dst != nullptr)
            std::memset(dst + take, out.last_sample, static_cast<size_t>(count - take));
        // Clearing `primed` counts a dry spell once, however many calls it lasts, until the pump
        // writes again.
        if (out.primed) {
            ++out.underruns;
            out.primed = false;
        }
    }
    return take;
}

namespace {

// Up after an underrun (by half, at least a device period), down a quarter
// towards the base after a steady stretch.
void target_adapt(SoundOutput& out, std::uint32_t underruns) {
    const SoundLatencyProfile& p = sound_latency_profile(out.latency);
    // Several underruns between two pumps raise the target once. The normal profile climbs 600,
    // 900, 1350, 2025 and stops at 2400, while the wait doubles from 10 seconds to 20, 40 and then
    // 60.
    if (underruns != out.underruns_seen) {
        out.underruns_seen = underruns;
        out.target = std::min(p.target_max, out.target + std::max(out.target / 2, p.device_period));
        out.steady_samples = 0;
        out.steady_needed = std::min<std::int64_t>(out.steady_needed * 2, SOUND_STEADY_MAX_SAMPLES);
    } else if (out.steady_samples >= out.steady_needed) {
        // From 900 the steps are 675 and then 600, as 675 - 168 = 507 lies below the base.
        out.target = std::max(p.target_base, out.target - out.target / 4);
        out.steady_samples = 0;
        if (out.target == p.target_base)
            out.steady_needed = SOUND_STEADY_SAMPLES;
    }
}

} // namespace

void sound_pump(SoundOutput& out, Emulator& emu) {
    if (out.device != nullptr)
        out.device->poll(out);
    std::int32_t queued = 0;
    std::uint32_t underruns = 0;
    {
        std::lock_guard guard(out.lock);
        queued = static_cast<std::int32_t>(out.written - out.read);
        underruns = out.underruns;
    }
    target_adapt(out, underruns);
    std::int32_t need = out.target - queued;
    if (need <= 0)
        return;
    // Paused, the machine makes silence and a frame every 11th buffer:
    // whole buffers keep that pace whatever the target.
    if (emu.paused())
        need = (need + BUFFER_SAMPLES - 1) / BUFFER_SAMPLES * BUFFER_SAMPLES;
    // Rounding up to whole buffers may ask for more than fits. The device can only shorten the
    // queue after the count was read, so the room found here does not get smaller.
    need = std::min(need, SOUND_RING_SAMPLES - queued);
    std::array<std::uint8_t, BUFFER_SAMPLES> chunk;
    while (need > 0) {
        const int n = std::min(need, BUFFER_SAMPLES);
        emu.run(n, chunk.data());
        // Only this thread writes: the place is free until `written` moves.
        const auto at = static_cast<size_t>(out.written % SOUND_RING_SAMPLES);
        // A chunk that reaches the ring's end goes on at its start; otherwise the second copy has
        // length 0.
        const int first = std::min(n, SOUND_RING_SAMPLES - static_cast<int>(at));
        std::memcpy(out.ring.data() + at, chunk.data(), static_cast<size_t>(first));
        std::memcpy(out.ring.data(), chunk.data() + first, static_cast<size_t>(n - first));
        {
            // The count moves only after the samples are in place, so the device never reads a
            // place still being filled.
            std::lock_guard guard(out.lock);
            out.written += static_cast<std::uint64_t>(n);
            out.primed = true;
        }
        out.steady_samples += n;
        need -= n;
    }
}

void sound_idle(SoundOutput& out) {
    if (out.device != nullptr)
        out.device->poll(out);
    std::lock_guard guard(out.lock);
    out.primed = false;
    // Underruns up to now are marked as seen, so that the next pump does not raise the target for
    // them.
    out.underruns_seen = out.underruns;
}

// ---------------------------------------------------------------- clock

void ClockSoundDevice::poll(SoundOutput& out) {
    poll_at(out, Clock::now());
}

void ClockSoundDevice::poll_at(SoundOutput& out, Clock::time_point now) {
    // The first poll, or a clock reading before the origin, only sets the starting point and takes
    // nothing.
    if (!running_ || now < origin_) {
        running_ = true;
        origin_ = now;
        played_ = 0;
        return;
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - origin_).count();
    // Due since the origin, not since the last poll: polls at 8330 and 16660 microseconds give 166
    // and 333, so the second takes 167 and the lost fraction is made good.
    const auto due = static_cast<std::uint64_t>(us) * SOUND_RATE / 1000000;
    std::uint64_t n = due - played_;
    if (n > static_cast<std::uint64_t>(SOUND_RING_SAMPLES)) {
        // A stall (the program was stopped): what nobody heard is not made
        // up; the clock starts again from here.
        origin_ = now;
        played_ = 0;
        n = static_cast<std::uint64_t>(SOUND_RING_SAMPLES);
    } else {
        played_ = due;
    }
    if (n > 0)
        sound_consume(out, nullptr, static_cast<int>(n));
}

} // namespace quibel
