// The sound pump: sample values, pause, tape stalls, the queue held at its
// target as the device takes samples, and the target's adaptation.
#include "frontend/emulator_internal.h"
#include "host/joysticks.h"
#include "host/sound_output.h"
#include "machine/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace quibel {
namespace {

// Asks for another period when the latency changes; the test takes the
// samples itself with sound_consume.
class FakeDevice : public SoundDevice {
  public:
    void period_set(SoundOutput&, int32_t samples) override { period = samples; }
    int32_t period = 0;
};

struct SoundFixture : ::testing::Test {
    SoundFixture() : emu(std::make_unique<Emulator>()), sys(&emulator_system(*emu)) {
        // Periodic events out of the way: the cycle count is then irq_cycles.
        sys->core.sched.irq_period = std::numeric_limits<int32_t>::max();
        sys->core.sched.line_period = std::numeric_limits<int32_t>::max();
        sys->core.sched.blink_period = std::numeric_limits<int32_t>::max();
        sound_start(out, &device);
    }
    // The device takes `n` samples.
    std::vector<uint8_t> take(int n) {
        std::vector<uint8_t> b(size_t(n), 0);
        sound_consume(out, b.data(), n);
        return b;
    }
    // One buffer of the machine's sound: the queue emptied, one pump of a
    // 512-sample target, what it queued.
    std::vector<uint8_t> pump_one() {
        take(sound_queued(out));
        out.target = BUFFER_SAMPLES;
        sound_pump(out, *emu);
        EXPECT_EQ(sound_queued(out), BUFFER_SAMPLES);
        return take(BUFFER_SAMPLES);
    }
    std::unique_ptr<Emulator> emu;
    FrontendSystem* sys;
    FakeDevice device;
    SoundOutput out;
};

TEST(SoundSample, Formula) {
    // (acc x volume / D + 128) / 2 - 128, low 8 bits; D = 10 at 4000 kHz.
    EXPECT_EQ(sound_sample(0, 4, 10, 128), 192);
    // 200 x 4 / 10 = 80, (80 + 128) / 2 = 104, and 104 - 128 = -24, which is 232 in 8 bits.
    EXPECT_EQ(sound_sample(200, 4, 10, 128), 232);
    EXPECT_EQ(sound_sample(200, 6, 10, 128), 252);
    EXPECT_EQ(sound_sample(200, 0, 10, 128), 192);
    EXPECT_EQ(sound_sample(20, 4, 1, 128), 232); // 400 kHz: N 20, D 1
    EXPECT_EQ(sound_sample(100, 4, 10, 128), 212);
    // Volumes 7 to 9 would wrap past 255: they stay at the top instead.
    EXPECT_EQ(sound_sample(200, 7, 10, 128), 255);
    // Unclamped, 200 x 9 / 10 = 180 would give 154 - 128 = 26, a jump from loud to the other side
    // of the range.
    EXPECT_EQ(sound_sample(200, 9, 10, 128), 255);
    EXPECT_EQ(sound_sample(0, 9, 10, 128), 192);
}

TEST_F(SoundFixture, LevelsAtDefaultClockAndVolume) {
    sys->core.machine.sound_level = 0;
    const auto silent = pump_one();
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](uint8_t s) { return s == 192; }));

    sys->core.machine.sound_level = 1;
    const auto full = pump_one();
    EXPECT_TRUE(
        std::all_of(full.begin(), full.end(), [](uint8_t s) { return s >= 231 && s <= 233; }));
    EXPECT_GT(std::count(full.begin(), full.end(), 232), 400);

    sys->settings.sound_volume = 0;
    const auto mute = pump_one();
    EXPECT_TRUE(std::all_of(mute.begin(), mute.end(), [](uint8_t s) { return s == 192; }));
}

