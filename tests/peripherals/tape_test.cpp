// The tape deck: the three ROM traps on an image in memory, mounting,
// write-back, the list of recordings and the counters.
#include <csignal>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "frontend/emulator_internal.h"
#include "frontend/machine_files.h"
#include "frontend/path_field.h"
#include "frontend/settings_file.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "frontend/user_file.h"
#include "machine/system.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "support/test_env.h"

namespace quibel {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t NOT_RESUMED = 0x1234; // PC before a trap that must leave it alone

class TapeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<FrontendSystem>();
        sys->core.host = &host;
        file = dir / "tape.k7";
    }

    void write(const std::filesystem::path& p, const Bytes& b) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    void mount(const Bytes& content) {
        write(file, content);
        ASSERT_TRUE(tape_mount(*sys, file.string()));
    }
    // One trap call as the ROM makes it: PC two bytes past the trap.
    uint8_t read_byte() {
        sys->core.cpu.pc = NOT_RESUMED;
        sys->core.cpu.f = 0xFF;
        tape_trap_read(sys->core);
        return sys->core.cpu.a;
    }
    void write_byte(uint8_t v) {
        sys->core.cpu.pc = NOT_RESUMED;
        sys->core.cpu.a = v;
        tape_trap_write(sys->core);
    }
    void enable_writing() { sys->core.tape.write_protected = false; }

    test::TempDir dir;
    test::RecordingHost host;
    std::unique_ptr<FrontendSystem> sys;
    std::filesystem::path file;
};

TEST_F(TapeTest, LeaderTrapSucceedsEvenWithoutTape) {
    sys->core.cpu.a = 0x55;
    sys->core.cpu.f = 0xFF;
    tape_trap_leader(sys->core);
    EXPECT_EQ(sys->core.cpu.a, 0);
    EXPECT_EQ(sys->core.cpu.f, 0);
    EXPECT_EQ(sys->core.cpu.pc, 0x3B47);
}

// Without a tape the ROM's routines run on; a recording made then is lost,
// and said so once, at its first byte.
TEST_F(TapeTest, WithoutTapeTheRomRoutinesRunOnAndARecordingIsWarnedOnce) {
    read_byte();
    EXPECT_EQ(sys->core.cpu.pc, NOT_RESUMED);
    for (int i = 0; i < 3; ++i) {
        write_byte(1);
        EXPECT_EQ(sys->core.cpu.pc, NOT_RESUMED);
        tape_tick(sys->core, TAPE_WRITE_PAUSE - 1); // bytes come closer than the pause
    }
    EXPECT_EQ(host.warnings, std::vector<Warning>{Warning::tape_none});
    tape_tick(sys->core, 1);
    write_byte(1); // the next recording
    EXPECT_EQ(host.count(Warning::tape_none), 2);
}

TEST_F(TapeTest, ReadsThenWarnsOnceAtTheEndUntilRewound) {
    mount({0x10, 0x20, 0x30});
    for (uint8_t expected : {0x10, 0x20, 0x30}) {
        EXPECT_EQ(read_byte(), expected);
        EXPECT_EQ(sys->core.cpu.f, 0);
        EXPECT_EQ(sys->core.cpu.pc, 0x3B8D);
    }
    for (int i = 0; i < 5; ++i) {
        read_byte();
        EXPECT_EQ(sys->core.cpu.pc, NOT_RESUMED) << "the ROM waits";
    }
    EXPECT_EQ(host.count(Warning::tape_end), 1);
    EXPECT_EQ(sys->core.tape.position, 4);

    tape_seek(sys->core, 0);
    EXPECT_EQ(read_byte(), 0x10);
    EXPECT_EQ(sys->core.cpu.pc, 0x3B8D);
    tape_seek(sys->core, 3);
    read_byte();
    EXPECT_EQ(host.count(Warning::tape_end), 2) << "a new end of tape is warned again";
}

