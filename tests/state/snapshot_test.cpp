// Snapshot files: layout, round trip, refusal of bad files, the tape they
// carry, and the quick snapshot names.
#include <array>
#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "frontend/frontend_system.h"
#include "frontend/path_field.h"
#include "frontend/quick_names.h"
#include "frontend/snapshot_file.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "machine/system.h"
#include "support/recording_host.h"
#include "support/test_env.h"

namespace quibel {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian word, low byte first: AC 0D 00 00 gives 3500. Each byte is widened to
// unsigned before its shift, since a byte promoted to int and shifted by 24 could reach the sign
// bit.
int32_t get32(const Bytes& b, int at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}
// The inverse of get32, used to patch one field of a serialized snapshot in place. Going through
// unsigned makes -1 come out as four FF bytes, which the negative length case relies on.
void put32(Bytes& b, int at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[size_t(at + i)] = uint8_t(uint32_t(v) >> (8 * i));
}

class SnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override { sys = make(); }

    // Builds a machine wired to the fixture's host and temporary folder. A test that calls it
    // again gets a second machine sharing both, so one finds the quick snapshots of the other and
    // their warnings land in the same lists.
    std::unique_ptr<FrontendSystem> make() {
        auto s = std::make_unique<FrontendSystem>();
        s->core.host = &host;
        path_store(host, s->settings.quick_folder, dir.path().string() + "/");
        return s;
    }

    // Byte i is i * 7 + 1 modulo 256, so ram[0] is 1 and ram[49151] is 250. Neither end is zero,
    // which lets a test tell kept RAM from cleared or unmapped RAM.
    static std::array<uint8_t, RAM_SIZE> ram_pattern() {
        std::array<uint8_t, RAM_SIZE> ram;
        for (size_t i = 0; i < ram.size(); ++i)
            ram[i] = uint8_t(i * 7 + 1);
        return ram;
    }

    // A machine in a recognisable state.
    void fill(FrontendSystem& s) {
        s.settings.language = Language::english;
        s.core.options.basic_rom = BasicRom::basic_10;
        s.core.options.clock_khz = 3500;
        s.settings.zoom_width_pct = 150;
        s.settings.zoom_height_pct = 250;
        s.core.options.ram_expansion = RamExpansion::plus_16k;
        // RAM starts at 0x4000, so this top means 32 KB. It is set before machine_map_memory, and
        // a test that changes the top afterwards has to map again.
        s.core.machine.ram_top = 0xBFFF;
        machine_map_memory(s.core);
        machine_ram_load(s.core.machine, ram_pattern());
        for (size_t i = 0; i < s.core.video.vram.size(); ++i)
            s.core.video.vram[i] = uint8_t(i * 3);
        // The two halves of AF differ so that the layout test can tell which byte comes first: F
        // is 0x34 and A is 0x12.
        s.core.cpu.set_af(0x1234);
        s.core.cpu.set_hl(0xBEEF);
        s.core.cpu.pc = 0x4567;
        s.core.cpu.sp = 0x7F00;
        s.core.cpu.state = IFF1 | IFF2 | IM1;
        s.core.cpu.i = 0x3F;
        s.core.cpu.r = 0x55;
        for (int k = 0; k < 8; ++k)
            s.core.video.r[size_t(k)] = uint8_t(0x10 + k);
        s.core.video.tgs = 0x10;
        s.core.video.mat = 0x21;
        s.core.video.pat = 0x67;
        s.core.video.dor = 0x13;
        s.core.video.ror = 0x08;
        s.core.video.status = 0x84;
        // Entry k is k times 0x102030, so entry 3 is 0x306090. Entry 0 is zero, which is why the
        // layout test looks at a later one.
        for (int k = 0; k < 16; ++k)
            s.core.frame.palette[size_t(k)] = 0x00102030u * uint32_t(k);
        path_store(host, s.settings.text_file_path, "/some/text.txt");
    }

