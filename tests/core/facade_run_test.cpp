// Running as a frontend runs the machine: samples, frames and clocks,
// listeners, the pause, state images, and the firmware a frontend finds and
// adds. Built on the public headers alone.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facade_bench.h"
#include "frontend/emulator.h"

namespace quibel {
namespace {

using namespace test;

// run(n) runs n samples whatever n, a frame every 400 of them.
TEST(FacadeOnBasic, RunAdvancesBySamplesAndFrames) {
    // The macro declares `firmware`, the folder that boot hands to firmware_load and from which
    // the machine gets its images.
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Bench b;
    ASSERT_TRUE(b.boot(firmware));
    // The sizes fall on both sides of the frame and buffer boundaries: 1 + 399 samples make up one
    // 400-sample frame over two calls, and the last size is three samples short of five whole
    // buffers.
    for (int n : {1, 399, BUFFER_SAMPLES, BUFFER_SAMPLES + 1, 5 * BUFFER_SAMPLES - 3}) {
        const uint64_t samples = b.emu.samples_run();
        // One byte more than asked for, filled with 7: if run wrote a sample too many, that last
        // byte would change.
        std::vector<uint8_t> pcm(size_t(n) + 1, 7);
        b.emu.run(n, pcm.data());
        EXPECT_EQ(b.emu.samples_run(), samples + uint64_t(n)) << n;
        EXPECT_EQ(pcm[size_t(n)], 7) << "written past " << n << " samples";
    }
    // One second is SAMPLE_RATE / 400 frames. The count may be off by one because the runs above
    // can leave the machine partway through a frame.
    const uint64_t frames = b.emu.frames();
    b.emu.run(SAMPLE_RATE);
    EXPECT_NEAR(double(b.emu.frames() - frames), SAMPLE_RATE / FRAME_SAMPLES, 1.0);
    // Nothing has been drained since boot, so about a second of frames has gone by, yet a single
    // frame_ready may be found here.
    const std::vector<Event> events = b.drain();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.kind == EventKind::frame_ready; }),
              1)
        << "frame_ready waits once in the queue";
}

// At every clock a frame is 400 samples (the display follows the clock),
// while the 50 Hz interrupt is 80,000 cycles whatever the clock.
TEST(FacadeOnBasic, AFrameIs400SamplesAtEveryClock) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    // In kHz. The interrupt period of 80,000 cycles lasts 20 ms at 4000, 200 ms at 400 and 2 ms at
    // 40000, so frames tied to the interrupt would miss the count below by a factor of ten at
    // either extreme.
    for (int32_t clock : {400, 4000, 7000, 40000}) {
        Bench b;
        MachineConfig config = b.emu.config();
        config.clock_khz = clock;
        // Configured before boot, so that the start itself runs at this clock too; the long limit
        // in boot is there for the 400 kHz case.
        b.emu.configure(config);
        ASSERT_TRUE(b.boot(firmware)) << clock;
        const uint64_t frames = b.emu.frames();
        b.emu.run(10 * SAMPLE_RATE);
        EXPECT_NEAR(double(b.emu.frames() - frames), 10.0 * SAMPLE_RATE / FRAME_SAMPLES, 2.0)
            << clock;
    }
}

// The frame listener is called at once for each frame, before the next one
// draws; the event listener for every other event, as it is queued. A
// warning given again before the host looked is queued once.
TEST(Facade, ListenersAndCoalescing) {
    // No firmware is loaded: frames are drawn and events queued without it. The machine must not
    // have run before the listener is set, since the listener's count is compared with the
    // emulator's total.
    Bench b;
    int frames = 0, others = 0;
    b.emu.frame_listener_set([&frames] { ++frames; });
    b.emu.event_listener_set([&others] { ++others; });
    b.emu.run(10 * FRAME_SAMPLES);
    EXPECT_EQ(uint64_t(frames), b.emu.frames());
    EXPECT_NEAR(frames, 10, 1);
    std::vector<Event> events = b.drain();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.kind == EventKind::frame_ready; }),
              1);
    // The run above may have queued other events, so the count starts again for the two loads.
    others = 0;
    // The folder "none" does not exist in the fresh folder, so the open fails. Both calls come
    // without a drain between them, which is what lets the second warning merge with the first.
    b.emu.tape_load(b.path("none") / "t.k7");
    b.emu.tape_load(b.path("none") / "t.k7");
    EXPECT_GE(others, 1);
    events = b.drain();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) {
                                return e.kind == EventKind::warning &&
                                       e.warning == Warning::tape_open_failed;
                            }),
              1);
}