// Each reason a tape takes no write: protected by the user, a decoded
// recording, a file refused to it.
TEST_F(TapeTest, AReadOnlyTapeWarnsOncePerRecordingAndStoresNothing) {
    const struct {
        const char* name;
        void (*read_only)(TapeDeck&);
    } cases[] = {
        {"write protected", [](TapeDeck& t) { t.write_protected = true; }},
        {"decoded", [](TapeDeck& t) { t.decoded = true; }},
        {"writes refused", [](TapeDeck& t) { t.writes_refused = true; }},
    };
    for (const auto& c : cases) {
        mount({1, 2});
        enable_writing();
        c.read_only(sys->core.tape);
        host.warnings.clear();
        tape_tick(sys->core, TAPE_WRITE_PAUSE);
        for (int i = 0; i < 4; ++i) {
            write_byte(0x99);
            EXPECT_EQ(sys->core.cpu.pc, NOT_RESUMED) << c.name;
        }
        EXPECT_EQ(host.count(Warning::tape_write_protected), 1) << c.name;
        tape_tick(sys->core, TAPE_WRITE_PAUSE);
        write_byte(0x99);
        EXPECT_EQ(host.count(Warning::tape_write_protected), 2) << c.name;
        EXPECT_EQ(sys->core.tape.length, 2) << c.name;
        EXPECT_EQ(sys->core.tape.position, 0) << c.name;
        EXPECT_FALSE(sys->core.tape.modified) << c.name;
        tape_unload(*sys);
        EXPECT_EQ(test::read_file(file), (Bytes{1, 2})) << c.name;
    }
}

// The host hears of a recording when the ROM writes its last trailer byte
// (its data may hold runs of zeros), or after a pause in writing for one
// that does not end as CSAVE ends it, and can then write it back.
TEST_F(TapeTest, TheEndOfARecordingIsTold) {
    mount({});
    enable_writing();
    const Bytes rec = tape_make_recording(K7_TYPE_BASIC, "P", 0x49FC, Bytes(300, 0x00));
    for (size_t i = 0; i + 1 < rec.size(); ++i)
        write_byte(rec[i]);
    EXPECT_EQ(host.tapes_recorded, 0) << "not before its last byte";
    host.media_changes.clear();
    write_byte(rec.back());
    EXPECT_EQ(host.tapes_recorded, 1);
    EXPECT_EQ(host.media_changes, std::vector<Media>{Media::tape});
    EXPECT_TRUE(tape_write_back(*sys));
    EXPECT_EQ(test::read_file(file), rec);
    EXPECT_FALSE(sys->core.tape.modified);

    // A recording cut short (the program stopped): told after the pause.
    write_byte(0xD3);
    write_byte(0xD3);
    tape_tick(sys->core, TAPE_WRITE_PAUSE - 1);
    EXPECT_EQ(host.tapes_recorded, 1);
    tape_tick(sys->core, 1);
    EXPECT_EQ(host.tapes_recorded, 2);
    tape_tick(sys->core, TAPE_WRITE_PAUSE);
    EXPECT_EQ(host.tapes_recorded, 2) << "once";
}

// "Discard": the tape is its file again, its position kept within it; a
// tape refused its file (a snapshot's) has nothing to be read again from
// and is unloaded.
TEST_F(TapeTest, DiscardReadsTheFileAgainOrUnloads) {
    mount({1, 2, 3, 4});
    enable_writing();
    tape_seek(sys->core, 4);
    write_byte(5);
    write_byte(6);
    host.media_changes.clear();
    tape_discard(*sys);
    EXPECT_TRUE(sys->core.tape.loaded);
    EXPECT_FALSE(sys->core.tape.modified);
    EXPECT_EQ(sys->core.tape.length, 4);
    EXPECT_EQ(sys->core.tape.position, 4) << "where the recording began";
    EXPECT_FALSE(sys->core.tape.write_protected) << "the options stay";
    EXPECT_EQ(host.media_changes, std::vector<Media>{Media::tape});
    write_byte(7);
    ASSERT_TRUE(tape_exit(*sys));
    EXPECT_EQ(test::read_file(file), (Bytes{1, 2, 3, 4, 7}));

    write_byte(8);
    tape_refusal_set(*sys, file_outcome(FileError::bad_content));
    tape_discard(*sys);
    EXPECT_FALSE(sys->core.tape.loaded);
    EXPECT_EQ(test::read_file(file), (Bytes{1, 2, 3, 4, 7}));
}