    // Replaces the file if it exists. The stream is a temporary, so it is flushed and closed at
    // the end of the statement and the file can be read back at once.
    void write(const std::filesystem::path& p, const Bytes& b) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }

    test::TempDir dir;
    test::RecordingHost host;
    // Declared after host because the machine keeps a pointer to it: members are destroyed in
    // reverse order, so the machine goes first.
    std::unique_ptr<FrontendSystem> sys;
};

// Pins the file format by literal offsets rather than by the serializer's own constants, so moving
// a field fails here even when saving and restoring still agree with each other.
TEST_F(SnapshotTest, LayoutAndSize) {
    fill(*sys);
    Bytes b = snapshot_serialize(*sys);
    ASSERT_EQ(b.size(), 66349u) << "no tape";
    EXPECT_EQ(get32(b, 0), 20201113);
    EXPECT_EQ(get32(b, 4), 1);
    EXPECT_EQ(get32(b, 8), 0);
    EXPECT_EQ(get32(b, 12), 3500);
    EXPECT_EQ(get32(b, 16), 150);
    EXPECT_EQ(get32(b, 20), 250);
    EXPECT_EQ(get32(b, 24), 0xBFFF);
    EXPECT_EQ(b[28], ram_pattern()[0]);
    // Index 49151 is address 0xFFFF, while fill puts the top at 0xBFFF. All 48 KB are stored
    // whatever the RAM size, which keeps the later offsets fixed.
    EXPECT_EQ(b[28 + 49151], ram_pattern()[49151]) << "above the RAM top too";
    EXPECT_EQ(b[49180 + 5], sys->core.video.vram[5]);
    // The register block takes 27 bytes, from 65564 up to 65591, with register pairs stored low
    // byte first: AF = 0x1234 gives 34 then 12.
    EXPECT_EQ(b[65564 + 0], 0x34) << "F";
    EXPECT_EQ(b[65564 + 1], 0x12) << "A";
    EXPECT_EQ(b[65564 + 12], 0x67) << "PC low";
    EXPECT_EQ(b[65564 + 26], 0x55) << "R";
    EXPECT_EQ(b[65591], 0x10) << "R0";
    EXPECT_EQ(b[65591 + 12], 0x08) << "ROR";
    EXPECT_EQ(b[65604], 0x84);
    EXPECT_EQ(uint32_t(get32(b, 65605 + 4 * 3)), 0x00306090u);
    // The text path is the last fixed field: 260 bytes from 66089 end at 66349, the size of a
    // snapshot without a tape.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[66089])), "/some/text.txt");

    Bytes tape = {9, 8, 7, 6, 5};
    write(dir / "t.k7", tape);
    ASSERT_TRUE(tape_mount(*sys, (dir / "t.k7").string()));
    // Differs from the length, 5, so that swapped position and length fields would show.
    sys->core.tape.position = 2;
    b = snapshot_serialize(*sys);
    ASSERT_EQ(b.size(), 66349u + 5);
    // The tape contents follow the fixed part, so the offsets checked above hold with or without a
    // tape.
    EXPECT_EQ(Bytes(b.end() - 5, b.end()), tape);
    EXPECT_EQ(get32(b, 65813), 2);
    EXPECT_EQ(get32(b, 65817), 5);
    EXPECT_EQ(get32(b, 65821), 1);
    EXPECT_EQ(get32(b, 65805), 1) << "write-protected";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[65829])), (dir / "t.k7").string());
}

