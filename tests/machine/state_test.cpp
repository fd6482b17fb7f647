// The core's state image: a machine loaded from it runs on exactly as the
// machine it was saved from; a refused image changes nothing; equal
// machines give equal bytes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/state.h"
#include "input/keysim.h"
#include "machine_fixture.h"
#include "support/test_env.h"

namespace quibel {
namespace {

constexpr int SLICE = 400; // samples: one frame

std::vector<uint8_t> image_of(const System& sys) {
    std::vector<uint8_t> image(state_size(sys));
    EXPECT_EQ(state_save(sys, image), image.size());
    return image;
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        v[at + i] = uint8_t(value >> (8 * i));
}

// One host tick as the facade runs it: a typing step while a text is
// typed, else a frame of samples; the tape's clock follows.
void tick(System& sys, std::vector<int32_t>& sound) {
    const int32_t cycles = sys.options.clock_khz / 20;
    if (sys.keysim.sim_state == SIM_TYPING) {
        sim_tick(sys);
        return;
    }
    const size_t at = sound.size();
    sound.resize(at + SLICE);
    scheduler_run_samples(sys, cycles, SLICE, sound.data() + at);
    tape_tick(sys, SLICE);
}

struct Record {
    std::vector<int32_t> sound;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> image;
};

Record replay(System& sys, int ticks) {
    Record r;
    for (int i = 0; i < ticks; ++i)
        tick(sys, r.sound);
    r.pixels.assign(sys.frame.pixels.begin(), sys.frame.pixels.end());
    r.image = image_of(sys);
    return r;
}

// BASIC 1.1 booted with a blank writable tape at actual speed, a program
// typed and being saved on it.
std::unique_ptr<System> saving_machine(test::RecordingHost& host, const std::string& firmware) {
    auto sys = test::basic11_system(host, firmware);
    if (!sys->firmware.has_basic11)
        return nullptr;
    std::vector<int32_t> sound;
    for (int i = 0; i < 100; ++i)
        tick(*sys, sound);
    tape_insert(*sys, std::vector<uint8_t>(TAPE_LOAD_SPARE));
    sys->tape.write_protected = false;
    sys->tape.actual_speed = true;
    sim_set_text(*sys, "10 PRINT 12345\rCSAVE\"P\"\r");
    sim_start(*sys);
    return sys;
}

// Saved at several points, loaded into a machine of another configuration
// (user ROM, 48 KB, another clock, other RAM), the image runs on as the
// machine it came from: same sound, same picture, same state after.
TEST(StateImage, LoadedIntoAnotherMachineRunsOnIdentically) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    struct SavePoint {
        const char* what;
        bool (*reached)(const System&);
    };
    const SavePoint points[] = {
        {"typing, a line left", [](const System& s) { return s.keysim.text_pos > 0; }},
        {"the tape moving, the machine held by a byte",
         [](const System& s) { return s.tape.length > 8 && s.tape.stall_cycles > 0; }},
    };
    for (const SavePoint& p : points) {
        test::RecordingHost host;
        auto source = saving_machine(host, firmware);
        ASSERT_TRUE(source) << "basic11.rom missing in " << firmware;
        std::vector<int32_t> sound;
        for (int i = 0; i < 400 && !p.reached(*source); ++i)
            tick(*source, sound);
        ASSERT_TRUE(p.reached(*source)) << p.what;
        const std::vector<uint8_t> image = image_of(*source);

        test::RecordingHost other_host;
        auto target = test::basic11_system(other_host, firmware);
        target->options = MachineOptions{BasicRom::user, RamExpansion::plus_32k, 7000, 0};
        machine_set_ram_bounds(*target);
        hard_reset(*target);
        std::vector<int32_t> scratch;
        for (int i = 0; i < 30; ++i)
            tick(*target, scratch);
        other_host = {};
        ASSERT_TRUE(state_load(*target, image)) << p.what;
        EXPECT_EQ(other_host.configurations, 1) << p.what;
        EXPECT_EQ(other_host.media_changes, std::vector<Media>{Media::tape}) << p.what;
        EXPECT_TRUE(image_of(*target) == image) << p.what;

        const Record first = replay(*source, 150);
        const Record second = replay(*target, 150);
        EXPECT_TRUE(first.sound == second.sound) << p.what;
        EXPECT_TRUE(first.pixels == second.pixels) << p.what;
        EXPECT_TRUE(first.image == second.image) << p.what;
        EXPECT_GT(source->tape.length, 20) << p.what << ": the program was saved";
        EXPECT_EQ(source->tape.length, target->tape.length) << p.what;
        EXPECT_EQ(host.tapes_recorded, other_host.tapes_recorded) << p.what;
    }
}

// Two machines given the same inputs give the same bytes; saving changes
// nothing.
TEST(StateImage, EqualMachinesGiveEqualBytes) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    std::vector<uint8_t> images[2];
    for (std::vector<uint8_t>& image : images) {
        test::RecordingHost host;
        auto sys = saving_machine(host, firmware);
        ASSERT_TRUE(sys) << "basic11.rom missing in " << firmware;
        std::vector<int32_t> sound;
        for (int i = 0; i < 60; ++i)
            tick(*sys, sound);
        image = image_of(*sys);
        EXPECT_TRUE(image_of(*sys) == image);
    }
    EXPECT_TRUE(images[0] == images[1]);
}