// The screen as text and the frame's shape, as a frontend shows them.
TEST(FacadeOnBasic, ScreenTextAndFrameShape) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Bench b;
    ASSERT_TRUE(b.boot(firmware));
    const std::string text = b.emu.screen_text();
    // Each of the 25 rows ends in a newline, the last one included, so newlines count rows
    // exactly.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("VG 5000 BASIC version 1.1"), std::string::npos) << text;
    const FrameView v = b.emu.frame();
    ASSERT_NE(v.pixels, nullptr);
    EXPECT_EQ(v.frame_width, FRAME_WIDTH);
    EXPECT_EQ(v.frame_height, FRAME_HEIGHT);
    // The stride may exceed the width, so a reader must step from row to row by stride and not by
    // frame_width.
    EXPECT_GE(v.stride, v.frame_width);
    // x, y, width and height describe a window that must lie wholly within the full frame.
    EXPECT_GE(v.x, 0);
    EXPECT_GE(v.y, 0);
    EXPECT_LE(v.x + v.width, v.frame_width);
    EXPECT_LE(v.y + v.height, v.frame_height);
    ASSERT_NE(v.band_writes, nullptr);
    // The bands have equal height and cover the frame with no rows left over.
    EXPECT_EQ(v.bands * v.band_height, FRAME_HEIGHT);
    // Only the band of the new text moves.
    std::vector<uint32_t> before(v.band_writes, v.band_writes + v.bands);
    // The counters were copied first because `v` points at the emulator's own memory, which typing
    // updates. The comparison below reads the new values through that same view.
    ASSERT_TRUE(b.type("PRINT 1\r"));
    int moved = 0;
    for (int i = 0; i < v.bands; ++i)
        moved += v.band_writes[i] != before[size_t(i)];
    // At least one band must change for the new text, but not all of them: redrawing the whole
    // screen would make the counters useless for telling what moved.
    EXPECT_GE(moved, 1);
    EXPECT_LT(moved, v.bands);
}

// While paused: silence, the screen as it was, and a picture every
// PAUSE_REFRESH_PERIOD + 1 buffers.
TEST(FacadeOnBasic, PauseGivesSilenceAndAPeriodicFrame) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Bench b;
    ASSERT_TRUE(b.boot(firmware));
    b.emu.pause_set(true);
    EXPECT_TRUE(b.emu.paused());
    const std::string screen = b.emu.screen_text();
    b.drain();
    int frames = 0;
    // Three whole refresh periods, so exactly three pictures are due wherever in the period the
    // pause began.
    const int buffers = 3 * (PAUSE_REFRESH_PERIOD + 1);
    for (int i = 0; i < buffers; ++i) {
        std::vector<uint8_t> pcm(BUFFER_SAMPLES, 0);
        b.emu.run(BUFFER_SAMPLES, pcm.data());
        EXPECT_TRUE(
            std::all_of(pcm.begin(), pcm.end(), [](uint8_t s) { return s == PCM_SILENCE; }));
        // Drained after every buffer, because frame_ready waits once in the queue: a single drain
        // after the loop would count one picture instead of three.
        for (const Event& e : b.drain())
            frames += e.kind == EventKind::frame_ready;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(b.emu.screen_text(), screen);
    b.emu.pause_set(false);
    const uint64_t before = b.emu.frames();
    b.run_frames(10);
    // Ten frames' worth of samples may complete nine frames, depending on where in a frame the
    // pause fell.
    EXPECT_GE(b.emu.frames(), before + 9) << "runs again when unpaused";
}

// state_load of state_save's image, then the same input, gives the same
// sound, frames and state byte for byte.
// A state saved while a key's release still waits for the program to read
// the press: loaded back, the release comes as it did (no key left held),
// and the machine ends where it ended the first time.
TEST(FacadeOnBasic, AStateKeepsTheKeyChangesStillWaiting) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Bench b;
    ASSERT_TRUE(b.boot(firmware));
    // Press and release come with no run between them, so the program has had no chance to read
    // the key and the image below holds both changes still waiting.
    b.emu.key_event(Emulator::key_find("A"), false);
    b.emu.key_event(Emulator::key_find("A"), true);
    const std::vector<uint8_t> image = b.emu.state_save();
    b.run_frames(100);
    const std::string first_text = b.emu.screen_text();
    const std::vector<uint8_t> first = b.emu.state_save();
    // The row must hold a space and a single A. A key left held would repeat, and a row such as "
    // AA" would not match.
    ASSERT_NE(first_text.find("\n A\n"), std::string::npos) << first_text;
    // Loaded into the machine that has already run on 100 frames, so whatever the image fails to
    // restore shows up as a difference after the second run.
    ASSERT_TRUE(b.emu.state_load(image));
    b.run_frames(100);
    EXPECT_EQ(b.emu.screen_text(), first_text);
    EXPECT_TRUE(b.emu.state_save() == first);
}