TEST_F(SnapshotTest, RestoreGivesBackTheSameStateAndRamSize) {
    fill(*sys);
    sys->core.machine.ram_top = 0x7FFF; // 16 KB: the file still holds 48 KB
    sys->core.options.ram_expansion = RamExpansion::none;
    machine_map_memory(sys->core);
    const Bytes saved = snapshot_serialize(*sys);
    ASSERT_TRUE(snapshot_write(*sys, (dir / "a.mrx").string()));
    EXPECT_EQ(test::read_file(dir / "a.mrx"), saved);

    auto other = make();
    // The second machine starts with more RAM than the snapshot has, so the restore has to shrink
    // it rather than find the right size already there.
    other->core.options.ram_expansion = RamExpansion::plus_32k;
    other->core.machine.ram_top = 0xFFFF;
    ASSERT_TRUE(snapshot_read(*other, (dir / "a.mrx").string()));
    EXPECT_EQ(other->core.options.ram_expansion, RamExpansion::none);
    EXPECT_EQ(other->core.machine.ram_top, 0x7FFF);
    EXPECT_EQ(other->core.options.clock_khz, 3500);
    // The line period is derived from the clock and has to be recomputed by the restore: 3500 * 20
    // is 70000, and dividing by 31 gives 2258 in integer arithmetic.
    EXPECT_EQ(other->core.sched.line_period, 3500 * 20 / 31);
    EXPECT_EQ(other->core.cpu.pc, 0x4567);
    std::array<uint8_t, RAM_SIZE> ram;
    machine_ram_save(other->core.machine, ram);
    EXPECT_TRUE(ram == ram_pattern()) << "the RAM above the top kept";
    // The array holds 250 for this address, but it lies above the restored top of 0x7FFF, so the
    // bus reads 0. The stored bytes come back without becoming visible to the CPU.
    EXPECT_EQ(bus_read(other->core, 0xFFFF), 0);
    // Serializing again compares the whole state at once, including the fields not checked one by
    // one above.
    EXPECT_EQ(snapshot_serialize(*other), saved);

    // The stamp read replaces the program's; the next save writes it.
    Bytes stamped = saved;
    put32(stamped, 0, 12345);
    write(dir / "b.mrx", stamped);
    ASSERT_TRUE(snapshot_read(*other, (dir / "b.mrx").string()));
    EXPECT_EQ(get32(snapshot_serialize(*other), 0), 12345);
}

// The display-mode word belongs to the window, which the snapshot keeps and
// the settings file does not: a restore brings it, a settings load leaves it.
TEST_F(SnapshotTest, TheDisplayModeGoesWithTheSnapshotAndStaysThroughASettingsLoad) {
    fill(*sys);
    EXPECT_EQ(get32(snapshot_serialize(*sys), SNAP_DISPLAY_MODE), 0);
    // Set after fill, which leaves it off, so the word goes from 0 to 1 between the two saves.
    sys->settings.full_screen = true;
    ASSERT_TRUE(snapshot_write(*sys, (dir / "full.mrx").string()));
    EXPECT_EQ(get32(test::read_file(dir / "full.mrx"), SNAP_DISPLAY_MODE), 1);

    auto other = make();
    ASSERT_TRUE(snapshot_read(*other, (dir / "full.mrx").string()));
    EXPECT_TRUE(other->settings.full_screen);
    EXPECT_EQ(other->settings.zoom_width_pct, 150);
    EXPECT_EQ(other->settings.language, Language::english);
    settings_load_from(*other, dir.path().string());
    EXPECT_TRUE(other->settings.full_screen);
}