TEST_F(TapeTest, WritesGrowTheTapeAndReachTheFileOnUnload) {
    mount({});
    enable_writing();
    Bytes recorded;
    for (int i = 0; i < 10000; ++i) { // past the 4096 bytes of spare room
        recorded.push_back(uint8_t(i * 13));
        write_byte(recorded.back());
    }
    EXPECT_EQ(sys->core.tape.length, 10000);
    EXPECT_GT(sys->core.tape.capacity, sys->core.tape.length);
    EXPECT_TRUE(sys->core.tape.modified);
    EXPECT_TRUE(test::read_file(file).empty()) << "not written before unload";
    tape_unload(*sys);
    EXPECT_EQ(test::read_file(file), recorded);
    EXPECT_FALSE(sys->core.tape.loaded);
    EXPECT_TRUE(sys->core.tape.write_protected) << "unload resets the options";
    EXPECT_TRUE(sys->media.tape_path.empty());
}

TEST_F(TapeTest, ALargeTapeGrowsToTheLargestSizeThenSaysItIsFull) {
    // 9 MiB: doubling its room would pass the largest tape.
    const int64_t largest = user_file_cap(UserFileKind::tape);
    mount(Bytes(9 << 20, 0x11));
    enable_writing();
    tape_seek(sys->core, sys->core.tape.length);
    for (int64_t i = sys->core.tape.length; i < largest; ++i)
        write_byte(0x22);
    EXPECT_EQ(sys->core.tape.length, largest) << "every byte up to the largest size is kept";
    EXPECT_EQ(host.count(Warning::tape_full), 0);
    write_byte(0x33);
    write_byte(0x33);
    EXPECT_EQ(sys->core.tape.length, largest);
    EXPECT_EQ(host.count(Warning::tape_full), 2) << "each lost byte is said";
    ASSERT_TRUE(tape_unload(*sys));
    const Bytes saved = test::read_file(file);
    ASSERT_EQ(int64_t(saved.size()), largest);
    EXPECT_EQ(saved.back(), 0x22);
    ASSERT_TRUE(tape_mount(*sys, file.string())) << "the full tape reads back";
}

// The core raises the warning without a path; the facade names the tape's
// file in it.
TEST_F(TapeTest, AFullTapeIsWarnedWithItsFile) {
    write(file, Bytes(size_t(TAPE_MAX_BYTES), 0x11));
    Emulator emu;
    ASSERT_TRUE(emu.tape_load(file));
    emu.tape_write_enable(true);
    System& s = emulator_system(emu).core;
    quibel::tape_seek(s, s.tape.length);
    s.cpu.a = 0x33;
    tape_trap_write(s);
    std::vector<std::string> details;
    for (Event e; emu.event_next(e);)
        if (e.kind == EventKind::warning && e.warning == Warning::tape_full)
            details.push_back(e.detail);
    EXPECT_EQ(details, std::vector<std::string>{file.string()});
}

TEST_F(TapeTest, AudibleSoundDecidesWhereTheWriterResumes) {
    mount({});
    enable_writing();
    sys->core.tape.sound_audible = true;
    write_byte(1);
    EXPECT_EQ(sys->core.cpu.pc, NOT_RESUMED) << "the ROM's writer emits the byte";
    sys->core.tape.sound_audible = false;
    write_byte(2);
    EXPECT_EQ(sys->core.cpu.pc, 0x3ACF);
}