TEST_F(SoundFixture, OneBufferIs512SamplesOfClockOver20Cycles) {
    for (int clk : {4000, 4010, 400, 40000}) {
        sys->core.options.clock_khz = clk;
        sys->core.sched.irq_cycles = 0;
        pump_one();
        const int expected = 512 * (clk / 20);
        EXPECT_GE(sys->core.sched.irq_cycles, expected - 8) << clk;
        EXPECT_LE(sys->core.sched.irq_cycles, expected + 30) << clk;
    }
}

TEST_F(SoundFixture, PausedPlaysSilenceInWholeBuffersAndRefreshesEvery11th) {
    emu->pause_set(true);
    // A target short of a buffer still queues a whole one.
    out.target = 300;
    sound_pump(out, *emu);
    EXPECT_EQ(sound_queued(out), BUFFER_SAMPLES);
    const auto b = take(BUFFER_SAMPLES);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t s) { return s == 128; }));
    std::vector<int> refresh_after = {int(emu->frames())};
    for (int i = 1; i < 23; ++i) {
        pump_one();
        refresh_after.push_back(int(emu->frames()));
    }
    // Buffers 0, 11 and 22 refresh.
    EXPECT_EQ(refresh_after[0], 1);
    EXPECT_EQ(refresh_after[10], 1);
    EXPECT_EQ(refresh_after[11], 2);
    EXPECT_EQ(refresh_after[21], 2);
    EXPECT_EQ(refresh_after[22], 3);
    EXPECT_EQ(sys->core.sched.irq_cycles, 0); // the machine did not run
}

TEST_F(SoundFixture, TapeStallHoldsTheMachineAndRepeatsTheLevel) {
    sys->core.machine.sound_level = 1;
    pump_one();
    sys->core.tape.stall_cycles = 40000;
    sys->core.machine.sound_level = 0;
    sys->core.sched.irq_cycles = 0;
    const auto b = pump_one();
    // 200 samples at 4000 kHz repeat the last level without running.
    EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 200, [](uint8_t s) { return s >= 231; }));
    EXPECT_TRUE(std::all_of(b.begin() + 200, b.end(), [](uint8_t s) { return s == 192; }));
    EXPECT_EQ(sys->core.tape.stall_cycles, 0);
    EXPECT_NEAR(sys->core.sched.irq_cycles, 312 * 200, 30);
}

// The device takes a period at a time; each pump tops the queue up to the
// target: the machine runs exactly what was played (no drift), and a
// change made between pumps is heard after the queue alone.
TEST_F(SoundFixture, QueueHeldAtTargetAndAChangeHeardAfterTheQueue) {
    const SoundLatencyProfile& p = sound_latency_profile(SoundLatency::normal);
    EXPECT_EQ(out.target, p.target_base);
    sound_pump(out, *emu);
    EXPECT_EQ(sound_queued(out), out.target);
    for (int i = 0; i < 400; ++i) {
        take(i % 3 == 0 ? p.device_period : 100);
        sound_pump(out, *emu);
        ASSERT_EQ(sound_queued(out), out.target) << i;
    }
    EXPECT_EQ(emu->samples_run(), out.read + uint64_t(out.target));
    EXPECT_EQ(out.underruns, 0u);

    // The sound goes up between two pumps, as a key press would make it.
    take(200);
    const int32_t behind = sound_queued(out);
    sys->core.machine.sound_level = 1;
    sound_pump(out, *emu);
    const auto heard = take(sound_queued(out));
    const auto first = std::find_if(heard.begin(), heard.end(), [](uint8_t s) { return s > 200; });
    EXPECT_EQ(first - heard.begin(), behind);
    EXPECT_LE(behind, out.target);
}