// Each case spoils one thing in an otherwise good snapshot, so the reason reported can be tied to
// a single field. Refusal has to come before the machine is touched, which the comparison with the
// earlier state checks.
TEST_F(SnapshotTest, BadFilesChangeNothingAndAreWarned) {
    fill(*sys);
    const Bytes good = snapshot_serialize(*sys);
    // Each bad file is refused with why: its size, or the offset of the
    // first field out of range.
    struct Case {
        const char* what;
        Bytes bytes;
        FileOutcome why;
    };
    const auto at = [](int offset) { return file_outcome(FileError::bad_content, offset); };
    std::vector<Case> cases;
    // One byte short: the outcome carries the size found, 66348, and the size expected, 66349.
    cases.push_back(
        {"shorter than the fixed part", Bytes(good.begin(), good.end() - 1),
         file_outcome(FileError::wrong_size, SNAPSHOT_FIXED_SIZE - 1, SNAPSHOT_FIXED_SIZE)});
    auto with = [&](int offset, int32_t v) {
        Bytes b = good;
        put32(b, offset, v);
        return b;
    };
    // The good snapshot has no tape, so its length is 0 and nothing follows the fixed part. A
    // length of 10 therefore promises bytes that are not there.
    cases.push_back({"tape longer than what follows", with(65817, 10), at(65817)});
    cases.push_back({"negative tape length", with(65817, -1), at(65817)});
    // The length is 0 here, so position 2 is out of range although it would be fine on a longer
    // tape.
    cases.push_back({"position past the end marker", with(65813, 2), at(65813)});
    cases.push_back({"language", with(4, 2), at(4)});
    cases.push_back({"ROM choice", with(8, 3), at(8)});
    cases.push_back({"clock", with(12, 399), at(12)});
    cases.push_back({"zoom", with(20, 0), at(20)});
    // The RAM tops accepted in the other tests are 0x7FFF and 0xBFFF; a value between them is
    // refused, not rounded.
    cases.push_back({"RAM size", with(24, 0x9FFF), at(24)});
    cases.push_back({"flag", with(65821, 2), at(65821)});
    Bytes unterminated = good;
    // Fills the whole 260-byte field, up to where the text path starts at 66089, so no zero is
    // left to end the string.
    std::fill(unterminated.begin() + 65829, unterminated.begin() + 65829 + 260, 'a');
    cases.push_back({"tape path without terminator", unterminated, at(65829)});
    Bytes unterminated2 = good;
    std::fill(unterminated2.begin() + 66089, unterminated2.begin() + 66089 + 260, 'b');
    cases.push_back({"text path without terminator", unterminated2, at(66089)});

    // The target is not filled and has its own PC, so applying even part of a bad snapshot would
    // change what it serializes to.
    auto target = make();
    target->core.cpu.pc = 0x1111;
    const Bytes before = snapshot_serialize(*target);
    for (const Case& c : cases) {
        write(dir / "bad.mrx", c.bytes);
        host.warnings.clear();
        EXPECT_EQ(snapshot_read(*target, (dir / "bad.mrx").string()), c.why) << c.what;
        EXPECT_EQ(host.warnings, std::vector<Warning>{Warning::snapshot_unreadable}) << c.what;
        // Details and reasons are not cleared between cases, so the last entry is the one that
        // belongs to this read.
        EXPECT_EQ(host.details.back(), (dir / "bad.mrx").string()) << c.what;
        EXPECT_EQ(host.reasons.back(), c.why) << c.what;
        EXPECT_EQ(snapshot_serialize(*target), before) << c.what;
    }
    EXPECT_FALSE(snapshot_read(*target, (dir / "none.mrx").string()));
    EXPECT_EQ(snapshot_serialize(*target), before);
}

