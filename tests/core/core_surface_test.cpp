// The core as a frontend on it alone drives it: each public call, the events
// it must give and what it must return. Built on the core's public headers
// only, with no frontend library (one of its headers would stop the build);
// where the machine must run, it runs BASIC 1.1 from QUIBEL_FIRMWARE_DIR.
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/debugger.h"
#include "core/event_queue.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/keysim.h"
#include "core/machine.h"
#include "core/natural_keys.h"
#include "core/pc_keys.h"
#include "core/run.h"
#include "core/screen.h"
#include "core/system_ptr.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

constexpr int FRAME_SAMPLES = 400; // 20 ms
constexpr int32_t VOLUME = 4;

// A frontend on the core alone: the machine, its queue and its run state.
struct CoreBench {
    CoreBench() { system_host_set(*sys, &events); }
    ~CoreBench() { system_host_set(*sys, nullptr); }
    CoreBench(const CoreBench&) = delete;
    CoreBench& operator=(const CoreBench&) = delete;

    bool firmware_give(const fs::path& folder) {
        return firmware_image_set(*sys, FirmwareImage::basic11,
                                  test::read_file(folder / "basic11.rom")) &&
               firmware_image_set(*sys, FirmwareImage::charset,
                                  test::read_file(folder / "ef9345-charset.rom")) &&
               firmware_present(*sys, FirmwareImage::basic11) &&
               firmware_present(*sys, FirmwareImage::charset);
    }
    // BASIC 1.1 switched on and at its prompt, the queue drained.
    bool boot(const fs::path& folder) {
        if (!firmware_give(folder))
            return false;
        hard_reset(*sys);
        for (int n = 0; n < 50 * 10 && !shows("Ok"); ++n)
            frames_run(1);
        frames_run(10);
        drain();
        return shows("Ok");
    }
    void frames_run(int n, uint8_t* pcm = nullptr) {
        for (int i = 0; i < n; ++i)
            machine_run(*sys, run, FRAME_SAMPLES, pcm ? pcm + i * FRAME_SAMPLES : nullptr, VOLUME);
    }
    // Types `text` through the keyboard simulation, to its end.
    bool type(std::string_view text) {
        if (!sim_set_text(*sys, text) || !sim_start(*sys))
            return false;
        for (int n = 0; n < 4000 && sim_typing(*sys); ++n)
            machine_run(*sys, run, BUFFER_SAMPLES, nullptr, VOLUME);
        frames_run(25);
        return !sim_typing(*sys);
    }
    bool shows(std::string_view text) const {
        return screen_text(*sys).find(text) != std::string::npos;
    }
    std::vector<Event> drain() {
        std::vector<Event> out;
        Event e;
        while (event_next(events, e))
            out.push_back(e);
        return out;
    }

    SystemPtr sys = system_create();
    EventQueue events;
    RunState run;
};

// The events a frontend acts on, in order; frame_ready and status_changed
// only ask it to look again and are left out.
std::vector<EventKind> notable(const std::vector<Event>& events) {
    std::vector<EventKind> out;
    for (const Event& e : events)
        if (e.kind != EventKind::frame_ready && e.kind != EventKind::status_changed)
            out.push_back(e.kind);
    return out;
}

size_t count_of(const std::vector<Event>& events, EventKind kind) {
    return size_t(std::count_if(events.begin(), events.end(),
                                [kind](const Event& e) { return e.kind == kind; }));
}

// ---------------------------------------------------------------- the queue

