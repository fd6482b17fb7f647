// The sound pump: sample values, pause, tape stalls and pacing by the
// device's buffer-done notices.
#include "core/emulator_internal.h"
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

// Records the buffers queued; the test says when one has been played.
class FakeDevice : public SoundDevice {
  public:
    // Copies the samples, since the pump comes back to the same slot eight buffers later. No done
    // notice is sent from here, so a slot stays taken until the test calls sound_on_buffer_done.
    void queue(SoundOutput& out, int index) override {
        const auto* b = out.buffers.data() + index * SOUND_BUFFER_SAMPLES;
        played.emplace_back(b, b + SOUND_BUFFER_SAMPLES);
        indices.push_back(index);
    }
    std::vector<std::vector<uint8_t>> played;
    std::vector<int> indices;
};

struct SoundFixture : ::testing::Test {
    SoundFixture() : emu(std::make_unique<Emulator>()), sys(&emulator_system(*emu)) {
        // Periodic events out of the way: the cycle count is then irq_cycles.
        sys->sched.irq_period = std::numeric_limits<int32_t>::max();
        sys->sched.line_period = std::numeric_limits<int32_t>::max();
        sys->sched.blink_period = std::numeric_limits<int32_t>::max();
        sound_start(out, &device);
    }
    // Runs one pump and returns the newest buffer. With no slot free the pump queues nothing and
    // the previous buffer comes back, so a test that needs more than eight must send done notices.
    // The reference holds only until the next pump appends to `played`; copy the result to keep it
    // longer.
    const std::vector<uint8_t>& pump_one() {
        sound_pump(out, *emu);
        EXPECT_FALSE(device.played.empty());
        return device.played.back();
    }
    // Declared before `sys`, which the constructor takes from it: members are initialised in this
    // order.
    std::unique_ptr<Emulator> emu;
    System* sys;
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
    sys->machine.sound_level = 0;
    const auto silent = pump_one();
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](uint8_t s) { return s == 192; }));

    sys->machine.sound_level = 1;
    const auto full = pump_one();
    // At 4000 kHz a sample spans 200 cycles, so a steady level 1 gives 232. The margin admits
    // samples that gather slightly less or more: 195 gives 231 and 205 gives 233.
    EXPECT_TRUE(
        std::all_of(full.begin(), full.end(), [](uint8_t s) { return s >= 231 && s <= 233; }));
    EXPECT_GT(std::count(full.begin(), full.end(), 232), 400);

    sys->settings.sound_volume = 0;
    const auto mute = pump_one();
    EXPECT_TRUE(std::all_of(mute.begin(), mute.end(), [](uint8_t s) { return s == 192; }));
}

TEST_F(SoundFixture, OneBufferIs512SamplesOfClockOver20Cycles) {
    for (int clk : {4000, 4010, 400, 40000}) {
        sys->settings.clock_khz = clk;
        sys->sched.irq_cycles = 0;
        pump_one();
        // The division is whole: 4010 / 20 is 200, as for 4000, so both expect 102400 cycles,
        // while 400 kHz expects 10240.
        const int expected = 512 * (clk / 20);
        EXPECT_GE(sys->sched.irq_cycles, expected - 8) << clk;
        EXPECT_LE(sys->sched.irq_cycles, expected + 30) << clk;
    }
}

TEST_F(SoundFixture, PausedPlaysSilenceAndRefreshesEvery11thBuffer) {
    emu->pause_set(true);
    std::vector<int> refresh_after;
    for (int i = 0; i < 8; ++i) {
        const auto& b = pump_one();
        // A pause plays 128, not the 192 of a running machine at level 0.
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t s) { return s == 128; }));
        refresh_after.push_back(int(emu->frames()));
        // Three notices for one queued buffer: the refresh has to follow the buffers pumped, not
        // the notices received.
        sound_on_buffer_done(out);
        sound_on_buffer_done(out);
        sound_on_buffer_done(out);
    }
    for (int i = 8; i < 23; ++i) {
        pump_one();
        refresh_after.push_back(int(emu->frames()));
        sound_on_buffer_done(out);
    }
    // Buffers 0, 11 and 22 refresh.
    EXPECT_EQ(refresh_after[0], 1);
    EXPECT_EQ(refresh_after[10], 1);
    EXPECT_EQ(refresh_after[11], 2);
    EXPECT_EQ(refresh_after[21], 2);
    EXPECT_EQ(refresh_after[22], 3);
    EXPECT_EQ(sys->sched.irq_cycles, 0); // the machine did not run
}