// Restores a snapshot over the very tape it was taken from, while that tape still has an unsaved
// byte. The file must receive the byte first; the restored tape then matches it and counts as
// unmodified.
TEST_F(SnapshotTest, TheMountedTapeKeepsItsStateAndItsChangesAreWrittenFirst) {
    const Bytes on_disk = {1, 2, 3};
    const auto tape = dir / "t.k7";
    write(tape, on_disk);
    ASSERT_TRUE(tape_mount(*sys, tape.string()));
    sys->core.tape.write_protected = false;
    // The position is at the end of the three bytes, so the trap appends register A and the tape
    // becomes 1, 2, 3, 4.
    sys->core.tape.position = 3;
    sys->core.cpu.a = 4;
    sys->core.cpu.pc = 0;
    tape_trap_write(sys->core); // modified, not written back yet
    // Moved away from where the write left it, so the position found after the restore can be
    // recognised as the stored one.
    sys->core.tape.position = 1;
    const Bytes snap = snapshot_serialize(*sys);
    write(dir / "s.mrx", snap);

    // Same tape mounted: its change is written back before the restore;
    // contents and position come from the snapshot, still write-enabled.
    ASSERT_TRUE(snapshot_read(*sys, (dir / "s.mrx").string()));
    EXPECT_EQ(test::read_file(tape), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(sys->core.tape.length, 4);
    EXPECT_EQ(sys->core.tape.position, 1);
    EXPECT_FALSE(sys->core.tape.write_protected);
    EXPECT_FALSE(sys->core.tape.modified) << "the file holds it already";
    // The buffer has to be larger than the contents, at least 260 bytes here, to leave room for
    // further writes.
    EXPECT_GE(sys->core.tape.capacity, sys->core.tape.length + 256);
    EXPECT_EQ(host.count(Warning::snapshot_tape_read_only), 0);
}

// A restore never throws away a tape whose changes cannot be written: it is
// refused, the tape and the machine unchanged.
TEST_F(SnapshotTest, ARestoreIsRefusedWhenTheTapeCannotBeWrittenBack) {
    // Taken before a tape is loaded and before fill, so this snapshot differs from the machine in
    // both. A restore that went ahead would be noticed.
    write(dir / "s.mrx", snapshot_serialize(*sys));
    const auto tape = dir / "t.k7";
    // No file exists at this path yet and the load still succeeds; the byte trapped below becomes
    // the first one on the tape.
    ASSERT_TRUE(tape_load(*sys, tape.string()));
    sys->core.tape.write_protected = false;
    sys->core.cpu.a = 0x42;
    tape_trap_write(sys->core);
    std::filesystem::remove(tape);
    // Writing the tape back to this path now fails with is_folder, and the restore passes that
    // reason on as its own result.
    std::filesystem::create_directory(tape); // a folder now stands there
    fill(*sys);
    const Bytes before = snapshot_serialize(*sys);
    host.warnings.clear();
    const FileOutcome r = snapshot_read(*sys, (dir / "s.mrx").string());
    EXPECT_EQ(r.error, FileError::is_folder);
    EXPECT_EQ(host.count(Warning::tape_write_back_failed), 1);
    EXPECT_EQ(snapshot_serialize(*sys), before);
    EXPECT_TRUE(sys->core.tape.modified);
    EXPECT_EQ(sys->core.tape.data[0], 0x42);
}

// The tape path a snapshot names is written back only over a K7 that loses
// nothing by it; any other file leaves the tape read only, its changes kept
// in memory, and is warned with the reason.
TEST_F(SnapshotTest, ASnapshotTapeIsWrittenBackOnlyOverAK7ThatLosesNothing) {
    // The tape in the snapshot is the old recording followed by a new one. A file that is a
    // beginning of those bytes, or equals them, can be overwritten without loss; flipping byte 40
    // breaks that match.
    const Bytes before = tape_make_recording(K7_TYPE_BASIC, "OLD", 0x49FC, Bytes(20, 0x11));
    Bytes after = before;
    const Bytes added = tape_make_recording(K7_TYPE_BASIC, "NEW", 0x49FC, Bytes(20, 0x22));
    after.insert(after.end(), added.begin(), added.end());
    Bytes other = before;
    other[40] ^= 0xFF;
    const Bytes notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    wav.resize(64, 0);
    // One state of the file at restore time with the outcome expected. The last two fields are
    // separate because a refused tape may be modified or not, and that decides both the warning
    // and whether the exit reports a failure.
    struct Case {
        const char* what;
        std::optional<Bytes> file; // on disk at restore time (none: missing)
        bool stored_modified;
        FileError refused; // none: written back when modified
        bool modified;     // after the restore
    };
    // An empty file passes because it is a beginning of every tape. The text file appears twice:
    // refusal depends on the file alone, while the modified flag follows the snapshot.
    const Case cases[] = {
        {"the K7 the changes were added to", before, true, FileError::none, true},
        {"the K7 holding them already", after, true, FileError::none, false},
        {"an empty new tape", Bytes{}, true, FileError::none, true},
        {"a K7 changed since", other, true, FileError::changed_since, true},
        {"a text file", notes, true, FileError::not_k7, true},
        {"a text file, tape unchanged", notes, false, FileError::not_k7, false},
        {"a WAV recording", wav, true, FileError::recording, true},
        {"a missing file", std::nullopt, true, FileError::missing, true},
    };
    const auto path = dir / "target";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        // The snapshot of a machine that added a recording to the tape.
        auto source = make();
        write(path, after);
        ASSERT_TRUE(tape_mount(*source, path.string()));
        // The flag is set by hand instead of trapping a write: the mounted bytes are already the
        // full tape, and the file is replaced only after the snapshot is taken.
        source->core.tape.modified = c.stored_modified;
        write(dir / "s.mrx", snapshot_serialize(*source));
        if (c.file)
            write(path, *c.file);
        else
            std::filesystem::remove(path);

        // Restored on a machine with no tape.
        auto target = make();
        host.warnings.clear();
        host.reasons.clear();
        ASSERT_TRUE(snapshot_read(*target, (dir / "s.mrx").string()));
        // A reference, not a copy, so the checks after the trap, the reset and the save see the
        // current state of the deck.
        const TapeDeck& t = target->core.tape;
        EXPECT_TRUE(t.loaded);
        EXPECT_EQ(t.length, int32_t(after.size()));
        EXPECT_TRUE(t.write_protected);
        EXPECT_EQ(t.modified, c.modified);
        EXPECT_EQ(target->media.tape_refused.error, c.refused);
        EXPECT_EQ(t.writes_refused, c.refused != FileError::none);
        // Both kinds are added up so that a refused tape is shown to give exactly one warning, not
        // one of each.
        const int tape_warnings =
            host.count(Warning::snapshot_tape_kept) + host.count(Warning::snapshot_tape_read_only);
        if (c.refused == FileError::none) {
            EXPECT_EQ(tape_warnings, 0);
            // The exit is where an accepted tape reaches the disk: whichever file was there
            // before, it ends up holding both recordings.
            EXPECT_TRUE(tape_exit(*target));
            EXPECT_EQ(test::read_file(path), after);
            continue;
        }
        ASSERT_EQ(tape_warnings, 1);
        EXPECT_EQ(host.warnings.back(), c.stored_modified ? Warning::snapshot_tape_kept
                                                          : Warning::snapshot_tape_read_only);
        EXPECT_EQ(host.reasons.back().error, c.refused);
        // A write on it, the exit and a hard reset leave the file as it was
        // (the tape still read only after the reload); "Save tape as K7"
        // gives the tape a file again.
        target->core.tape.write_protected = false;
        target->core.cpu.a = 0x55;
        tape_trap_write(target->core);
        EXPECT_EQ(t.length, int32_t(after.size())) << "the write is refused";
        // With nothing modified there is nothing to lose, so the refusal is expected from the exit
        // only for a modified tape.
        if (c.modified) {
            EXPECT_EQ(tape_exit(*target).error, c.refused);
        }
        tape_hard_reset(*target);
        EXPECT_EQ(t.modified, c.modified);
        EXPECT_EQ(target->media.tape_refused.error, c.refused);
        EXPECT_EQ(t.writes_refused, c.refused != FileError::none);
        // For the missing file this checks that neither the exit nor the reset created one.
        EXPECT_EQ(std::filesystem::exists(path), c.file.has_value());
        if (c.file) {
            EXPECT_EQ(test::read_file(path), *c.file);
        }
        EXPECT_TRUE(tape_save_as(*target, (dir / "kept.k7").string()));
        if (c.modified) {
            EXPECT_EQ(test::read_file(dir / "kept.k7"), after);
        }
        // Saving under a new name lifts the refusal, both the recorded reason and the flag on the
        // deck.
        EXPECT_TRUE(target->media.tape_refused.ok());
        EXPECT_FALSE(t.writes_refused);
        std::filesystem::remove(dir / "kept.k7");
    }
}