// Each Host call as the machine makes it, twice over where it matters:
// what waits in the queue afterwards, in order.
TEST(CoreEventQueue, EachHostCallQueuesAsAFrontendDrainsIt) {
    using K = EventKind;
    DebugStop first, second;
    first.reason = StopReason::breakpoint;
    second.reason = StopReason::step;
    second.pc = 0x1234;
    struct Case {
        const char* calls;
        void (*act)(EventQueue&);
        std::vector<EventKind> queued;
    } cases[] = {
        {"a look-again event waits once",
         [](EventQueue& q) {
             q.frame_ready();
             q.status_changed();
             q.frame_ready();
             q.status_changed();
             q.machine_configured();
             q.machine_configured();
             q.tape_recorded();
             q.tape_recorded();
         },
         {K::frame_ready, K::status_changed, K::machine_configured, K::tape_recorded}},
        {"each medium's change waits once",
         [](EventQueue& q) {
             q.media_changed(Media::tape);
             q.media_changed(Media::sd);
             q.media_changed(Media::tape);
         },
         {K::media_changed, K::media_changed}},
        {"the same warning about another file waits again",
         [](EventQueue& q) {
             q.warning(Warning::tape_end);
             q.warning(Warning::tape_open_failed, "a.k7");
             q.warning(Warning::tape_open_failed, "a.k7");
             q.warning(Warning::tape_open_failed, "b.k7");
             q.warning(Warning::tape_end);
         },
         {K::warning, K::warning, K::warning}},
        {"a printer byte is not queued", [](EventQueue& q) { q.printer_byte('A'); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        EventQueue q;
        c.act(q);
        std::vector<EventKind> got;
        for (const Event& e : q.queue)
            got.push_back(e.kind);
        EXPECT_EQ(got, c.queued);
    }

    // Only the newest stop waits, at its own place in the order.
    EventQueue q;
    q.debugger_stopped(first);
    q.warning(Warning::tape_end);
    q.debugger_stopped(second);
    Event e;
    ASSERT_TRUE(event_next(q, e));
    EXPECT_EQ(e.kind, K::warning);
    ASSERT_TRUE(event_next(q, e));
    EXPECT_EQ(e.kind, K::debugger_stopped);
    EXPECT_EQ(e.stop.reason, StopReason::step);
    EXPECT_EQ(e.stop.pc, 0x1234);
    EXPECT_FALSE(event_next(q, e));
}

// The listeners: a frame at once, any other event as it is
// queued (coalesced or not), the printer's bytes as they come.
TEST(CoreEventQueue, ListenersAreCalledAsTheMachineReports) {
    EventQueue q;
    int frames = 0, others = 0;
    std::string printed;
    q.frame_listener = [&frames] { ++frames; };
    q.event_listener = [&others] { ++others; };
    q.printer_listener = [&printed](uint8_t v) { printed.push_back(char(v)); };
    q.frame_ready();
    q.frame_ready();
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(others, 0) << "a frame is not told to the event listener";
    q.warning(Warning::tape_end);
    q.media_changed(Media::sd);
    EXPECT_EQ(others, 2);
    q.printer_byte('O');
    q.printer_byte('K');
    EXPECT_EQ(printed, "OK");
    EXPECT_EQ(q.queue.size(), 3u);
}

// ---------------------------------------------------------------- without firmware

// The configuration calls and the resets, on a machine without firmware.
TEST(CoreMachine, OptionsAreBroughtIntoTheirRangesAndTheRamFollows) {
    CoreBench b;
    const auto options = [](int32_t rom, int32_t ram, int32_t clock, int32_t vy5040) {
        return MachineOptions{BasicRom(rom), RamExpansion(ram), clock, vy5040};
    };
    struct Case {
        MachineOptions given, stored;
        size_t ram;
    } cases[] = {
        {options(1, 0, 4000, 0), options(1, 0, 4000, 0), 0x4000},
        {options(0, 1, 400, 1), options(0, 1, 400, 1), 0x8000},
        {options(2, 2, 40000, 0), options(2, 2, 40000, 0), 0xC000},
        // Values a damaged file or a careless caller may give.
        {options(-1, 9, 1, 7), options(0, 2, 400, 1), 0xC000},
        {options(5, -4, 99999, 0), options(2, 0, 40000, 0), 0x4000},
    };
    for (const Case& c : cases) {
        machine_options_set(*b.sys, c.given);
        const MachineOptions& o = machine_options(*b.sys);
        SCOPED_TRACE(c.given.clock_khz);
        EXPECT_EQ(o.basic_rom, c.stored.basic_rom);
        EXPECT_EQ(o.ram_expansion, c.stored.ram_expansion);
        EXPECT_EQ(o.clock_khz, c.stored.clock_khz);
        EXPECT_EQ(o.vy5040_enabled, c.stored.vy5040_enabled);
        EXPECT_EQ(machine_ram(*b.sys).size(), c.ram);
        EXPECT_EQ(firmware_needed(*b.sys, FirmwareImage::basic10),
                  c.stored.basic_rom == BasicRom::basic_10);
        EXPECT_EQ(firmware_needed(*b.sys, FirmwareImage::basic11),
                  c.stored.basic_rom == BasicRom::basic_11);
        EXPECT_TRUE(firmware_needed(*b.sys, FirmwareImage::charset));
        EXPECT_EQ(firmware_needed(*b.sys, FirmwareImage::vxdos), c.stored.vy5040_enabled != 0);
    }
}

// Each missing image the options need is warned, with the detail the
// frontend gave, once per image given; an image of the wrong size is
// refused and changes nothing.
TEST(CoreMachine, MissingFirmwareIsWarnedOncePerImageGiven) {
    CoreBench b;
    ASSERT_TRUE(firmware_image_set(*b.sys, FirmwareImage::basic11, {}, "basic11.rom: not in /x"));
    ASSERT_TRUE(firmware_image_set(*b.sys, FirmwareImage::charset, {}, "charset: not in /x"));
    hard_reset(*b.sys);
    std::vector<Event> events = b.drain();
    EXPECT_EQ(notable(events), (std::vector<EventKind>{EventKind::warning, EventKind::warning,
                                                       EventKind::machine_configured}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].warning, Warning::firmware_missing);
    EXPECT_EQ(events[0].detail, "basic11.rom: not in /x");
    EXPECT_EQ(events[1].detail, "charset: not in /x");
    EXPECT_EQ(firmware_missing_detail(*b.sys, FirmwareImage::charset), "charset: not in /x");

    hard_reset(*b.sys);
    EXPECT_EQ(notable(b.drain()), std::vector<EventKind>{EventKind::machine_configured});

    const std::vector<uint8_t> wrong(100, 0xC3);
    EXPECT_FALSE(firmware_image_set(*b.sys, FirmwareImage::basic11, wrong));
    EXPECT_FALSE(firmware_present(*b.sys, FirmwareImage::basic11));
    ASSERT_TRUE(firmware_image_set(*b.sys, FirmwareImage::charset, {}, "again"));
    hard_reset(*b.sys);
    events = b.drain();
    ASSERT_EQ(notable(events),
              (std::vector<EventKind>{EventKind::warning, EventKind::machine_configured}));
    EXPECT_EQ(events[0].detail, "again");
}

// An image given for the ROM in force shows through the memory at once; the
// user ROM is the ROM
// in force after the hard reset that chooses it; the frontend's own
// warning and the machine's come out in the order they were raised.
TEST(CoreMachine, ImagesShowInMemoryAndEventsKeepTheirOrder) {
    CoreBench b;
    Debugger dbg(*b.sys);
    hard_reset(*b.sys); // BASIC 1.1, missing, is the ROM in force
    std::vector<uint8_t> rom(firmware_image_size(FirmwareImage::basic11), 0x00);
    rom[0] = 0x3E; // LD A,0x5A
    rom[1] = 0x5A;
    ASSERT_TRUE(firmware_image_set(*b.sys, FirmwareImage::basic11, rom));
    EXPECT_EQ(dbg.peek(0x0000), 0x3E);
    EXPECT_EQ(firmware_image_size(FirmwareImage::charset), 8192u);
    EXPECT_EQ(firmware_image_size(FirmwareImage::vxdos), 4096u);

    std::vector<uint8_t> user(0x4000, 0x00);
    user[0] = 0xC3; // JP 0x0000
    custom_rom_set(*b.sys, user);
    MachineOptions o = machine_options(*b.sys);
    o.basic_rom = BasicRom::user;
    machine_options_set(*b.sys, o);
    EXPECT_EQ(dbg.peek(0x0000), 0x3E) << "the ROM changes at the hard reset";
    b.drain();
    system_host(*b.sys).warning(Warning::settings_unreadable, "quibel.ini");
    hard_reset(*b.sys);
    EXPECT_EQ(dbg.peek(0x0000), 0xC3);
    const std::vector<Event> events = b.drain();
    // The missing character generator was told at the first reset.
    EXPECT_EQ(notable(events),
              (std::vector<EventKind>{EventKind::warning, EventKind::machine_configured}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].warning, Warning::settings_unreadable);
}

// Without a host the machine's reports are dropped; typing needs a text.
TEST(CoreMachine, NoHostAndNothingToType) {
    CoreBench b;
    system_host_set(*b.sys, nullptr);
    hard_reset(*b.sys);
    machine_run(*b.sys, b.run, FRAME_SAMPLES, nullptr, VOLUME);
    EXPECT_TRUE(b.events.queue.empty());
    EXPECT_FALSE(sim_start(*b.sys)) << "nothing loaded";
    EXPECT_FALSE(sim_typing(*b.sys));
    EXPECT_FALSE(sim_set_text(*b.sys, ""));
    EXPECT_FALSE(sim_set_text(*b.sys, std::string(KEYSIM_TEXT_MAX + 1, 'A')));
    ASSERT_TRUE(sim_set_text(*b.sys, "RUN\r"));
    EXPECT_TRUE(sim_start(*b.sys));
    EXPECT_TRUE(sim_typing(*b.sys));
    sim_stop(*b.sys);
    EXPECT_FALSE(sim_typing(*b.sys));
    EXPECT_FALSE(sim_start(*b.sys)) << "the stop released the text";
}

// ---------------------------------------------------------------- running BASIC

// Any count of samples runs exactly that many and writes no more; a frame
// every 400 of them; the debugger's counters start again at the hard reset.
TEST(CoreRun, RunsTheSamplesAskedAndAFrameEvery400) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    CoreBench b;
    Debugger dbg(*b.sys);
    ASSERT_TRUE(b.boot(firmware));
    for (int n : {1, 399, BUFFER_SAMPLES, BUFFER_SAMPLES + 1, 5 * BUFFER_SAMPLES - 3}) {
        const uint64_t samples = b.run.samples_run;
        std::vector<uint8_t> pcm(size_t(n) + 1, 7);
        machine_run(*b.sys, b.run, n, pcm.data(), VOLUME);
        EXPECT_EQ(b.run.samples_run, samples + uint64_t(n)) << n;
        EXPECT_EQ(pcm[size_t(n)], 7) << "written past " << n << " samples";
        EXPECT_EQ(std::count(pcm.begin(), pcm.end() - 1, 7), 0) << n;
    }
    const uint64_t frames = screen_frames(*b.sys);
    uint64_t heard = 0;
    b.events.frame_listener = [&heard] { ++heard; };
    machine_run(*b.sys, b.run, SAMPLE_RATE, nullptr, VOLUME);
    EXPECT_NEAR(double(screen_frames(*b.sys) - frames), SAMPLE_RATE / FRAME_SAMPLES, 1.0);
    EXPECT_EQ(heard, screen_frames(*b.sys) - frames) << "the listener hears each frame";
    EXPECT_EQ(count_of(b.drain(), EventKind::frame_ready), 1u) << "but it waits once";
    EXPECT_GT(dbg.counters().frame, 50u);
    hard_reset(*b.sys);
    EXPECT_EQ(dbg.counters().frame, 0u);
    EXPECT_EQ(dbg.counters().cycles, 0u);
}

// Paused: silence, the machine held (its cycles do not move), time still
// counted, and the picture told again every PAUSE_REFRESH_PERIOD + 1
// buffers. A SOUND is heard at the volume given, and not at volume 0.
TEST(CoreRun, PauseHoldsTheMachineAndTheVolumeScalesTheSound) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    CoreBench b;
    Debugger dbg(*b.sys);
    ASSERT_TRUE(b.boot(firmware));
    b.run.paused = 1;
    const uint64_t cycles = dbg.counters().cycles, frames = screen_frames(*b.sys);
    const uint64_t samples = b.run.samples_run;
    const int buffers = 3 * (PAUSE_REFRESH_PERIOD + 1);
    std::vector<uint8_t> pcm(size_t(buffers * BUFFER_SAMPLES), 0);
    machine_run(*b.sys, b.run, buffers * BUFFER_SAMPLES, pcm.data(), VOLUME);
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), PCM_SILENCE), ptrdiff_t(pcm.size()));
    EXPECT_EQ(dbg.counters().cycles, cycles);
    EXPECT_EQ(b.run.samples_run, samples + pcm.size());
    EXPECT_EQ(screen_frames(*b.sys) - frames, 3u);
    b.run.paused = 0;

    // The sound's spread over half a second of a program that sounds on:
    // level changes at volume 4, none at 0.
    const auto spread = [&b](int32_t volume) {
        std::vector<uint8_t> out(size_t(SAMPLE_RATE / 2));
        machine_run(*b.sys, b.run, int(out.size()), out.data(), volume);
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        return int(*hi) - int(*lo);
    };
    ASSERT_TRUE(b.type("10 SOUND 100,10:GOTO 10\rRUN\r"));
    EXPECT_GT(spread(VOLUME), 10);
    EXPECT_EQ(spread(0), 0);
}