TEST_F(SoundFixture, TapeStallHoldsTheMachineAndRepeatsTheLevel) {
    sys->machine.sound_level = 1;
    pump_one();
    sound_on_buffer_done(out);
    // At 200 cycles per sample this covers the first 200 samples. The level drops to 0 before the
    // pump, so high samples there can only be the level remembered from the buffer before.
    sys->tape.stall_cycles = 40000;
    sys->machine.sound_level = 0;
    sys->sched.irq_cycles = 0;
    const auto b = pump_one();
    // 200 samples at 4000 kHz repeat the last level without running.
    EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 200, [](uint8_t s) { return s >= 231; }));
    EXPECT_TRUE(std::all_of(b.begin() + 200, b.end(), [](uint8_t s) { return s == 192; }));
    EXPECT_EQ(sys->tape.stall_cycles, 0);
    // The other 512 - 200 = 312 samples do run the machine, for about 62400 cycles.
    EXPECT_NEAR(sys->sched.irq_cycles, 312 * 200, 30);
}

TEST_F(SoundFixture, PacedByBufferDoneNotices) {
    // Eight buffers go at once, one per pump, then only as the device frees them.
    for (int tick = 0; tick < 20; ++tick) {
        const size_t before = device.played.size();
        sound_pump(out, *emu);
        EXPECT_LE(device.played.size(), before + 1);
    }
    // The last 12 of the 20 pumps find no free slot and queue nothing.
    EXPECT_EQ(device.played.size(), 8u);
    EXPECT_EQ(out.free_buffers.load(), 0);
    for (int i = 0; i < 3; ++i)
        sound_on_buffer_done(out);
    for (int tick = 0; tick < 10; ++tick)
        sound_pump(out, *emu);
    EXPECT_EQ(device.played.size(), 11u);
    // The ring is used in order.
    for (size_t i = 0; i < device.indices.size(); ++i)
        EXPECT_EQ(device.indices[i], static_cast<int>(i % 8));
}

TEST(ClockSoundDevice, PlaysEachBufferFor25_6ms) {
    using namespace std::chrono;
    SoundOutput out;
    ClockSoundDevice clock;
    sound_start(out, &clock);
    // Made-up times handed to queue_at and poll_at keep the result independent of the real clock.
    const auto t0 = ClockSoundDevice::Clock::time_point{} + seconds(100);
    for (int i = 0; i < 8; ++i) {
        clock.queue_at(out, t0);
        out.free_buffers.fetch_sub(1);
    }
    clock.poll_at(out, t0 + microseconds(25599));
    EXPECT_EQ(out.free_buffers.load(), 0);
    clock.poll_at(out, t0 + microseconds(25600));
    EXPECT_EQ(out.free_buffers.load(), 1);
    clock.poll_at(out, t0 + microseconds(3 * 25600));
    EXPECT_EQ(out.free_buffers.load(), 3);
    // One emulated second is 39.0625 buffers whatever the host's tick rate.
    clock.poll_at(out, t0 + seconds(10));
    // The eight buffers end after 8 x 25.6 = 204.8 ms. This late poll frees just the five still
    // queued, so the count stops at 8.
    EXPECT_EQ(out.free_buffers.load(), 8);
    // A queue that ran dry starts again from the time of the write.
    const auto t1 = t0 + seconds(20);
    clock.queue_at(out, t1);
    out.free_buffers.fetch_sub(1);
    clock.poll_at(out, t1 + microseconds(25000));
    // Timed from the end of the old queue, the new buffer would be over by now and the count would
    // be 8.
    EXPECT_EQ(out.free_buffers.load(), 7);
    clock.poll_at(out, t1 + microseconds(25600));
    EXPECT_EQ(out.free_buffers.load(), 8);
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