TEST_F(SoundFixture, TargetGrowsAfterAnUnderrunAndShrinksWhenSteady) {
    const SoundLatencyProfile& p = sound_latency_profile(SoundLatency::normal);
    sound_pump(out, *emu);
    // The device finds the queue short twice in one dry spell: one underrun,
    // the missing samples the last one held.
    const auto dry = take(out.target + 50);
    EXPECT_EQ(dry.back(), dry[size_t(out.target - 1)]);
    take(100);
    EXPECT_EQ(out.underruns, 1u);
    sound_pump(out, *emu);
    const int32_t grown = p.target_base * 3 / 2;
    EXPECT_EQ(out.target, grown);
    EXPECT_EQ(sound_queued(out), grown);
    // Again and again: up to the ceiling, not past it.
    for (int i = 0; i < 10; ++i) {
        take(sound_queued(out) + 1);
        sound_pump(out, *emu);
    }
    EXPECT_EQ(out.target, p.target_max);

    // Without an underrun: down a quarter at a time to the base, the first
    // step after a minute (the wait doubled by each underrun, up to that),
    // then every ten seconds once it is at the base again (at the slowest
    // clock, to run minutes quickly).
    sys->core.options.clock_khz = 400;
    std::vector<int32_t> targets;
    int64_t first_step = 0;
    for (int64_t played = 0; played < 7 * int64_t(SOUND_STEADY_MAX_SAMPLES);
         played += p.device_period) {
        take(p.device_period);
        sound_pump(out, *emu);
        if (targets.empty() || targets.back() != out.target) {
            targets.push_back(out.target);
            if (targets.size() == 2)
                first_step = played;
        }
    }
    EXPECT_EQ(targets.front(), p.target_max);
    EXPECT_EQ(targets.back(), p.target_base);
    EXPECT_TRUE(std::is_sorted(targets.rbegin(), targets.rend()));
    EXPECT_NEAR(double(first_step), SOUND_STEADY_MAX_SAMPLES, p.target_max);
    EXPECT_EQ(sound_queued(out), p.target_base);
    EXPECT_EQ(out.steady_needed, SOUND_STEADY_SAMPLES);
    // One underrun now: a step up, and back to the base in two steps of
    // twenty seconds (the underrun doubled the wait).
    take(sound_queued(out) + 1);
    sound_pump(out, *emu);
    EXPECT_GT(out.target, p.target_base);
    int64_t back = 0;
    while (out.target != p.target_base && back < 6 * int64_t(SOUND_STEADY_SAMPLES)) {
        take(p.device_period);
        sound_pump(out, *emu);
        back += p.device_period;
    }
    EXPECT_NEAR(double(back), 4.0 * SOUND_STEADY_SAMPLES, 2 * p.device_period);
}

// While the pump waits (typing, running flat out) the queue runs dry:
// that is no underrun, nor is the dry device before the first pump.
TEST_F(SoundFixture, IdleDrainIsNoUnderrun) {
    take(100);
    sound_pump(out, *emu);
    sound_idle(out);
    take(5000);
    sound_pump(out, *emu);
    EXPECT_EQ(out.target, sound_latency_profile(SoundLatency::normal).target_base);
    EXPECT_EQ(out.underruns, 0u);
}

TEST_F(SoundFixture, LatencyChoiceSetsTheTargetAndTheDevicePeriod) {
    for (SoundLatency l : {SoundLatency::low, SoundLatency::safe, SoundLatency::normal}) {
        sound_latency_set(out, l);
        const SoundLatencyProfile& p = sound_latency_profile(l);
        EXPECT_EQ(out.target, p.target_base);
        EXPECT_EQ(device.period, p.device_period);
        // The base covers a device period and a tick, the ceiling stays in
        // the ring.
        EXPECT_GT(p.target_base, p.device_period + p.tick_ms * SOUND_RATE / 1000);
        EXPECT_LE(p.target_max, SOUND_RING_SAMPLES);
    }
    EXPECT_LT(sound_latency_profile(SoundLatency::low).target_base,
              sound_latency_profile(SoundLatency::normal).target_base);
    EXPECT_LT(sound_latency_profile(SoundLatency::normal).target_base,
              sound_latency_profile(SoundLatency::safe).target_base);
}