// Each way into the keyboard types into BASIC: the key by its name, the PC
// key through the default key map, the natural keyboard by character, and
// the keyboard simulation; a joystick's move is in its port at once.
TEST(CoreRun, KeysJoysticksAndTypingReachBasic) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    CoreBench b;
    Debugger dbg(*b.sys);
    ASSERT_TRUE(b.boot(firmware));
    const auto tap = [&b](auto press, auto release) {
        press();
        b.frames_run(3);
        release();
        b.frames_run(3);
    };
    const int key_q = vg_key_find("Q");
    ASSERT_GE(key_q, 0);
    EXPECT_EQ(vg_key_find("NO SUCH KEY"), -1);
    tap([&] { key_event(*b.sys, key_q, false); }, [&] { key_event(*b.sys, key_q, true); });
    // The default map puts the French layout on the PC keys: W is Z.
    const uint32_t w = uint32_t(pc_key_from_evdev(KEY_W));
    ASSERT_NE(w, uint32_t(PC_KEY_NONE));
    tap([&] { pc_key_event(*b.sys, w, false); }, [&] { pc_key_event(*b.sys, w, true); });
    NaturalKeyboard nk;
    tap([&] { EXPECT_TRUE(natural_key_press(*b.sys, nk, 1, U'"')); },
        [&] { EXPECT_TRUE(natural_key_release(*b.sys, nk, 1)); });
    EXPECT_FALSE(natural_key_press(*b.sys, nk, 2, U'\u4e00')) << "no key types it";
    EXPECT_FALSE(natural_key_release(*b.sys, nk, 2));
    ASSERT_TRUE(b.type("E\u00e9\r"));
    EXPECT_TRUE(b.shows("QZ\"E\u00e9")) << screen_text(*b.sys);

    joystick_move(*b.sys, 0, 0, 32767);
    EXPECT_EQ(dbg.port_latch(0x07), 0xFF & ~0x08) << "west";
    joystick_button(*b.sys, 0, true);
    EXPECT_EQ(dbg.port_latch(0x07), 0xFF & ~0x08 & ~0x10);
    keys_release_all(*b.sys);
    EXPECT_EQ(dbg.port_latch(0x07), 0xFF);
}