TEST_F(SnapshotTest, QuickSaveTakesTheFirstFreeNumber) {
    // One byte is enough, as the quick save looks for a free name and does not need the existing
    // files to be valid snapshots.
    auto touch = [&](int n) { write(quick_name(dir.path().string(), n, ".mrx"), {0}); };
    touch(1);
    touch(2);
    SnapshotResult m = snapshot_quick_save(*sys);
    const std::string third = quick_name(dir.path().string(), 3, ".mrx");
    EXPECT_EQ(m.status, SnapshotStatus::saved);
    EXPECT_EQ(m.path, third);
    EXPECT_EQ(std::filesystem::file_size(third), 66349u);
    EXPECT_EQ(sys->snapshot.quick_restore_path, third);

    // With 1 removed and 2 and 3 still there, the next save fills the gap instead of going on to
    // 4.
    std::filesystem::remove(quick_name(dir.path().string(), 1, ".mrx"));
    m = snapshot_quick_save(*sys);
    EXPECT_EQ(m.path, quick_name(dir.path().string(), 1, ".mrx"));

    for (int n = 1; n <= 99; ++n)
        if (!std::filesystem::exists(quick_name(dir.path().string(), n, ".mrx")))
            touch(n);
    m = snapshot_quick_save(*sys);
    EXPECT_EQ(m.status, SnapshotStatus::no_free_number);
}

