// scheduler_run_samples against the loop it stands for: one scheduler_run
// per sample, or a stall count-down while the tape holds the machine. A
// scripted BASIC 1.1 run (PRINT, scrolling, SOUND, a CSAVE at the tape's
// actual speed, clock changes, one to an odd number of cycles per sample)
// is driven both ways, the second in runs of samples of several lengths;
// every timed event, every sample's accumulator and the final state must
// agree.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/firmware_files.h"
#include "frontend/frontend_system.h"
#include "frontend/tape_file.h"
#include "machine/system.h"
#include "support/test_env.h"
#include "timing_support.h"

namespace quibel {
namespace {

struct Recording {
    std::vector<test::TimedEvent> events;
    std::vector<int32_t> sound;
    std::vector<uint8_t> state;
};

// `chunk` 0: one scheduler_run per sample; otherwise scheduler_run_samples
// over runs of `chunk` samples (the last run of each stretch shorter).
Recording scripted_run(const std::filesystem::path& firmware, const std::filesystem::path& tape,
                       int chunk) {
    test::EventRecorder rec;
    std::vector<int32_t> sounds;
    auto files = std::make_unique<FrontendSystem>();
    System& sys = files->core;
    sys.host = &rec;
    sys.sched.probe = &rec;
    std::vector<std::filesystem::path> folders = {firmware};
    firmware_load(sys, folders);
    auto clock = [&sys](int khz) {
        sys.options.clock_khz = khz;
        set_line_period(sys);
    };
    clock(4000);
    machine_set_ram_bounds(sys);
    hard_reset(sys);

    auto samples = [&](int count) {
        const int cycles = sys.options.clock_khz / 20;
        if (chunk == 0) {
            for (int i = 0; i < count; ++i) {
                if (sys.tape.stall_cycles > 0)
                    sys.tape.stall_cycles -= cycles;
                else
                    scheduler_run(sys, cycles);
                sounds.push_back(sys.sched.sound_accumulator);
            }
            return;
        }
        std::vector<int32_t> sound(static_cast<size_t>(chunk));
        while (count > 0) {
            const int n = std::min(count, chunk);
            scheduler_run_samples(sys, cycles, n, sound.data());
            sounds.insert(sounds.end(), sound.begin(), sound.begin() + n);
            count -= n;
        }
    };
    auto type = [&](const char* text) {
        sim_load_clipboard(sys, text);
        sim_start(sys);
        while (sys.keysim.sim_state == SIM_TYPING)
            sim_tick(sys);
    };

    samples(3 * 20000);
    std::ofstream(tape).close();
    EXPECT_TRUE(tape_mount(*files, tape.string()));
    sys.tape.write_protected = false;
    sys.tape.actual_speed = true;
    type("10 FOR I=1 TO 30\r20 PRINT \"LIGNE\";I;TAB(20);I*I*I\r"
         "30 IF I=12 THEN SOUND 3,40\r40 NEXT I\r50 CSAVE \"G\"\rRUN\r");
    samples(8 * 20000 + 17);
    EXPECT_GT(sys.tape.length, 0) << "the CSAVE ran";
    clock(400);
    type("LIST\r");
    samples(2 * 20000 + 5);
    clock(40000);
    type("RUN\r");
    samples(2 * 20000 + 3);
    clock(1030); // an odd number of cycles per sample
    type("LIST\r");
    samples(20000 + 1);

    Recording out;
    out.events = std::move(rec.events);
    out.sound = std::move(sounds);
    out.state = test::machine_state(sys);
    sys.host = &sys.default_host;
    return out;
}

TEST(SchedulerRunSamples, MatchesOneCallPerSample) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    test::TempDir tmp;
    const Recording reference = scripted_run(dir, tmp / "a.k7", 0);
    ASSERT_GT(reference.events.size(), 10000u);
    for (int chunk : {1, 7, 512, 20000}) {
        const Recording run = scripted_run(dir, tmp / ("b" + std::to_string(chunk) + ".k7"), chunk);
        ASSERT_EQ(run.events.size(), reference.events.size()) << "chunk " << chunk;
        for (size_t i = 0; i < run.events.size(); ++i)
            ASSERT_EQ(run.events[i], reference.events[i]) << "chunk " << chunk << " event " << i;
        ASSERT_EQ(run.sound.size(), reference.sound.size()) << "chunk " << chunk;
        for (size_t i = 0; i < run.sound.size(); ++i)
            ASSERT_EQ(run.sound[i], reference.sound[i]) << "chunk " << chunk << " sample " << i;
        EXPECT_TRUE(run.state == reference.state) << "chunk " << chunk;
    }
}

// A halted CPU over runs of samples, from carries and counts the scripted
// run seldom meets: a carry of 2 or more (left by a long instruction), busy
// counts that are multiples of the sample, a line count already past its
// period (the clock just raised).
TEST(SchedulerRunSamples, HaltedRunsMatchOneCallPerSample) {
    struct Case {
        int cycles;
        int32_t carry;
        int32_t busy;
        int count;
        int32_t line_cycles = 0;
    };
    const Case cases[] = {
        {200, 0, 400, 5},      {200, 1, 416, 9},    {200, 2, 0, 3},       {200, 5, 200, 7},
        {200, 250, 1, 4},      {201, 0, 402, 6},    {201, 3, 0, 2},       {20, 1, 40, 50},
        {200, 0, 0, 5000},     {2000, 1, 4000, 90}, {200, 1, 16000, 700}, {21, 7, 63, 30},
        {200, 0, 0, 40, 9000},
    };
    auto halted_machine = [](test::EventRecorder& rec, const Case& c) {
        auto sys = std::make_unique<System>();
        sys->host = &rec;
        sys->sched.probe = &rec;
        auto& rom = sys->machine.custom_rom;
        sys->machine.rom = rom.data();
        const uint8_t program[] = {0xED, 0x56, 0xFB, 0x76, 0x18, 0xFC}; // IM 1, EI, HALT, JR -4
        std::copy(std::begin(program), std::end(program), rom.begin());
        rom[0x0038] = 0xFB; // EI
        rom[0x0039] = 0xED; // RETI
        rom[0x003A] = 0x4D;
        sys->options.clock_khz = c.cycles * 20;
        set_line_period(*sys);
        machine_set_ram_bounds(*sys);
        cpu_reset(sys->cpu);
        sys->machine.sound_level = 1;
        for (int i = 0; i < 4; ++i) // to the HALT
            scheduler_run(*sys, 1);
        sys->sched.cycle_carry = c.carry;
        sys->video.busy = c.busy;
        sys->sched.line_cycles = c.line_cycles;
        return sys;
    };
    for (const Case& c : cases) {
        test::EventRecorder ref_events, fast_events;
        auto ref = halted_machine(ref_events, c);
        auto fast = halted_machine(fast_events, c);
        ASSERT_TRUE(ref->cpu.state & HALTED);
        std::vector<int32_t> ref_sound, fast_sound(static_cast<size_t>(c.count));
        for (int i = 0; i < c.count; ++i) {
            scheduler_run(*ref, c.cycles);
            ref_sound.push_back(ref->sched.sound_accumulator);
        }
        scheduler_run_samples(*fast, c.cycles, c.count, fast_sound.data());
        const std::string where = "cycles " + std::to_string(c.cycles) + " carry " +
                                  std::to_string(c.carry) + " busy " + std::to_string(c.busy);
        EXPECT_EQ(fast_sound, ref_sound) << where;
        EXPECT_EQ(fast->video.busy, ref->video.busy) << where;
        EXPECT_TRUE(test::machine_state(*fast) == test::machine_state(*ref)) << where;
        EXPECT_TRUE(fast_events.events == ref_events.events) << where;
        ref->host = &ref->default_host;
        fast->host = &fast->default_host;
    }
}

} // namespace
} // namespace quibel