// The screen: its frame's shape, 25 lines of text, a redraw told as a
// frame, monochrome drawn grey. The RAM span is the memory BASIC sees.
TEST(CoreRun, ScreenAndRam) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    CoreBench b;
    Debugger dbg(*b.sys);
    ASSERT_TRUE(b.boot(firmware));
    const FrameView v = screen_frame(*b.sys);
    EXPECT_EQ(v.frame_width, FRAME_WIDTH);
    EXPECT_EQ(v.frame_height, FRAME_HEIGHT);
    EXPECT_GE(v.stride, v.frame_width);
    EXPECT_TRUE(v.x >= 0 && v.y >= 0 && v.x + v.width <= v.frame_width &&
                v.y + v.height <= v.frame_height);
    ASSERT_NE(v.band_writes, nullptr);
    EXPECT_EQ(v.bands * v.band_height, FRAME_HEIGHT);
    const std::string text = screen_text(*b.sys);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);

    const uint64_t frames = screen_frames(*b.sys);
    screen_monochrome_set(*b.sys, true);
    redraw_screen(*b.sys);
    EXPECT_EQ(screen_frames(*b.sys), frames + 1);
    bool grey = true, coloured_before = false;
    for (int y = 0; y < v.frame_height; ++y)
        for (int x = 0; x < v.frame_width; ++x) {
            const uint32_t p = v.pixels[y * v.stride + x];
            grey = grey && (p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF);
        }
    EXPECT_TRUE(grey);
    screen_monochrome_set(*b.sys, false);
    redraw_screen(*b.sys);
    for (int i = 0; i < v.frame_height * v.stride && !coloured_before; ++i) {
        const uint32_t p = v.pixels[i];
        coloured_before = (p >> 16 & 0xFF) != (p & 0xFF);
    }
    EXPECT_TRUE(coloured_before) << "BASIC's blue border is in colour again";

    const std::span<uint8_t> ram = machine_ram(*b.sys);
    ASSERT_EQ(ram.size(), 0x4000u);
    ram[0x7000 - 0x4000] = 0x42;
    EXPECT_EQ(dbg.peek(0x7000), 0x42);
    ASSERT_TRUE(b.type("PRINT PEEK(28672)\r"));
    EXPECT_TRUE(b.shows(" 66")) << screen_text(*b.sys);
}

