// Golden timing: a scripted BASIC 1.1 run (boot, a program typed through the
// keyboard simulation, run with PRINT, scrolling, SOUND and a CSAVE to a tape
// at its actual speed, then at 400 and 40000 kHz, then single steps) records
// every timed event as a (cycle, kind, detail) triple: interrupts, display
// lines, refreshes, flash-phase changes, characters delivered by the keyboard
// simulation and every sound sample's accumulator. The sequence, the final
// machine state and the screenshot must match the fixture exactly, so any
// change in when the machine does what shows up here.
//
// The fixture keeps a running hash of the events at checkpoints (each script
// step, and every 20000 events) so that a failure names where the runs part.
//   QUIBEL_GOLDEN_WRITE=1  rewrites the fixture from this build;
//   QUIBEL_GOLDEN_DUMP=F   writes every event as text to F (to diff two builds).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/firmware_files.h"
#include "frontend/frontend_system.h"
#include "frontend/screenshot.h"
#include "frontend/tape_file.h"
#include "machine/system.h"
#include "support/test_env.h"
#include "video/render.h"

#ifndef QUIBEL_GOLDEN_FIXTURE
#error "QUIBEL_GOLDEN_FIXTURE must name the fixture file"
#endif

namespace quibel {
namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;
constexpr uint64_t CHECKPOINT_EVENTS = 20000;

uint64_t fnv(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

template <class T> uint64_t fnv_value(uint64_t h, const T& v) {
    return fnv(h, &v, sizeof v);
}

// Kinds recorded by the driver beside the scheduler's own events.
constexpr int EVENT_SAMPLE = 100;

class GoldenRecorder : public SchedulerProbe, public Host {
  public:
    explicit GoldenRecorder(const char* dump_path) {
        if (dump_path != nullptr && *dump_path != '\0')
            dump_ = std::fopen(dump_path, "w");
    }
    ~GoldenRecorder() override {
        if (dump_ != nullptr)
            std::fclose(dump_);
    }
    GoldenRecorder(const GoldenRecorder&) = delete;
    GoldenRecorder& operator=(const GoldenRecorder&) = delete;

    void on_event(SchedulerEvent event, uint64_t t, int32_t detail) override {
        record(int(event), t, detail);
    }
    void record(int kind, uint64_t t, int32_t detail) {
        hash_ = fnv_value(hash_, kind);
        hash_ = fnv_value(hash_, t);
        hash_ = fnv_value(hash_, detail);
        ++count_;
        ++kinds_[kind == EVENT_SAMPLE ? 5 : kind];
        if (dump_ != nullptr)
            std::fprintf(dump_, "%llu %d %d\n", static_cast<unsigned long long>(t), kind, detail);
        if (count_ % CHECKPOINT_EVENTS == 0)
            checkpoint("every");
    }
    void checkpoint(const std::string& name) {
        std::ostringstream line;
        line << "checkpoint " << name << " events " << count_ << " hash " << std::hex << hash_;
        lines.push_back(line.str());
        if (dump_ != nullptr)
            std::fprintf(dump_, "# %s\n", line.str().c_str());
    }
    std::string counts() const {
        std::ostringstream line;
        line << "counts interrupt " << kinds_[0] << " line " << kinds_[1] << " refresh "
             << kinds_[2] << " blink " << kinds_[3] << " key " << kinds_[4] << " sample "
             << kinds_[5];
        return line.str();
    }

    std::vector<std::string> lines;

  private:
    uint64_t hash_ = FNV_OFFSET;
    uint64_t count_ = 0;
    uint64_t kinds_[6] = {};
    std::FILE* dump_ = nullptr;
};

uint64_t state_hash(const System& sys) {
    uint64_t h = FNV_OFFSET;
    uint8_t regs[CPU_REG_BLOCK_SIZE];
    cpu_store_block(sys.cpu, regs);
    h = fnv(h, regs, sizeof regs);
    std::array<uint8_t, RAM_SIZE> ram;
    machine_ram_save(sys.machine, ram);
    h = fnv(h, ram.data(), ram.size());
    h = fnv(h, sys.machine.port_latch.data(), sys.machine.port_latch.size());
    h = fnv_value(h, sys.machine.sound_level);
    const Scheduler& s = sys.sched;
    for (int32_t v : {s.cycle_carry, s.irq_cycles, s.line_cycles, s.line_number, s.blink_cycles,
                      s.sound_accumulator, s.pc_index})
        h = fnv_value(h, v);
    h = fnv_value(h, s.elapsed);
    h = fnv(h, s.pc_history.data(), s.pc_history.size() * sizeof s.pc_history[0]);
    const Ef9345& v = sys.video;
    h = fnv(h, v.r.data(), v.r.size());
    for (uint8_t b :
         {v.tgs, v.mat, v.pat, v.dor, v.ror, v.status, v.alarm, v.mp_end, v.ap_end, v.blink_phase})
        h = fnv_value(h, b);
    h = fnv_value(h, v.busy);
    h = fnv(h, v.vram.data(), v.vram.size());
    h = fnv(h, sys.tape.data.data(), size_t(sys.tape.length));
    h = fnv_value(h, sys.tape.position);
    h = fnv_value(h, sys.tape.stall_cycles);
    return h;
}

std::string hex(uint64_t v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

// Drives the machine as the desktop program does: each timer tick either
// delivers keyboard-simulation characters or fills one 512-sample buffer.
class GoldenRun {
  public:
    GoldenRun(System& sys, GoldenRecorder& rec) : sys_(sys), rec_(rec) {}

    void samples(int count) {
        const int n = sys_.options.clock_khz / 20;
        for (int i = 0; i < count; ++i) {
            if (sys_.tape.stall_cycles > 0)
                sys_.tape.stall_cycles -= n;
            else
                scheduler_run(sys_, n);
            rec_.record(EVENT_SAMPLE, sys_.sched.elapsed, sys_.sched.sound_accumulator);
        }
    }
    void seconds(double s) { samples(int(s * 20000)); }
    // Types `text` through the keyboard simulation, one tick after another;
    // the ticks after the text is delivered pump sound as the window does.
    void type(const std::string& text, int32_t chars_per_tick = SIM_CHARS_PER_LINE) {
        sim_load_clipboard(sys_, text);
        sys_.keysim.chars_per_tick = chars_per_tick;
        sim_start(sys_);
        while (sys_.keysim.sim_state == SIM_TYPING)
            sim_tick(sys_);
        samples(512);
    }
    void clock(int khz) {
        sys_.options.clock_khz = khz;
        set_line_period(sys_);
    }

  private:
    System& sys_;
    GoldenRecorder& rec_;
};

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

TEST(GoldenTiming, ScriptedBasicRunKeepsEveryEventAndTheFinalState) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    test::TempDir tmp;
    GoldenRecorder rec(std::getenv("QUIBEL_GOLDEN_DUMP"));
    auto files = std::make_unique<FrontendSystem>();
    System& sys = files->core;
    sys.host = &rec;
    sys.sched.probe = &rec;
    std::vector<std::filesystem::path> folders = {dir};
    firmware_load(sys, folders);
    ASSERT_TRUE(sys.firmware.has_basic11) << "basic11.rom missing in " << dir;
    sys.options.clock_khz = 4000;
    set_line_period(sys);
    machine_set_ram_bounds(sys);
    hard_reset(sys);
    GoldenRun run(sys, rec);

    run.seconds(3);
    rec.checkpoint("boot");

    std::ofstream(tmp / "golden.k7").close(); // a new, empty tape
    ASSERT_TRUE(tape_mount(*files, (tmp / "golden.k7").string()));
    sys.tape.write_protected = false;
    sys.tape.actual_speed = true;
    run.type("10 FOR I=1 TO 30\r\n"
             "20 PRINT \"LIGNE\";I;TAB(20);I*I*I\r\n"
             "30 IF I=12 THEN SOUND 3,40\r\n"
             "40 NEXT I\r\n"
             "50 CSAVE \"G\"\r\n");
    rec.checkpoint("typed");
    run.type("RUN\r", SIM_CHARS_PER_KEYSTROKE);
    run.seconds(8);
    rec.checkpoint("ran");

    run.clock(400);
    run.type("LIST\r");
    run.seconds(4);
    rec.checkpoint("400kHz");

    run.clock(40000);
    run.type("RUN\r");
    // The debugger's single step while the program prints: one instruction
    // per call, and the events due fire after it.
    for (int i = 0; i < 20000; ++i)
        scheduler_run(sys, 1);
    rec.checkpoint("steps");
    run.seconds(2);
    rec.checkpoint("40000kHz");

    rec.lines.push_back(rec.counts());
    rec.lines.push_back("state " + hex(state_hash(sys)) + " tape " +
                        std::to_string(sys.tape.length));
    const std::vector<uint8_t> shot = screenshot_image(screen_frame(sys));
    rec.lines.push_back("screenshot " + hex(fnv(FNV_OFFSET, shot.data(), shot.size())));
    std::string screen = screen_text(sys.video);
    for (char& c : screen)
        if (c == '\n')
            c = '|';
    rec.lines.push_back("screen " + screen);

    const char* write = std::getenv("QUIBEL_GOLDEN_WRITE");
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream f(QUIBEL_GOLDEN_FIXTURE);
        f << "# Golden timing of tests/timing/golden_timing_test.cpp; QUIBEL_GOLDEN_WRITE=1 "
             "rewrites it.\n";
        for (const std::string& line : rec.lines)
            f << line << '\n';
        ASSERT_TRUE(f.good()) << "cannot write " << QUIBEL_GOLDEN_FIXTURE;
        GTEST_SKIP() << "fixture rewritten: " << QUIBEL_GOLDEN_FIXTURE;
    }

    const std::vector<std::string> expected = read_lines(QUIBEL_GOLDEN_FIXTURE);
    ASSERT_FALSE(expected.empty()) << "no fixture at " << QUIBEL_GOLDEN_FIXTURE;
    // The first line that differs says where the runs part; later lines
    // differ as a consequence.
    for (size_t i = 0; i < std::max(expected.size(), rec.lines.size()); ++i) {
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        const std::string got = i < rec.lines.size() ? rec.lines[i] : "(nothing)";
        ASSERT_EQ(got, want) << "first difference at fixture line " << i + 1;
    }
}

} // namespace
} // namespace quibel