// A short, foreign, other-layout or out-of-range image is refused with why
// and where, and leaves the machine and its host untouched, even when the
// fault is in the last field.
TEST(StateImage, ARefusedImageChangesNothing) {
    test::RecordingHost host;
    auto sys = test::make_system(host);
    machine_set_ram_bounds(*sys);
    hard_reset(*sys);
    sys->machine.memory[0x5000] = 0x42;
    sim_set_text(*sys, "RUN\r");
    const std::vector<uint8_t> good = image_of(*sys);
    const size_t n = good.size();

    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&);
        StateError error;
        size_t offset;
        bool from_end; // `offset` counts back from the image's end
    };
    const Damage damages[] = {
        {"empty", [](std::vector<uint8_t>& v) { v.clear(); }, StateError::too_short, 0, false},
        {"the mark only", [](std::vector<uint8_t>& v) { v.resize(4); }, StateError::too_short, 4,
         false},
        {"another mark", [](std::vector<uint8_t>& v) { v[1] ^= 0x20; }, StateError::not_a_state, 0,
         false},
        {"another layout", [](std::vector<uint8_t>& v) { v[4] ^= 0x01; }, StateError::other_layout,
         4, false},
        {"ROM choice out of range", [](std::vector<uint8_t>& v) { put32(v, 8, 3); },
         StateError::bad_value, 8, false},
        {"clock out of range", [](std::vector<uint8_t>& v) { put32(v, 16, 399); },
         StateError::bad_value, 16, false},
        {"last field out of range", [](std::vector<uint8_t>& v) { put32(v, v.size() - 4, 0); },
         StateError::bad_value, 4, true},
        {"cut short by one byte", [](std::vector<uint8_t>& v) { v.pop_back(); },
         StateError::too_short, 4, true},
        {"one byte too many", [](std::vector<uint8_t>& v) { v.push_back(0); }, StateError::too_long,
         0, true},
    };
    sys->machine.memory[0x5000] = 0x43;
    sys->cpu.pc = 0x1234;
    const std::vector<uint8_t> now = image_of(*sys);
    host = {};
    for (const Damage& d : damages) {
        std::vector<uint8_t> image = good;
        d.apply(image);
        const StateLoadResult r = state_load(*sys, image);
        EXPECT_EQ(r.error, d.error) << d.what;
        EXPECT_EQ(r.offset, d.from_end ? n - d.offset : d.offset) << d.what;
        EXPECT_TRUE(image_of(*sys) == now) << d.what << ": the machine changed";
        EXPECT_EQ(host.configurations + int(host.media_changes.size()), 0) << d.what;
    }
    std::vector<uint8_t> small(n - 1);
    EXPECT_EQ(state_save(*sys, small), 0u) << "a buffer too small takes nothing";
    ASSERT_TRUE(state_load(*sys, good));
    EXPECT_EQ(sys->machine.memory[0x5000], 0x42);
}

} // namespace
} // namespace quibel