// The ring wraps: each pump's samples come out whole and in order.
TEST_F(SoundFixture, RingWrapsInOrder) {
    out.target = 3000;
    for (int i = 0; i < 8; ++i) {
        sys->core.machine.sound_level = i % 2;
        sound_pump(out, *emu);
        const auto b = take(3000);
        const auto loud = std::count_if(b.begin(), b.end(), [](uint8_t s) { return s > 200; });
        EXPECT_EQ(loud, i % 2 ? 3000 : 0) << i;
    }
    EXPECT_GT(out.written, uint64_t(2 * SOUND_RING_SAMPLES));
}

TEST(ClockSoundDevice, TakesTwentyThousandSamplesASecondWithoutDrift) {
    using namespace std::chrono;
    SoundOutput out;
    ClockSoundDevice clock;
    sound_start(out, &clock);
    {
        std::lock_guard guard(out.lock);
        out.written = SOUND_RING_SAMPLES; // a full queue to take from
    }
    const auto t0 = ClockSoundDevice::Clock::time_point{} + seconds(100);
    clock.poll_at(out, t0);
    EXPECT_EQ(out.read, 0u);
    clock.poll_at(out, t0 + microseconds(25599));
    EXPECT_EQ(out.read, 511u);
    clock.poll_at(out, t0 + microseconds(25600));
    EXPECT_EQ(out.read, 512u);
    // Polls at odd times add up to the clock's count, not to their roundings.
    uint64_t taken = out.read;
    auto t = t0 + microseconds(25600);
    for (int i = 0; i < 1000; ++i) {
        t += microseconds(4999 + (i * 37) % 7);
        {
            std::lock_guard guard(out.lock);
            out.written = out.read + 4000;
        }
        const uint64_t before = out.read;
        clock.poll_at(out, t);
        taken += out.read - before;
    }
    const auto us = duration_cast<microseconds>(t - t0).count();
    EXPECT_EQ(taken, uint64_t(us) * 20000 / 1000000);
    // A stall longer than the ring is not made up afterwards.
    {
        std::lock_guard guard(out.lock);
        out.written = out.read + SOUND_RING_SAMPLES;
    }
    const uint64_t before = out.read;
    clock.poll_at(out, t + seconds(5));
    EXPECT_EQ(out.read - before, uint64_t(SOUND_RING_SAMPLES));
    {
        std::lock_guard guard(out.lock);
        out.written = out.read + 4000;
    }
    clock.poll_at(out, t + seconds(5) + microseconds(50000));
    EXPECT_EQ(out.read - before, uint64_t(SOUND_RING_SAMPLES + 1000));
}

TEST(HostJoystick, ThresholdAndAxisRange) {
    EXPECT_EQ(joystick_axis_value(-32768), 0);
    EXPECT_EQ(joystick_axis_value(0), 32768);
    EXPECT_EQ(joystick_axis_value(32767), 65535);
    JoystickTrack t;
    EXPECT_FALSE(joystick_track_move(t, 32767 + 1999, 32767));
    // The refused 1999 step must not move the stored position: measured from there, this one would
    // be a change of 1 and be refused too.
    EXPECT_TRUE(joystick_track_move(t, 32767 + 2000, 32767));
    // Both axes are 1999 away from the stored position (34767, 32767). Each is held against the
    // threshold by itself; their sum does not count.
    EXPECT_FALSE(joystick_track_move(t, 32767 + 2000 - 1999, 32767 + 1999));
    EXPECT_TRUE(joystick_track_move(t, 32767, 32767)); // 2000 back
    EXPECT_TRUE(joystick_track_move(t, 0, 65535));
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 65535);
    EXPECT_TRUE(joystick_track_button(t, true));
    // Only a change of the button state is reported, so repeating it gives false.
    EXPECT_FALSE(joystick_track_button(t, true));
    EXPECT_TRUE(joystick_track_button(t, false));
}

} // namespace
} // namespace quibel