// The same timed input is played twice from one image: first by simply running on, then after
// state_load. Sound, pixels, state and sample count must all agree.
TEST(FacadeOnBasic, StateLoadReplaysExactly) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Bench b;
    ASSERT_TRUE(b.boot(firmware));
    // type_text starts the typing and returns, unlike Bench::type, which runs it to its end. The
    // image is thus taken seven frames into the input and not at an idle prompt.
    ASSERT_TRUE(b.emu.type_text("10 FOR I=1 TO 30:PRINT I*I;:NEXT\rRUN\r"));
    b.run_frames(7);
    const std::vector<uint8_t> image = b.emu.state_save();
    EXPECT_TRUE(b.emu.state_save() == image) << "saving changes nothing";
    // Into a buffer of the caller's: the same bytes, or nothing when short.
    ASSERT_EQ(b.emu.state_size(), image.size());
    // Three spare bytes show that the return value is the size of the image and not that of the
    // buffer.
    std::vector<uint8_t> into(image.size() + 3, 0xEE);
    ASSERT_EQ(b.emu.state_save(into), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), into.begin()));
    EXPECT_EQ(into.back(), 0xEE) << "nothing past the image";
    // One byte too small: the call returns 0 and must leave the buffer as it was, with no partial
    // image in it.
    std::vector<uint8_t> short_buffer(image.size() - 1, 0xEE);
    EXPECT_EQ(b.emu.state_save(short_buffer), 0u);
    EXPECT_EQ(std::count(short_buffer.begin(), short_buffer.end(), 0xEE),
              std::ptrdiff_t(short_buffer.size()));

    struct Replay {
        std::vector<uint8_t> pcm;
        std::vector<uint32_t> pixels;
        std::vector<uint8_t> state;
        uint64_t samples = 0;
    };
    const auto replay = [&b]() {
        Replay r;
        // 150 frames are three seconds. The key goes down before frame 40 and up before frame 42,
        // so both replays get the same input at the same sample.
        for (int i = 0; i < 150; ++i) {
            if (i == 40)
                b.emu.key_event(Emulator::key_find("A"), false);
            if (i == 42)
                b.emu.key_event(Emulator::key_find("A"), true);
            uint8_t pcm[FRAME_SAMPLES];
            b.emu.run(FRAME_SAMPLES, pcm);
            r.pcm.insert(r.pcm.end(), pcm, pcm + FRAME_SAMPLES);
        }
        const FrameView v = b.emu.frame();
        // Copied out because the view points into the emulator, where the second replay draws over
        // it. The size uses the stride, so any padding between rows is compared as well.
        r.pixels.assign(v.pixels, v.pixels + size_t(v.stride) * size_t(v.frame_height));
        r.state = b.emu.state_save();
        r.samples = b.emu.samples_run();
        return r;
    };
    // No state_load is needed here: the saves above changed nothing, so the machine still stands
    // where the image was taken.
    const Replay first = replay();
    ASSERT_TRUE(b.emu.state_load(image));
    EXPECT_TRUE(b.emu.state_save() == image);
    const Replay second = replay();
    EXPECT_TRUE(first.pcm == second.pcm);
    EXPECT_TRUE(first.pixels == second.pixels);
    EXPECT_TRUE(first.state == second.state);
    // The sample count is part of what state_load restores; otherwise the second run would end 150
    // frames further on.
    EXPECT_EQ(first.samples, second.samples);
    // Without this, a machine that stood still would pass every comparison above.
    EXPECT_FALSE(first.state == image) << "the machine ran";
}

// Netplay and run-ahead compare machines by their images: two emulators
// given the same calls give the same bytes.
TEST(FacadeOnBasic, TwoMachinesGivenTheSameCallsGiveTheSameImage) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    std::vector<uint8_t> images[2];
    for (std::vector<uint8_t>& image : images) {
        // Each machine gets its own temporary folder, so an image that depended on the folder's
        // path would differ between the two.
        Bench b;
        ASSERT_TRUE(b.boot(firmware));
        ASSERT_TRUE(b.type("10 PRINT 7\rRUN\r"));
        b.emu.pause_set(true);
        // Buffers run while paused must also leave both machines with identical bytes.
        b.emu.run(3 * BUFFER_SAMPLES);
        image = b.emu.state_save();
    }
    EXPECT_TRUE(images[0] == images[1]);
}