TEST_F(SnapshotTest, QuickRestoreFallsBackToTheHighestNumber) {
    EXPECT_EQ(snapshot_quick_restore(*sys).status, SnapshotStatus::none_to_restore);
    // The PC encodes the number, so the restored value tells which file was read: 40 gives 0x4028.
    for (int n : {5, 40}) {
        sys->core.cpu.pc = uint16_t(0x4000 + n);
        ASSERT_TRUE(snapshot_write(*sys, quick_name(dir.path().string(), n, ".mrx")));
    }
    // A new machine has no remembered snapshot, which is what makes the quick restore search the
    // folder.
    auto fresh = make();
    EXPECT_EQ(snapshot_quick_restore(*fresh).status, SnapshotStatus::restored);
    EXPECT_EQ(fresh->core.cpu.pc, 0x4000 + 40);

    // After an F11, F8 restores that one.
    fresh->core.cpu.pc = 0x4999;
    // Number 1 is free, so the save lands below 5 and 40. Getting 0x4999 back shows that the
    // remembered path wins over the highest number.
    snapshot_quick_save(*fresh); // quibel01
    fresh->core.cpu.pc = 0;
    snapshot_quick_restore(*fresh);
    EXPECT_EQ(fresh->core.cpu.pc, 0x4999);
}

TEST_F(SnapshotTest, AFailedSaveKeepsThePreviousFileAndSaysSo) {
    sys->core.cpu.pc = 0x4321;
    const std::string path = (dir / "menu.mrx").string();
    ASSERT_TRUE(snapshot_write(*sys, path));
    const Bytes previous = test::read_file(path);

    // A save that fails half-way keeps the previous file.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the save can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 4096 bytes is well below the 66349 a snapshot needs, so the save fails after it has started.
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    sys->core.cpu.pc = 0x4444;
    // The result is kept and checked later: a fatal assertion here would leave the test with the
    // limit and the ignored signal still in force for the tests that follow.
    const bool written = bool(snapshot_write(*sys, path));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(test::read_file(path), previous);

    // A save that cannot be written says so instead of confirming.
    EXPECT_FALSE(snapshot_write(*sys, (dir / "no-such-folder" / "x.mrx").string()));
}

} // namespace
} // namespace quibel