// A breakpoint stops the machine within its run: the stop is queued, and
// the runs after it are silent with the machine held, until it resumes; a
// trace goes to a sink of the frontend's.
// CTRL+DELTA goes back to BASIC's prompt with the program kept.
TEST(CoreRun, TheDebuggerStopsTheRunAndTheProgramResetKeepsTheProgram) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    CoreBench b;
    Debugger dbg(*b.sys);
    ASSERT_TRUE(b.boot(firmware));
    ASSERT_TRUE(b.type("10 GOTO 10\r"));
    BreakSpec spec;
    spec.kind = BreakKind::exec;
    spec.first = spec.last = 0x02A7; // the ROM's key scan, which the prompt calls
    ASSERT_NE(dbg.break_add(spec), 0);
    b.frames_run(5);
    const std::vector<Event> events = b.drain();
    ASSERT_EQ(count_of(events, EventKind::debugger_stopped), 1u);
    EXPECT_TRUE(dbg.stopped());
    EXPECT_EQ(dbg.regs().pc, 0x02A7);
    const uint64_t cycles = dbg.counters().cycles;
    std::vector<uint8_t> pcm(FRAME_SAMPLES, 0);
    b.frames_run(1, pcm.data());
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), PCM_SILENCE), FRAME_SAMPLES);
    EXPECT_EQ(dbg.counters().cycles, cycles);
    dbg.break_clear();
    dbg.resume();
    b.frames_run(5);
    EXPECT_GT(dbg.counters().cycles, cycles);

    // A trace into the frontend's own sink, and the PC history as text.
    struct Sink final : DebugTraceSink {
        explicit Sink(std::string& to) : out(to) {}
        FileOutcome write(std::span<const uint8_t> bytes) override {
            out.append(bytes.begin(), bytes.end());
            return {};
        }
        std::string& out;
    };
    std::string traced;
    dbg.trace_start(std::make_unique<Sink>(traced), TraceOptions{});
    EXPECT_EQ(dbg.trace_state(), TraceState::running);
    b.frames_run(1);
    dbg.trace_stop();
    EXPECT_GT(std::count(traced.begin(), traced.end(), '\n'), 100);
    const std::string history = dbg.history_text();
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 10000);

    program_reset(*b.sys);
    EXPECT_EQ(dbg.regs().pc, 0x0033);
    b.frames_run(50);
    ASSERT_TRUE(b.type("LIST\r"));
    EXPECT_TRUE(b.shows("10 GOTO 10")) << screen_text(*b.sys);
}

} // namespace
} // namespace quibel