// ram() is the memory from 0x4000 up to the top the configuration gives.
TEST(Facade, RamFollowsTheExpansion) {
    // Each step adds 16 KB above 0x4000: 16384 bytes end below 0x8000, 32768 below 0xC000, and
    // 49152 reach the end of the 64 KB address space.
    const struct {
        int32_t expansion;
        size_t size;
    } cases[] = {{0, 16384}, {1, 32768}, {2, 49152}};
    for (const auto& c : cases) {
        Bench b;
        MachineConfig config = b.emu.config();
        config.ram_expansion = RamExpansion(c.expansion);
        b.emu.configure(config);
        EXPECT_EQ(b.emu.ram().size(), c.size) << c.expansion;
    }
}

// A damaged image is refused and changes nothing.
TEST(FacadeOnBasic, StateLoadRefusesADamagedImage) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    Bench b;
    ASSERT_TRUE(b.boot(firmware));
    // Taken before the typing, so it differs from `now`: a refused load that had already copied
    // part of the image would show in the comparisons below.
    const std::vector<uint8_t> good = b.emu.state_save();
    ASSERT_TRUE(b.type("10 PRINT 1\r"));
    const std::vector<uint8_t> now = b.emu.state_save();
    const std::string screen = b.emu.screen_text();
    const uint64_t samples = b.emu.samples_run();
    b.drain();

    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&);
    };
    const Damage damages[] = {
        {"empty", [](std::vector<uint8_t>& v) { v.clear(); }},
        {"first byte", [](std::vector<uint8_t>& v) { v[0] ^= 0xFF; }},
        {"layout word", [](std::vector<uint8_t>& v) { v[8] ^= 0x01; }},
        {"cut short by one byte", [](std::vector<uint8_t>& v) { v.pop_back(); }},
        {"cut in half", [](std::vector<uint8_t>& v) { v.resize(v.size() / 2); }},
        {"one byte too many", [](std::vector<uint8_t>& v) { v.push_back(0); }},
    };
    for (const Damage& d : damages) {
        // Every case damages a fresh copy, so the damages do not add up.
        std::vector<uint8_t> image = good;
        d.apply(image);
        EXPECT_FALSE(b.emu.state_load(image)) << d.what;
        // The raw queue is checked, frame_ready and status_changed included: a refusal is told by
        // the return value alone.
        EXPECT_TRUE(b.drain().empty()) << d.what;
        EXPECT_TRUE(b.emu.state_save() == now) << d.what << ": the machine changed";
        EXPECT_EQ(b.emu.screen_text(), screen) << d.what;
        EXPECT_EQ(b.emu.samples_run(), samples) << d.what;
    }
    // The undamaged image still loads, so the refusals above came from the damage and not from the
    // image itself.
    EXPECT_TRUE(b.emu.state_load(good));
}

// ---------------------------------------------------------------- firmware

// A 16 KB image that is no known dump.
void rom_write(const fs::path& path, uint8_t fill, size_t size = 16384) {
    std::ofstream(path, std::ios::binary) << std::string(size, char(fill));
}

TEST(FacadeFirmware, MissingImagesFollowTheConfiguration) {
    struct Case {
        int32_t basic_rom;
        bool vy5040;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {1, false, {"basic11.rom", "ef9345-charset.rom"}},
        {0, false, {"basic10.rom", "ef9345-charset.rom"}},
        {1, true, {"basic11.rom", "ef9345-charset.rom", "vxdos.rom"}},
        {2, false, {"ef9345-charset.rom"}},
    };
    // The list follows the configuration: basic_rom picks basic10.rom, basic11.rom or, for 2, no
    // BASIC file at all, and vy5040 adds vxdos.rom.
    for (const Case& c : cases) {
        test::TempDir empty;
        Emulator emu;
        MachineConfig config = emu.config();
        config.basic_rom = BasicRom(c.basic_rom);
        config.vy5040 = c.vy5040;
        emu.configure(config);
        const fs::path folder = empty.path();
        EXPECT_FALSE(emu.firmware_load(std::span<const fs::path>(&folder, 1)));
        std::vector<std::string> files;
        for (const MissingFirmware& m : emu.firmware_missing())
            files.push_back(m.file);
        // Compared as vectors, so the order of the missing files counts as well as their names.
        EXPECT_EQ(files, c.missing) << c.basic_rom << " " << c.vy5040;
    }
}