TEST_F(TapeTest, WriteAfterTheEndMarkerFillsTheGapWithZero) {
    mount({7, 8});
    enable_writing();
    read_byte();
    read_byte();
    read_byte(); // end of tape: position 3
    // Whatever stood in the buffer past the end must not be recorded.
    sys->core.tape.data[2] = 0xEE;
    write_byte(9);
    tape_unload(*sys);
    EXPECT_EQ(test::read_file(file), (Bytes{7, 8, 0, 9}));
}

// A write after reads starts a new recording after the trailer of the one
// just read (TAPE_TRAILER zero bytes, completed when the tape has fewer); it
// then goes on where it is.
TEST_F(TapeTest, WriteAfterAReadStartsAfterTheTrailer) {
    const Bytes read{1, 2, 3};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes after_trailer = cat({read, Bytes(TAPE_TRAILER, 0), {9, 9}});
    struct Case {
        const char* what;
        Bytes tape;
        bool seek_first; // a seek puts the write where the user put the tape
        Bytes expected;
    };
    const Case cases[] = {
        {"whole trailer", cat({read, Bytes(TAPE_TRAILER, 0), {5}}), false, after_trailer},
        {"short trailer, then more tape", cat({read, {0, 0, 5, 6}}), false, after_trailer},
        {"no trailer at the end", read, false, after_trailer},
        {"after a seek", cat({read, Bytes(TAPE_TRAILER, 0)}), true,
         cat({read, {9, 9}, Bytes(TAPE_TRAILER - 2, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mount(c.tape);
        enable_writing();
        for (size_t i = 0; i < read.size(); ++i)
            read_byte();
        if (c.seek_first)
            tape_seek(sys->core, int32_t(read.size()));
        write_byte(9);
        write_byte(9);
        tape_unload(*sys);
        EXPECT_EQ(test::read_file(file), c.expected);
    }
}

TEST_F(TapeTest, ActualSpeedStallsEachTransfer) {
    mount({1, 2, 3});
    enable_writing();
    read_byte();
    EXPECT_EQ(sys->core.tape.stall_cycles, 0);
    sys->core.tape.actual_speed = true;
    read_byte();
    EXPECT_EQ(sys->core.tape.stall_cycles, TAPE_STALL_CYCLES);
    sys->core.tape.stall_cycles = 0;
    write_byte(5);
    EXPECT_EQ(sys->core.tape.stall_cycles, TAPE_STALL_CYCLES);
    sys->core.tape.stall_cycles = 0;
    sys->core.tape.write_protected = true;
    write_byte(5);
    EXPECT_EQ(sys->core.tape.stall_cycles, 0) << "a refused byte costs nothing";
}

TEST_F(TapeTest, SeekStaysWithinTheTape) {
    mount(Bytes(2000, 0));
    struct Case {
        int32_t from, to, expected;
    } cases[] = {
        {1900, 1900 + TAPE_BLOCK, 2000}, // ">>" 100 bytes from the end
        {100, 100 - TAPE_BLOCK, 0},      // "<<" at 100
        {0, 2000, 2000},                 // ">|"
        {1500, 0, 0},                    // "|<"
        {600, 600 + TAPE_BLOCK, 1112},
    };
    for (const Case& c : cases) {
        sys->core.tape.position = c.from;
        tape_seek(sys->core, c.to);
        EXPECT_EQ(sys->core.tape.position, c.expected) << c.from << " -> " << c.to;
    }
}

// A recording header as the ROM writes it: 10 x D3, type, name, zeros, and
// D6 at +32 and +41.
void put_header(Bytes& t, size_t at, uint8_t type, const std::string& name) {
    std::fill(t.begin() + long(at), t.begin() + long(at) + 10, 0xD3);
    t[at + 10] = type;
    std::copy(name.begin(), name.end(), t.begin() + long(at) + 11);
    t[at + 32] = 0xD6;
    t[at + 41] = 0xD6;
}

TEST_F(TapeTest, ListOfRecordings) {
    Bytes t(1100, 0);
    put_header(t, 1000, 0x20, "PROG");
    // Eleven D3 bytes from offset 1: headers at 1 and at 2 overlap. The
    // one at 2 has type 'X' and name "AB"; the one at 1 has type D3 and
    // reads its name from the other's type byte on.
    put_header(t, 2, 'X', "AB");
    t[1] = 0xD3;
    t[1 + 32] = 0xD6;
    t[1 + 41] = 0xD6;
    // A header whose last marker would lie past the end is not listed.
    std::fill(t.begin() + 1060, t.begin() + 1070, 0xD3);
    t[1060 + 32] = 0xD6;
    const std::vector<TapeListEntry> list = tape_list_entries(t);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].offset, 1);
    EXPECT_EQ(list[0].name, "XAB");
    EXPECT_EQ(list[0].type, 0xD3);
    EXPECT_EQ(list[1].offset, 2);
    EXPECT_EQ(list[1].name, "AB");
    EXPECT_EQ(list[1].type, 'X');
    EXPECT_EQ(list[2].offset, 1000);
    EXPECT_EQ(list[2].name, "PROG");
    EXPECT_EQ(list[2].type, 0x20);
    EXPECT_TRUE(tape_list_entries(Bytes(32, 0xD3)).empty());
    mount(t);
    EXPECT_EQ(tape_file_name(*sys), "tape.k7");
    tape_unload(*sys);
    EXPECT_EQ(tape_file_name(*sys), "");
}

TEST_F(TapeTest, LoadingANewNameMakesAnEmptyWritableTape) {
    EXPECT_TRUE(tape_load(*sys, (dir / "new.k7").string()));
    EXPECT_TRUE(sys->core.tape.loaded);
    EXPECT_FALSE(sys->core.tape.write_protected) << "made to be recorded on";
    EXPECT_EQ(sys->core.tape.length, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "new.k7"));
    // A tape that exists, even empty, comes up write-protected.
    EXPECT_TRUE(tape_load(*sys, (dir / "new.k7").string()));
    EXPECT_TRUE(sys->core.tape.write_protected);

    // A folder cannot be a tape: warned, nothing mounted.
    EXPECT_FALSE(tape_load(*sys, dir.path().string()));
    EXPECT_FALSE(sys->core.tape.loaded);
    EXPECT_EQ(host.count(Warning::tape_open_failed), 1);
    EXPECT_EQ(host.details.back(), dir.path().string());
}

TEST_F(TapeTest, HardResetWritesBackRereadsAndRewinds) {
    mount({1, 2, 3});
    enable_writing();
    sys->core.tape.actual_speed = true;
    sys->core.tape.position = 3;
    write_byte(4);
    tape_hard_reset(*sys);
    EXPECT_EQ(test::read_file(file), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(sys->core.tape.position, 0);
    EXPECT_EQ(sys->core.tape.length, 4);
    EXPECT_FALSE(sys->core.tape.modified);
    EXPECT_FALSE(sys->core.tape.write_protected) << "options survive a hard reset";
    EXPECT_TRUE(sys->core.tape.actual_speed);
}

TEST_F(TapeTest, ANameOfAnyLengthMountsButANulInItIsRefused) {
    // Deeper than the 260 bytes the settings file keeps.
    std::filesystem::path deep = dir.path();
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, char('a' + i));
    std::filesystem::create_directories(deep);
    const std::string long_path = (deep / "tape.k7").string();
    ASSERT_GT(long_path.size(), size_t(PATH_SIZE));
    EXPECT_TRUE(tape_load(*sys, long_path));
    EXPECT_EQ(sys->media.tape_path, long_path);
    EXPECT_TRUE(host.warnings.empty());

    EXPECT_FALSE(tape_mount(*sys, std::string("a\0b", 3)));
    EXPECT_EQ(host.count(Warning::path_too_long), 1);
    EXPECT_EQ(sys->media.tape_path, long_path); // the tape in place stays
}

TEST_F(TapeTest, WriteBackGoesOnlyToARegularFile) {
    mount({1});
    enable_writing();
    write_byte(2);
    // The tape file has been replaced by a link to a device meanwhile.
    std::filesystem::remove(file);
    std::filesystem::create_symlink("/dev/null", file);
    EXPECT_FALSE(tape_save(*sys));
    EXPECT_TRUE(sys->core.tape.modified);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// Write-back failures must leave the previous file as it was.
TEST_F(TapeTest, FailedWriteBackKeepsTheOldFileAndTheRecording) {
    Bytes original(100, 0x11);
    mount(original);
    enable_writing();
    sys->core.tape.position = 100;
    for (int i = 0; i < 5000; ++i)
        write_byte(0x22);
    {
        test::FileSizeLimit limit(1000); // the disk fills up during the write
        EXPECT_FALSE(tape_save(*sys));
        tape_hard_reset(*sys);
    }
    // The hard reset keeps the recording and says why it was not written.
    ASSERT_EQ(host.count(Warning::tape_write_back_failed), 1);
    EXPECT_EQ(host.details[0], file.string());
    EXPECT_EQ(host.reasons[0].sys_errno, EFBIG);
    EXPECT_EQ(test::read_file(file), original);
    EXPECT_TRUE(sys->core.tape.modified);
    EXPECT_EQ(sys->core.tape.length, 5100) << "the recording is kept in memory";
    EXPECT_EQ(sys->core.tape.position, 0);
    EXPECT_TRUE(tape_save(*sys));
    EXPECT_EQ(test::read_file(file).size(), 5100u);
    // Nor does an unload drop a recording it cannot write back: it fails,
    // warned, and the tape stays.
    write_byte(0x33);
    {
        test::FileSizeLimit limit(1000);
        EXPECT_EQ(tape_unload(*sys).sys_errno, EFBIG);
    }
    EXPECT_EQ(host.count(Warning::tape_write_back_failed), 2);
    EXPECT_TRUE(sys->core.tape.loaded);
    EXPECT_TRUE(sys->core.tape.modified);
    EXPECT_EQ(test::read_file(file).size(), 5100u);
    EXPECT_TRUE(tape_unload(*sys));
    EXPECT_EQ(test::read_file(file)[0], 0x33); // written at the rewound position
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// The settings' tape and card on a drive that is not there: warned once at
// the first hard reset, nothing mounted, their paths kept for the settings
// file, and mounted at the hard reset after they are back.
TEST_F(TapeTest, MissingMediaOfTheSettingsAreWarnedOnceAndKept) {
    const std::string tape = (dir / "gone.k7").string(), card = (dir / "gone.sd").string();
    path_store(host, sys->media.tape_path, tape);
    path_store(host, sys->media.sd_path, card);
    hard_reset_with_files(*sys);
    std::vector<std::string> named;
    for (size_t i = 0; i < host.warnings.size(); ++i)
        if (host.warnings[i] == Warning::media_missing) {
            named.push_back(host.details[i]);
            EXPECT_EQ(host.reasons[i].error, FileError::missing);
        }
    EXPECT_EQ(named, (std::vector<std::string>{tape, card}));
    EXPECT_FALSE(sys->core.tape.loaded);
    EXPECT_TRUE(sys->media.sd_path.empty()) << "no card for the firmware";
    const std::vector<uint8_t> ini = settings_serialize(*sys);
    const std::string strings(ini.begin() + SETTINGS_HEADER_SIZE, ini.end());
    EXPECT_EQ(strings.substr(0, tape.size() + 1 + card.size() + 1), tape + '\0' + card + '\0');

    hard_reset_with_files(*sys);
    EXPECT_EQ(host.count(Warning::media_missing), 2) << "told once";

    write(dir / "gone.k7", {1, 2, 3});
    write(dir / "gone.sd", Bytes(512, 0));
    hard_reset_with_files(*sys);
    EXPECT_TRUE(sys->core.tape.loaded);
    EXPECT_EQ(sys->core.tape.length, 3);
    EXPECT_EQ(sys->media.sd_path, card);
    EXPECT_EQ(sys->core.sd.capacity, SD_PREFIX + 512);
    EXPECT_TRUE(sys->media.tape_missing_path.empty());
}

TEST_F(TapeTest, KillDuringWriteBackLeavesOldOrNewFileWhole) {
    const Bytes old_content(1 << 20, 0x33);
    const Bytes new_content(4 << 20, 0x44);
    for (int round = 0; round < 8; ++round) {
        write(file, old_content);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FrontendSystem s;
            path_store(s.core.default_host, s.media.tape_path, file.string());
            s.core.tape.loaded = true;
            s.core.tape.data = new_content;
            s.core.tape.length = s.core.tape.capacity = int32_t(new_content.size());
            for (;;)
                tape_save(s);
        }
        usleep(useconds_t(2000 + round * 3000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        Bytes now = test::read_file(file);
        EXPECT_TRUE(now == old_content || now == new_content)
            << "round " << round << ": " << now.size();
    }
}

// The ROM's own CSAVE ends as the trap expects it: the host hears of the
// recording at its last trailer byte, not a pause later.
TEST(TapeWithBasic, TheRomsCsaveIsToldAtItsLastTrailerByte) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    test::TempDir dir;
    Emulator emu;
    emu.firmware_load(std::span<const std::filesystem::path>(&fw, 1));
    emu.hard_reset();
    emu.run(3 * SAMPLE_RATE);
    ASSERT_TRUE(emu.tape_load(dir / "t.k7")); // new: ready to record on
    ASSERT_TRUE(emu.type_text("10 PRINT 1\rCSAVE\"P\"\r"));
    int told = 0;
    int32_t quiet = -1, length = -1;
    for (int i = 0; i < 1000 && told == 0; ++i) {
        emu.run(BUFFER_SAMPLES);
        Event e;
        while (emu.event_next(e))
            if (e.kind == EventKind::tape_recorded) {
                ++told;
                quiet = emulator_system(emu).core.tape.write_quiet;
                length = emu.tape().length;
            }
    }
    ASSERT_EQ(told, 1);
    EXPECT_LT(quiet, TAPE_WRITE_PAUSE) << "told by the trailer, not after the pause";
    const std::vector<TapeRecording> recs = tape_recordings(emu.tape_bytes());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].state, RecordingState::ok);
    EXPECT_EQ(recs[0].end, length);
}

// The pause that ends a recording is one of the machine's time: the machine
// paused (or held by the debugger) while BASIC writes does not cut the
// recording, however long the pause lasts.
TEST(TapeWithBasic, PausingTheMachineDuringCsaveKeepsOneRecording) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    test::TempDir dir;
    Emulator emu;
    emu.firmware_load(std::span<const std::filesystem::path>(&fw, 1));
    emu.hard_reset();
    emu.run(3 * SAMPLE_RATE);
    ASSERT_TRUE(emu.tape_load(dir / "t.k7"));
    ASSERT_TRUE(emu.type_text("10 PRINT 1\rCSAVE\"P\"\r"));
    int told = 0;
    const auto run = [&](int samples) {
        emu.run(samples);
        Event e;
        while (emu.event_next(e))
            told += e.kind == EventKind::tape_recorded;
    };
    for (int i = 0; i < 1000 && emu.tape().length < 20; ++i)
        run(BUFFER_SAMPLES);
    ASSERT_GE(emu.tape().length, 20) << "BASIC is writing";
    ASSERT_EQ(told, 0);
    emu.pause_set(true);
    run(3 * SAMPLE_RATE);
    EXPECT_EQ(told, 0) << "the pause does not end the recording";
    emu.pause_set(false);
    for (int i = 0; i < 1000 && told == 0; ++i)
        run(BUFFER_SAMPLES);
    run(2 * SAMPLE_RATE);
    EXPECT_EQ(told, 1);
    const std::vector<TapeRecording> recs = tape_recordings(emu.tape_bytes());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].state, RecordingState::ok);
    EXPECT_EQ(recs[0].end, emu.tape().length);
}

} // namespace
} // namespace quibel