TEST(FacadeFirmware, AddGivesEachStatus) {
    test::TempDir dir;
    // Not created here: the first case also needs firmware_add to make the folder.
    const fs::path roms = dir / "roms";
    rom_write(dir / "mine.rom", 0x11);
    rom_write(dir / "other.rom", 0x22);
    rom_write(dir / "small.rom", 0x33, 100);
    // A plain file standing where a folder is expected, which makes the write in the last case
    // fail.
    write_text(dir / "file", "x");
    Emulator emu;
    struct Case {
        const char* what;
        fs::path file, roms_folder;
        FirmwareReplace mode;
        FirmwareAddStatus status;
        bool kept; // the replaced image was copied aside
    };
    // In order: each case sees what the ones before it did.
    const Case cases[] = {
        {"a new unknown image", dir / "mine.rom", roms, FirmwareReplace::ask,
         FirmwareAddStatus::added, false},
        {"the same again", dir / "mine.rom", roms, FirmwareReplace::ask,
         FirmwareAddStatus::already_there, false},
        {"another image for the slot", dir / "other.rom", roms, FirmwareReplace::ask,
         FirmwareAddStatus::replace_asked, false},
        {"that image, replacing", dir / "other.rom", roms, FirmwareReplace::replace,
         FirmwareAddStatus::added, true},
        {"an image of no firmware size", dir / "small.rom", roms, FirmwareReplace::ask,
         FirmwareAddStatus::wrong_size, false},
        {"a missing file", dir / "none.rom", roms, FirmwareReplace::ask,
         FirmwareAddStatus::unreadable, false},
        {"into a folder that is a file", dir / "mine.rom", dir / "file", FirmwareReplace::ask,
         FirmwareAddStatus::write_failed, false},
    };
    // The first case puts mine.rom in the slot, the second finds the same bytes there, the third
    // is asked about other.rom, and the fourth replaces it and keeps the old image. Reordering the
    // cases would change their statuses.
    for (const Case& c : cases) {
        const fs::path folder = c.roms_folder;
        const FirmwareAddResult r =
            emu.firmware_add(c.file, c.roms_folder, c.mode, std::span<const fs::path>(&folder, 1));
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(!r.kept.empty(), c.kept) << c.what;
        if (c.status == FirmwareAddStatus::added) {
            // Neither image is a known dump, yet both go to the basic11 slot, under the slot's
            // file name and not their own.
            EXPECT_EQ(r.slot, FirmwareSlot::basic11) << c.what;
            EXPECT_EQ(r.state, FirmwareState::unknown) << c.what;
            EXPECT_EQ(r.target, roms / "basic11.rom") << c.what;
            EXPECT_EQ(test::read_file(r.target), test::read_file(c.file)) << c.what;
        }
        if (c.status == FirmwareAddStatus::replace_asked) {
            EXPECT_EQ(r.existing, roms / "basic11.rom") << c.what;
            EXPECT_EQ(test::read_file(roms / "basic11.rom"), test::read_file(dir / "mine.rom"))
                << "nothing written before the user answers";
        }
        // The copy kept aside must hold the 0x11 bytes of mine.rom, while the target now holds the
        // 0x22 bytes of other.rom.
        if (c.kept) {
            EXPECT_EQ(test::read_file(r.kept), test::read_file(dir / "mine.rom")) << c.what;
        }
        if (c.status == FirmwareAddStatus::unreadable ||
            c.status == FirmwareAddStatus::write_failed) {
            EXPECT_FALSE(r.file) << c.what;
        }
    }
}

TEST(FacadeFirmware, AKnownDumpIsFoundByItsName) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::TempDir dir;
    Emulator emu;
    const fs::path roms = dir / "roms";
    // The counterpart of the unknown images above: a recognised dump gives the state `found` and a
    // non-null `identified`.
    const FirmwareAddResult r = emu.firmware_add(
        firmware / "basic11.rom", roms, FirmwareReplace::ask, std::span<const fs::path>(&roms, 1));
    EXPECT_EQ(r.status, FirmwareAddStatus::added);
    EXPECT_EQ(r.slot, FirmwareSlot::basic11);
    EXPECT_EQ(r.state, FirmwareState::found);
    EXPECT_NE(r.identified, nullptr);
    // The survey looks in the firmware folder, not in `roms`, where the image was just added.
    const FirmwareReport report = emu.firmware_survey(std::span<const fs::path>(&firmware, 1));
    EXPECT_TRUE(firmware_complete(report));
    EXPECT_EQ(report[size_t(FirmwareSlot::basic11)].state, FirmwareState::found);
    // True only when all four images are there; this configuration needs two.
    EXPECT_FALSE(emu.firmware_load(std::span<const fs::path>(&firmware, 1)));
    // This, and not the result of firmware_load, tells whether the machine can start; Bench::boot
    // decides by it for the same reason.
    EXPECT_TRUE(emu.firmware_missing().empty());
}

} // namespace
} // namespace quibel
