// The public surface as a frontend author relies on it: each call, the
// events it must give and what it must return. Built on the public headers
// alone, as a frontend is; where the machine must run, it runs BASIC 1.1
// from QUIBEL_FIRMWARE_DIR.
#include <linux/input-event-codes.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "facade_bench.h"
#include "frontend/emulator.h"

namespace quibel {
namespace {

using namespace test;

// ---------------------------------------------------------------- without firmware

const CallCase calls_without_firmware[] = {
    // The reset mounts the media again (none here): the media menus follow.
    {"hard_reset without firmware",
     [](Bench& b) {
         const fs::path none = b.dir.path();
         // The folder holds no ROM files, so the load must report failure. That leaves the machine
         // without firmware before the reset under test, which then has something to warn about.
         EXPECT_FALSE(b.emu.firmware_load(std::span<const fs::path>(&none, 1)));
     },
     [](Bench& b) { b.emu.hard_reset(); },
     {warned(Warning::firmware_missing), warned(Warning::firmware_missing), configured,
      changed(Media::tape), changed(Media::sd)},
     [](Bench& b) {
         const std::vector<MissingFirmware> missing = b.emu.firmware_missing();
         // Two entries match the two warnings expected above, one for each file that was not
         // found. The assertion is fatal because the lines below index the vector; it leaves this
         // lambda at once, so a shorter list is reported instead of being read past its end.
         ASSERT_EQ(missing.size(), 2u);
         EXPECT_EQ(missing[0].file, "basic11.rom");
         EXPECT_EQ(missing[1].file, "ef9345-charset.rom");
         EXPECT_FALSE(missing[0].detail.empty());
     }},
    {"hard_reset again: missing firmware is warned once per load",
     [](Bench& b) { b.emu.hard_reset(); },
     [](Bench& b) { b.emu.hard_reset(); },
     {configured, changed(Media::tape), changed(Media::sd)},
     [](Bench&) {}},
    {"tape_load of a missing file",
     nullptr,
     [](Bench& b) { b.outcome = b.emu.tape_load(b.path("new.k7")); },
     {changed(Media::tape)},
     [](Bench& b) {
         // Naming a tape that does not exist is not an error: the load creates an empty file and
         // mounts it. Such a new tape comes up writable, whereas a K7 that was already there comes
         // up write-protected, as a later case checks.
         EXPECT_TRUE(b.outcome);
         EXPECT_TRUE(fs::is_regular_file(b.path("new.k7")));
         EXPECT_TRUE(b.emu.media_mounted(Media::tape));
         EXPECT_EQ(b.emu.media_path(Media::tape), b.path("new.k7"));
         EXPECT_FALSE(b.emu.tape().write_protected);
         EXPECT_EQ(b.emu.tape().length, 0);
     }},
    {"tape_load of a folder",
     [](Bench& b) { fs::create_directory(b.path("box.k7")); },
     [](Bench& b) { b.outcome = b.emu.tape_load(b.path("box.k7")); },
     // The deck is emptied first: what it showed has changed.
     {changed(Media::tape), warned(Warning::tape_open_failed)},
     [](Bench& b) {
         // The same error must arrive by both routes, in the value returned and in the warning's
         // own file result, so a frontend may use either one. The null check has to come first,
         // since the next lines go through the pointer.
         EXPECT_EQ(b.outcome.error, FileError::is_folder);
         ASSERT_NE(b.warning(), nullptr);
         EXPECT_EQ(b.warning()->file.error, FileError::is_folder);
         EXPECT_EQ(b.warning()->detail, b.path("box.k7").string());
         EXPECT_FALSE(b.emu.media_mounted(Media::tape));
     }},
    {"tape_load of a K7 that exists",
     [](Bench& b) { k7_make(b, b.path("prog.k7")); },
     [](Bench& b) { b.outcome = b.emu.tape_load(b.path("prog.k7")); },
     {changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         const TapeInfo tape = b.emu.tape();
         EXPECT_TRUE(tape.loaded);
         // A K7 found on disk is protected until tape_write_enable(true) is called, and loading it
         // must not mark it modified.
         EXPECT_TRUE(tape.write_protected);
         EXPECT_FALSE(tape.modified);
         const std::vector<TapeProgram> programs = b.emu.tape_programs();
         ASSERT_EQ(programs.size(), 1u);
         EXPECT_EQ(programs[0].name, "PROG");
         // rfind with a start position of 0 can match at index 0 and nowhere else, so this is a
         // test that the command begins with CLOAD. What follows that word is left open.
         EXPECT_EQ(b.emu.tape_autostart_command().rfind("CLOAD", 0), 0u);
         EXPECT_EQ(b.emu.tape_bytes().size(), size_t(tape.length));
         const std::vector<TapeListEntry> list = b.emu.tape_list();
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0].offset, 0);
         EXPECT_EQ(list[0].name, "PROG");
         EXPECT_EQ(list[0].type, K7_TYPE_BASIC);
         // The status bar's values, the counter in its blocks.
         MediaStatus status = b.emu.media_status(Media::tape);
         EXPECT_TRUE(status.mounted);
         EXPECT_TRUE(status.read_only);
         EXPECT_EQ(status.length, tape.length);
         EXPECT_EQ(status.name, "prog.k7");
         // The last valid byte offset is length - 1. The status gives the position in bytes, while
         // the counter divides it by TAPE_BLOCK and drops the remainder, so a partly read block
         // shows the number of whole blocks before it.
         b.emu.tape_seek(tape.length - 1);
         status = b.emu.media_status(Media::tape);
         EXPECT_EQ(status.position, tape.length - 1);
         EXPECT_EQ(b.emu.tape_counter(), (tape.length - 1) / TAPE_BLOCK);
         EXPECT_FALSE(b.emu.media_status(Media::sd).mounted);
     }},
    {"tape_unload",
     [](Bench& b) { b.emu.tape_load(b.path("new.k7")); },
     [](Bench& b) { b.outcome = b.emu.tape_unload(); },
     {changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         EXPECT_FALSE(b.emu.media_mounted(Media::tape));
         EXPECT_TRUE(b.emu.media_path(Media::tape).empty());
     }},
    {"tape_write_back with nothing to write",
     [](Bench& b) { b.emu.tape_load(b.path("new.k7")); },
     [](Bench& b) { b.outcome = b.emu.tape_write_back(); },
     {},
     [](Bench& b) { EXPECT_TRUE(b.outcome); }},
    {"sd_load of a missing file",
     nullptr,
     [](Bench& b) { b.outcome = b.emu.sd_load(b.path("card.sd")); },
     {changed(Media::sd)},
     [](Bench& b) {
         // As with a tape, a missing card file is created rather than refused, and the new card is
         // writable.
         EXPECT_TRUE(b.outcome);
         EXPECT_TRUE(fs::is_regular_file(b.path("card.sd")));
         EXPECT_TRUE(b.emu.media_mounted(Media::sd));
         EXPECT_EQ(b.emu.media_path(Media::sd), b.path("card.sd"));
         // An empty card: its address at 0, its capacity the volume prefix.
         const MediaStatus status = b.emu.media_status(Media::sd);
         EXPECT_TRUE(status.mounted);
         EXPECT_FALSE(status.read_only);
         EXPECT_EQ(status.position, 0);
         EXPECT_EQ(status.length, 3072);
         EXPECT_EQ(status.name, "card.sd");
     }},
    {"sd_load of a folder",
     [](Bench& b) { fs::create_directory(b.path("box.sd")); },
     [](Bench& b) { b.outcome = b.emu.sd_load(b.path("box.sd")); },
     {changed(Media::sd), warned(Warning::sd_open_failed)},
     [](Bench& b) {
         // The old card is taken out before the new one is opened, so a failed load leaves the
         // slot empty rather than with the card that was there. This is why a change event is
         // expected ahead of the warning.
         EXPECT_EQ(b.outcome.error, FileError::is_folder);
         ASSERT_NE(b.warning(), nullptr);
         EXPECT_EQ(b.warning()->file.error, FileError::is_folder);
         EXPECT_FALSE(b.emu.media_mounted(Media::sd));
     }},
    {"sd_unload",
     [](Bench& b) { b.emu.sd_load(b.path("card.sd")); },
     [](Bench& b) { b.outcome = b.emu.sd_unload(); },
     {changed(Media::sd)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         EXPECT_FALSE(b.emu.media_mounted(Media::sd));
     }},
    {"snapshot_restore of a missing file",
     nullptr,
     [](Bench& b) { b.outcome = b.emu.snapshot_restore(b.path("none.mrx")); },
     {warned(Warning::snapshot_unreadable)},
     [](Bench& b) {
         EXPECT_EQ(b.outcome.error, FileError::missing);
         ASSERT_NE(b.warning(), nullptr);
         EXPECT_EQ(b.warning()->detail, b.path("none.mrx").string());
         // b.before is the image that a state comparison starts from. The cases that record in
         // their setup and still expect equality hold only if it is taken after the setup and
         // before the call, so a setup step may change the machine freely.
         EXPECT_TRUE(b.emu.state_save() == b.before) << "the machine changed";
     }},
    {"snapshot_restore of a file that is no snapshot",
     [](Bench& b) { write_text(b.path("text.mrx"), "not a snapshot"); },
     [](Bench& b) { b.outcome = b.emu.snapshot_restore(b.path("text.mrx")); },
     {warned(Warning::snapshot_unreadable)},
     [](Bench& b) {
         // The 14 bytes of text are refused for their length, so the error speaks of size and not
         // of content. The machine must be left as it was, which means the file has to be judged
         // before any of it is applied.
         EXPECT_EQ(b.outcome.error, FileError::wrong_size);
         EXPECT_TRUE(b.emu.state_save() == b.before) << "the machine changed";
     }},
    {"snapshot_save into a folder that does not exist",
     nullptr,
     [](Bench& b) { b.outcome = b.emu.snapshot_save(b.path("nowhere/s.mrx")); },
     {},
     [](Bench& b) { EXPECT_EQ(b.outcome.error, FileError::missing); }},
    {"screenshot_save",
     nullptr,
     [](Bench& b) { b.outcome = b.emu.screenshot_save(b.path("shot.bmp")); },
     {},
     [](Bench& b) {
         // A BMP file starts with the two letters BM. The size is asserted first so that an empty
         // file fails there and is not indexed.
         EXPECT_TRUE(b.outcome);
         const std::vector<uint8_t> bmp = test::read_file(b.path("shot.bmp"));
         ASSERT_GE(bmp.size(), 2u);
         EXPECT_EQ(bmp[0], 'B');
         EXPECT_EQ(bmp[1], 'M');
     }},
    {"screenshot_quick",
     nullptr,
     [](Bench& b) {
         // The file name is chosen by the call, so the case can check only what is fixed: the
         // status, the folder and that the file is there. The verdict is kept in b.yes because the
         // result is local to this step.
         const FileResult r = b.emu.screenshot_quick();
         b.yes = r.status == FileStatus::saved && r.path.parent_path() == b.dir.path() &&
                 fs::is_regular_file(r.path);
     },
     {},
     [](Bench& b) { EXPECT_TRUE(b.yes); }},
    {"snapshot_quick_restore with none saved",
     nullptr,
     [](Bench& b) { b.yes = b.emu.snapshot_quick_restore().status == FileStatus::none_to_restore; },
     {},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         EXPECT_TRUE(b.emu.state_save() == b.before) << "the machine changed";
     }},
    {"snapshot_quick_restore_path before any quick save",
     [](Bench& b) {
         // The two files are written with snapshot_save under the quick-save names, with a gap
         // between 03 and 07. No quick save has been made, so the path expected afterwards must
         // come from the files in the folder and not from a remembered save.
         ASSERT_TRUE(b.emu.snapshot_quick_restore_path().empty());
         // type_file_set accepts a path whose file does not exist. The error shows up when typing
         // is started, so a frontend has to look at the result of type_file_start.
         ASSERT_TRUE(b.emu.snapshot_save(b.path("quibel03.mrx")));
         ASSERT_TRUE(b.emu.snapshot_save(b.path("quibel07.mrx")));
     },
     [](Bench& b) { b.yes = b.emu.snapshot_quick_restore_path() == b.path("quibel07.mrx"); },
     {},
     [](Bench& b) {
         EXPECT_TRUE(b.yes) << "the highest number present";
         EXPECT_TRUE(b.emu.state_save() == b.before) << "the machine changed";
     }},
    {"type_text of nothing",
     nullptr,
     [](Bench& b) { b.yes = b.emu.type_text(""); },
     {},
     [](Bench& b) {
         EXPECT_FALSE(b.yes);
         EXPECT_FALSE(b.emu.typing());
     }},
    {"type_file_start of a missing file",
     [](Bench& b) { ASSERT_TRUE(b.emu.type_file_set(b.path("none.txt"))); },
     [](Bench& b) { b.outcome = b.emu.type_file_start(); },
     {},
     [](Bench& b) {
         // The failure comes back as a result with no event, and nothing is left being typed.
         EXPECT_EQ(b.outcome.error, FileError::missing);
         EXPECT_FALSE(b.emu.typing());
     }},
    {"tape_import_listing of a listing with no line number",
     [](Bench& b) { write_text(b.path("bad.bas"), "10 PRINT 1\nPRINT 2\n"); },
     [](Bench& b) { b.import = b.emu.tape_import_listing(b.path("bad.bas"), "P", b.path("p.k7")); },
     {},
     [](Bench& b) {
         EXPECT_EQ(b.import.error, ListingImportError::not_basic);
         EXPECT_EQ(b.import.basic.error, BasicError::no_line_number);
         EXPECT_EQ(b.import.basic.line, 2);
         EXPECT_EQ(b.import.basic.column, 1);
         EXPECT_FALSE(fs::exists(b.path("p.k7")));
         EXPECT_FALSE(b.emu.media_mounted(Media::tape));
     }},
    {"tape_import_listing into the listing itself",
     [](Bench& b) { write_text(b.path("prog.bas"), "10 PRINT 1\n"); },
     [](Bench& b) {
         b.import = b.emu.tape_import_listing(b.path("prog.bas"), "P", b.path("prog.bas"));
     },
     {},
     [](Bench& b) {
         // For a failure to write, the detail is in why and not in basic. The clash of paths must
         // be found before the output is opened, since opening it for writing would empty the
         // listing. The 11 bytes are the ten characters of 10 PRINT 1 and the line end.
         EXPECT_EQ(b.import.error, ListingImportError::tape_write_failed);
         EXPECT_EQ(b.import.why.error, FileError::same_as_input);
         EXPECT_EQ(test::read_file(b.path("prog.bas")).size(), 11u) << "the listing is kept";
     }},
    {"tape_import_listing of a missing listing",
     nullptr,
     [](Bench& b) {
         b.import = b.emu.tape_import_listing(b.path("none.bas"), "P", b.path("p.k7"));
     },
     {},
     [](Bench& b) {
         // An input that cannot be read has a stage of its own, told apart from a failed output
         // even though both carry a file error in why.
         EXPECT_EQ(b.import.error, ListingImportError::listing_unreadable);
         EXPECT_EQ(b.import.why.error, FileError::missing);
     }},
    {"tape_import_listing",
     [](Bench& b) { write_text(b.path("prog.bas"), "10 PRINT 1\n"); },
     [](Bench& b) {
         b.import = b.emu.tape_import_listing(b.path("prog.bas"), "P", b.path("p.k7"));
     },
     {changed(Media::tape)},
     [](Bench& b) {
         // A successful import does three things at once: it writes the K7, mounts it and shows
         // the one program in the list. The file is already equal to the mounted bytes, so no
         // write-back is needed afterwards.
         EXPECT_EQ(b.import.error, ListingImportError::none);
         EXPECT_EQ(b.emu.media_path(Media::tape), b.path("p.k7"));
         EXPECT_EQ(test::read_file(b.path("p.k7")), b.emu.tape_bytes());
         ASSERT_EQ(b.emu.tape_list().size(), 1u);
     }},
    {"tape_export_wav over the mounted tape's own file",
     [](Bench& b) {
         k7_make(b, b.path("prog.k7"));
         // The tape must be mounted and not just present on disk, because the export reads from
         // the deck. The target is then the very file the deck came from, and writing WAV data
         // there would destroy it.
         ASSERT_TRUE(b.emu.tape_load(b.path("prog.k7")));
     },
     [](Bench& b) { b.outcome = b.emu.tape_export_wav(b.path("prog.k7")); },
     {},
     [](Bench& b) {
         EXPECT_EQ(b.outcome.error, FileError::same_as_input);
         EXPECT_EQ(test::read_file(b.path("prog.k7")), b.emu.tape_bytes());
     }},
    {"tape_export_wav with no tape",
     nullptr,
     [](Bench& b) { b.outcome = b.emu.tape_export_wav(b.path("t.wav")); },
     {},
     [](Bench& b) {
         // With nothing in the deck the export fails before it creates its output file.
         EXPECT_EQ(b.outcome.error, FileError::missing);
         EXPECT_FALSE(fs::exists(b.path("t.wav")));
     }},
    {"tape_recording_defer of the settings' WAV recording, then tape_mount_decoded",
     [](Bench& b) {
         // The order matters. A K7 is mounted to have something to export, the WAV made from it is
         // mounted in its place, and the settings are saved while it is in the deck so that they
         // name it. The deck is then emptied and the settings read back, which leaves the
         // recording named but not mounted.
         k7_make(b, b.path("prog.k7"));
         ASSERT_TRUE(b.emu.tape_load(b.path("prog.k7")));
         ASSERT_TRUE(b.emu.tape_export_wav(b.path("rec.wav")));
         ASSERT_TRUE(b.emu.tape_load(b.path("rec.wav")));
         ASSERT_TRUE(b.emu.settings_save());
         ASSERT_TRUE(b.emu.tape_unload());
         ASSERT_TRUE(b.emu.settings_load()); // the recording named, not mounted
     },
     [](Bench& b) {
         // The recording must be deferred before the reset, because the reset mounts the media
         // named in the settings. The path returned is what the host needs later to decode the
         // recording and mount it itself.
         b.result.path = b.emu.tape_recording_defer();
         b.emu.hard_reset();
     },
     {configured, changed(Media::tape), changed(Media::sd), warned(Warning::firmware_missing)},
     [](Bench& b) {
         EXPECT_EQ(b.result.path, b.path("rec.wav"));
         EXPECT_FALSE(b.emu.media_mounted(Media::tape)) << "left to the host";
         // The decoding is a static call that needs no Emulator, so it touches no machine state.
         // Its result goes into the deck through tape_mount_decoded together with the path it came
         // from.
         WavTape tape = Emulator::tape_decode_wav(b.result.path);
         ASSERT_TRUE(b.emu.tape_mount_decoded(b.result.path, tape));
         EXPECT_TRUE(b.emu.tape().decoded);
         ASSERT_EQ(b.emu.tape_programs().size(), 1u);
         EXPECT_EQ(b.emu.tape_programs()[0].name, "PROG");
     }},
    {"tape_load of a WAV recording",
     [](Bench& b) {
         k7_make(b, b.path("prog.k7"));
         ASSERT_TRUE(b.emu.tape_load(b.path("prog.k7")));
         ASSERT_TRUE(b.emu.tape_export_wav(b.path("rec.wav")));
         ASSERT_TRUE(b.emu.tape_unload());
     },
     [](Bench& b) {
         // The request to enable writing belongs to the call under test: it must have no effect on
         // a decoded recording and give no event beyond the one from the load.
         b.outcome = b.emu.tape_load(b.path("rec.wav"));
         b.emu.tape_write_enable(true);
     },
     {changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         const TapeInfo tape = b.emu.tape();
         EXPECT_TRUE(tape.decoded);
         EXPECT_EQ(tape.undecodable, 0);
         EXPECT_TRUE(tape.write_protected) << "a recording stays read only";
         ASSERT_EQ(b.emu.tape_programs().size(), 1u);
         EXPECT_EQ(b.emu.tape_programs()[0].name, "PROG");
     }},
    {"snapshot_quick_save twice",
     nullptr,
     [](Bench& b) {
         // Both saves are made here. The first result is kept whole and the second is reduced to a
         // comparison of its path, so the checks can tell that 01 was followed by 02 and not
         // overwritten.
         b.result = b.emu.snapshot_quick_save();
         b.yes = b.emu.snapshot_quick_save().path == b.path("quibel02.mrx");
     },
     {},
     [](Bench& b) {
         EXPECT_EQ(b.result.status, FileStatus::saved);
         EXPECT_EQ(b.result.path, b.path("quibel01.mrx"));
         EXPECT_TRUE(b.yes) << "the next free number";
     }},
    {"key_map_assign of a key another holds",
     nullptr,
     [](Bench& b) {
         const int a = Emulator::key_find("A"), z = Emulator::key_find("Z");
         const int32_t code = b.emu.key_map_code(a);
         // The last argument decides whether a key already in use may be taken. With false the
         // call must refuse and leave A as the holder; with true it must succeed. The && runs the
         // three parts in this order, so the middle one sees the map after the refusal and before
         // the takeover.
         b.yes = !b.emu.key_map_assign(z, uint32_t(code), false) &&
                 b.emu.key_map_holder(code) == a && b.emu.key_map_assign(z, uint32_t(code), true);
     },
     {},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         const int a = Emulator::key_find("A"), z = Emulator::key_find("Z");
         // After the takeover Z holds the code that was A's, and A is left with none, so one PC
         // key never drives both.
         EXPECT_EQ(b.emu.key_map_holder(b.emu.key_map_code(z)), z);
         EXPECT_EQ(b.emu.key_map_code(a), PC_KEY_NONE);
         EXPECT_TRUE(b.emu.key_map_save());
         EXPECT_TRUE(fs::is_regular_file(b.path("quibel.key")));
     }},
    {"configure out of range",
     nullptr,
     [](Bench& b) {
         MachineConfig c;
         c.basic_rom = BasicRom(7);
         c.ram_expansion = RamExpansion(-1);
         c.clock_khz = 1;
         c.sound_volume = 99;
         c.language = Language(5);
         b.emu.configure(c);
     },
     {},
     [](Bench& b) {
         const MachineConfig c = b.emu.config();
         // Bad values are corrected, not refused, and no event is given. A clock of 1 is raised to
         // 400 and a volume of 99 is lowered to 9, while an unknown ROM, memory expansion or
         // language becomes a valid one.
         EXPECT_EQ(c.basic_rom, BasicRom::user);
         EXPECT_EQ(c.ram_expansion, RamExpansion::none);
         EXPECT_EQ(c.clock_khz, 400);
         EXPECT_EQ(c.sound_volume, 9);
         EXPECT_EQ(c.language, Language::english);
     }},
    {"settings_save then settings_load",
     [](Bench& b) {
         // The change starts from the current configuration so that the fields not set here keep
         // valid values.
         MachineConfig c = b.emu.config();
         c.clock_khz = 8000;
         c.ram_expansion = RamExpansion::plus_32k;
         c.language = Language::english;
         b.emu.configure(c);
         recent_files_add(b.emu.settings(), b.path("a.k7").string());
     },
     [](Bench& b) { b.outcome = b.emu.settings_save(); },
     {},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         EXPECT_EQ(b.emu.settings_path(), b.path("quibel.ini"));
         // A second Emulator has none of the first one's memory, so whatever it reports came from
         // the file. Its startup folder has to be set before the settings are loaded, because that
         // is the folder quibel.ini is kept in.
         Emulator again;
         again.startup_folder_set(b.dir.path());
         EXPECT_TRUE(again.settings_load());
         EXPECT_EQ(again.config().clock_khz, 8000);
         EXPECT_EQ(again.config().ram_expansion, RamExpansion::plus_32k);
         EXPECT_EQ(again.config().language, Language::english);
         EXPECT_EQ(again.settings().recent_files,
                   std::vector<std::string>{b.path("a.k7").string()});
     }},
    {"write_back with nothing mounted",
     nullptr,
     [](Bench& b) { b.failures = b.emu.write_back(); },
     {},
     [](Bench& b) { EXPECT_TRUE(b.failures.empty()); }},
};

// A new Bench for each case keeps media, files and settings from leaking into the next one, so the
// entries may stand in any order. A fatal assertion inside case_run or a case's lambda leaves that
// function alone, and the loop goes on to the remaining cases.
TEST(Facade, EachCallGivesItsEventsAndResults) {
    for (const CallCase& c : calls_without_firmware) {
        Bench b;
        case_run(b, c);
    }
}

// ---------------------------------------------------------------- on BASIC 1.1

// The tape mounted writable and a one-line program in memory.
void program_on_tape(Bench& b, const fs::path& k7) {
    // The folder of k7 must exist, since the load creates the file but the cases with a missing
    // folder make it themselves. Writing is enabled explicitly so the helper also suits a tape
    // that was already on disk. The program must be in memory before CSAVE is typed, and BASIC
    // must be ready to take input.
    ASSERT_TRUE(b.emu.tape_load(k7));
    b.emu.tape_write_enable(true);
    ASSERT_TRUE(b.type("10 PRINT \"SAVED\"\r"));
}

// CSAVE, run until the ROM has written the whole recording.
void csave(Bench& b) {
    // The name T is what the checks look for in the list of programs. The wait is a fixed 750
    // frames, not a test for the end of the recording, so a much longer program may need more. The
    // function has the shape of a step and is also used directly as the call under test.
    ASSERT_TRUE(b.type("CSAVE\"T\"\r"));
    b.run_frames(50 * 15);
}

// Each entry gives a name, a setup or nullptr, the call under test, the events that call must give
// and the checks made after it. Events caused by the setup are not listed: a case may load a tape
// there and still expect none. These cases begin on a machine that has booted to BASIC.
const CallCase calls_on_basic[] = {
    {"hard_reset",
     nullptr,
     [](Bench& b) { b.emu.hard_reset(); },
     {configured, changed(Media::tape), changed(Media::sd)},
     [](Bench& b) {
         EXPECT_EQ(b.emu.firmware_missing().size(), 0u);
         // The reset returns before BASIC has started again, so the machine is run for 150 frames
         // before the prompt is looked for.
         b.run_frames(150);
         EXPECT_TRUE(b.shows("Ok")) << b.emu.screen_text();
     }},
    {"snapshot_save then snapshot_restore",
     [](Bench& b) { ASSERT_TRUE(b.type("10 PRINT 7\r")); },
     [](Bench& b) {
         ASSERT_TRUE(b.emu.snapshot_save(b.path("a.mrx")));
         b.outcome = b.emu.snapshot_restore(b.path("a.mrx"));
     },
     {configured, changed(Media::tape), changed(Media::sd)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         // Saving again straight after the restore, with no frames run in between, must give the
         // same file byte for byte. Anything the snapshot failed to carry over could show up as a
         // difference here.
         ASSERT_TRUE(b.emu.snapshot_save(b.path("b.mrx")));
         EXPECT_TRUE(test::read_file(b.path("a.mrx")) == test::read_file(b.path("b.mrx")));
     }},
    {"snapshot_restore after the machine ran on",
     [](Bench& b) {
         ASSERT_TRUE(b.type("10 PRINT 7\r"));
         ASSERT_TRUE(b.emu.snapshot_save(b.path("a.mrx")));
         ASSERT_TRUE(b.type("20 PRINT 8\rRUN\r"));
     },
     [](Bench& b) { b.outcome = b.emu.snapshot_restore(b.path("a.mrx")); },
     {configured, changed(Media::tape), changed(Media::sd)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         // The second snapshot is taken before LIST is typed, because typing runs the machine and
         // would change what is saved.
         ASSERT_TRUE(b.emu.snapshot_save(b.path("b.mrx")));
         EXPECT_TRUE(test::read_file(b.path("a.mrx")) == test::read_file(b.path("b.mrx")));
         ASSERT_TRUE(b.type("LIST\r"));
         EXPECT_TRUE(b.shows("10 PRINT 7")) << b.emu.screen_text();
         EXPECT_FALSE(b.shows("20 PRINT 8")) << b.emu.screen_text();
     }},
    {"program_reset",
     [](Bench& b) { ASSERT_TRUE(b.type("10 PRINT 7\r")); },
     [](Bench& b) { b.emu.program_reset(); },
     {},
     [](Bench& b) {
         // The machine needs 100 frames to get back to its prompt; keys typed earlier could be
         // lost. LIST then shows that this reset keeps the program in memory.
         b.run_frames(100);
         ASSERT_TRUE(b.type("LIST\r"));
         EXPECT_TRUE(b.shows("10 PRINT 7")) << b.emu.screen_text();
     }},
    {"ram",
     nullptr,
     [](Bench& b) {
         std::span<uint8_t> ram = b.emu.ram();
         ASSERT_EQ(ram.size(), 16384u);
         // Index 0 of the span is address 0x4000, so 0x7000 is index 0x3000, or 12288, inside the
         // 16384 bytes. The same address is 28672 in decimal, which is what PEEK is given. The
         // span is a live view: BASIC must see the byte without any call to store it.
         ram[0x7000 - 0x4000] = 123;
         ASSERT_TRUE(b.type("PRINT PEEK(28672)\r"));
     },
     {},
     [](Bench& b) { EXPECT_TRUE(b.shows("\n  123\n")) << b.emu.screen_text(); }},
    {"snapshot_restore with a tape that cannot be written back",
     [](Bench& b) {
         // The snapshot is made first, while nothing is wrong, so that the restore can fail for no
         // reason but the tape. Removing the folder after CSAVE leaves a recording in the deck
         // that has no place to be written.
         ASSERT_TRUE(b.emu.snapshot_save(b.path("a.mrx")));
         fs::create_directory(b.path("gone"));
         program_on_tape(b, b.path("gone") / "save.k7");
         csave(b);
         fs::remove_all(b.path("gone"));
     },
     [](Bench& b) { b.outcome = b.emu.snapshot_restore(b.path("a.mrx")); },
     {warned(Warning::tape_write_back_failed)},
     [](Bench& b) {
         // The restore would replace the tape in the deck, so it writes a modified one back first.
         // When that fails it must stop there, before touching the machine, or the recording would
         // be lost.
         EXPECT_EQ(b.outcome.error, FileError::missing);
         EXPECT_TRUE(b.emu.tape().modified) << "the recording is kept";
         EXPECT_TRUE(b.emu.state_save() == b.before) << "nothing restored";
     }},
    {"state_load of an earlier image",
     nullptr,
     [](Bench& b) {
         ASSERT_TRUE(b.type("10 PRINT 7\r"));
         b.outcome = b.emu.state_load(b.before);
     },
     {configured, changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         EXPECT_TRUE(b.emu.state_save() == b.before);
         EXPECT_TRUE(b.emu.program_bytes().size() <= 2u) << "the program typed since is gone";
     }},
    {"state_load after another tape was loaded",
     [](Bench& b) {
         program_on_tape(b, b.path("a.k7"));
         csave(b);
     },
     [](Bench& b) {
         // The state to be loaded was taken with a.k7 in the deck and its recording not yet
         // written. Writing it back here lets b.k7 be mounted in its place. The deck changes twice
         // in this step, once for the load and once for the state, and a single tape event is
         // expected for both.
         ASSERT_TRUE(b.emu.tape_write_back());
         ASSERT_TRUE(b.emu.tape_load(b.path("b.k7")));
         b.outcome = b.emu.state_load(b.before);
     },
     {configured, changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.outcome);
         EXPECT_EQ(b.emu.tape().path, b.path("a.k7").string()) << "the tape's file comes back";
         // The tape is modified again although its file was written a moment ago, because the
         // state dates from before that write. Writing back must then go to a.k7, the path held in
         // the state, and leave b.k7 empty.
         EXPECT_TRUE(b.emu.tape().modified);
         EXPECT_FALSE(b.emu.tape().write_protected);
         ASSERT_TRUE(b.emu.tape_write_back());
         EXPECT_EQ(test::read_file(b.path("a.k7")), b.emu.tape_bytes());
         EXPECT_TRUE(test::read_file(b.path("b.k7")).empty()) << "the other tape is left alone";
     }},
    {"hard_reset with a tape read halfway",
     [](Bench& b) {
         k7_make(b, b.path("prog.k7"));
         ASSERT_TRUE(b.emu.tape_load(b.path("prog.k7")));
         // The tape is moved off its start so that a position of 0 after the reset proves it was
         // rewound.
         b.emu.tape_seek(20);
     },
     [](Bench& b) { b.emu.hard_reset(); },
     {configured, changed(Media::tape), changed(Media::sd)},
     [](Bench& b) {
         EXPECT_TRUE(b.emu.media_mounted(Media::tape));
         EXPECT_EQ(b.emu.tape_position(), 0) << "mounted again, rewound";
     }},
    {"media_discard of a recording whose file is gone",
     [](Bench& b) {
         fs::create_directory(b.path("gone"));
         program_on_tape(b, b.path("gone") / "save.k7");
         csave(b);
         fs::remove_all(b.path("gone"));
     },
     [](Bench& b) { b.emu.media_discard(Media::tape); },
     {changed(Media::tape)},
     [](Bench& b) {
         // Discarding normally reads the tape again from its file. With the file gone the deck is
         // emptied instead, and nothing is left for write_back to report.
         EXPECT_FALSE(b.emu.media_mounted(Media::tape)) << "nothing to read it again from";
         EXPECT_TRUE(b.emu.write_back().empty());
     }},
    {"media_discard of a recording not written back",
     [](Bench& b) {
         program_on_tape(b, b.path("save.k7"));
         csave(b);
     },
     [](Bench& b) { b.emu.media_discard(Media::tape); },
     {changed(Media::tape)},
     [](Bench& b) {
         EXPECT_FALSE(b.emu.tape().modified);
         EXPECT_TRUE(b.emu.write_back().empty());
         // The file was created empty by the load and CSAVE does not write to it, so reading it
         // again gives an empty tape, still mounted.
         EXPECT_TRUE(test::read_file(b.path("save.k7")).empty());
         EXPECT_TRUE(b.emu.tape().loaded) << "read again from its file";
         EXPECT_TRUE(b.emu.tape_bytes().empty()) << "the recording is gone from the tape";
         EXPECT_EQ(b.emu.tape_position(), 0);
         // Nothing of it comes back with the next recording.
         csave(b);
         b.drain();
         EXPECT_TRUE(b.emu.write_back().empty());
         EXPECT_EQ(test::read_file(b.path("save.k7")), b.emu.tape_bytes());
         // One program means the second recording started from the empty tape; had the discarded
         // one survived, there would be two. It also shows that the tape stayed writable through
         // the discard.
         EXPECT_EQ(b.emu.tape_programs().size(), 1u);
     }},
    {"snapshot_quick_restore after two quick saves",
     [](Bench& b) {
         b.emu.snapshot_quick_save();
         b.emu.snapshot_quick_save();
     },
     [](Bench& b) { b.result = b.emu.snapshot_quick_restore(); },
     {configured, changed(Media::tape), changed(Media::sd)},
     [](Bench& b) {
         EXPECT_EQ(b.result.status, FileStatus::restored);
         EXPECT_EQ(b.result.path, b.path("quibel02.mrx")) << "the last one saved";
     }},
    {"type_text",
     nullptr,
     [](Bench& b) { b.yes = b.emu.type_text("PRINT 6*7\r"); },
     {},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         EXPECT_TRUE(b.emu.typing());
         // Typing advances only as the machine runs. The limit of 4000 buffers turns a text that
         // never finishes into a failed check instead of an endless loop.
         for (int n = 0; n < 4000 && b.emu.typing(); ++n)
             b.emu.run(BUFFER_SAMPLES);
         EXPECT_FALSE(b.emu.typing());
         // The last key has been sent by now, but BASIC still needs some frames to read it and
         // print the result.
         b.run_frames(25);
         EXPECT_TRUE(b.shows("\n  42")) << b.emu.screen_text();
     }},
    {"type_text of nothing while typing",
     [](Bench& b) { ASSERT_TRUE(b.emu.type_text("PRINT \"NEVER TYPED\"\r")); },
     [](Bench& b) { b.yes = b.emu.type_text(""); },
     {},
     [](Bench& b) {
         EXPECT_FALSE(b.yes);
         EXPECT_FALSE(b.emu.typing()) << "a new text, even empty, replaces the one being typed";
         b.run_frames(50);
         EXPECT_FALSE(b.shows("NEVER")) << b.emu.screen_text();
     }},
    {"type_stop",
     [](Bench& b) { ASSERT_TRUE(b.emu.type_text("PRINT \"NEVER TYPED\"\r")); },
     [](Bench& b) { b.emu.type_stop(); },
     {},
     [](Bench& b) {
         EXPECT_FALSE(b.emu.typing());
         b.run_frames(50);
         EXPECT_FALSE(b.shows("NEVER")) << b.emu.screen_text();
     }},
    {"key_event",
     nullptr,
     [](Bench& b) {
         // These are the names of the machine's own keys, with ESPACE for the space and RET for
         // the end of the line. The line typed is PRINT 5+5, hence the 10.
         for (const char* name : {"P", "R", "I", "N", "T", "ESPACE", "5", "+", "5", "RET"})
             b.tap(Emulator::key_find(name));
         b.run_frames(25);
     },
     {},
     [](Bench& b) { EXPECT_TRUE(b.shows("\n  10")) << b.emu.screen_text(); }},
    {"pc_key_event",
     nullptr,
     [](Bench& b) {
         // By place on a US keyboard: the VG5000's "+" is where "=" is.
         for (uint32_t key : {KEY_P, KEY_R, KEY_I, KEY_N, KEY_T, KEY_SPACE, KEY_5, KEY_5, KEY_EQUAL,
                              KEY_5, KEY_ENTER}) {
             // X11 key codes are the Linux input codes plus 8, which is the reason for the
             // addition. The flag is false for a press and true for a release. The frames after
             // the release matter for the two 5s in a row, which would otherwise look like one
             // long press. The line typed is PRINT 55+5, hence the 60.
             b.emu.pc_key_event(Emulator::key_map_code_from_x11(key + 8), false);
             b.run_frames(TAP_FRAMES);
             b.emu.pc_key_event(Emulator::key_map_code_from_x11(key + 8), true);
             b.run_frames(TAP_FRAMES);
         }
         b.run_frames(25);
     },
     {},
     [](Bench& b) { EXPECT_TRUE(b.shows("\n  60")) << b.emu.screen_text(); }},
    {"natural_key_press",
     nullptr,
     [](Bench& b) {
         // The quote needs the machine's SHIFT, which the call adds.
         for (char c : std::string("PRINT \"QZ\"")) {
             // The first argument identifies the physical key and the second is the character it
             // types. The release is given the identifier alone, so it must be the same as in the
             // press: Q, character 81, uses 1081 for both.
             EXPECT_TRUE(b.emu.natural_key_press(1000 + uint32_t(c), uint32_t(c)));
             b.run_frames(TAP_FRAMES);
             EXPECT_TRUE(b.emu.natural_key_release(1000 + uint32_t(c)));
             b.run_frames(TAP_FRAMES);
         }
         b.tap(Emulator::key_find("RET"));
         b.run_frames(25);
     },
     {},
     [](Bench& b) {
         // The line break in the expected text tells the printed result from the typed command,
         // which also contains QZ.
         EXPECT_TRUE(b.shows("\n QZ")) << b.emu.screen_text();
         EXPECT_FALSE(b.emu.natural_key_press(7, 0x20AC)) << "no key types the euro sign";
         // The press was refused, so key 7 was never held and there is nothing to release.
         EXPECT_FALSE(b.emu.natural_key_release(7));
     }},
    {"joystick_move and joystick_button",
     nullptr,
     [](Bench& b) {
         b.emu.joystick_move(0, 0, 0); // up and left
         b.emu.joystick_button(0, true);
         b.emu.joystick_move(1, 0, 0);
         // The second position replaces the first, so no trace of left or up may remain. Stick 0
         // then reads 255 255 with its button 1, and stick 1 reads 1 1 with its button 0.
         b.emu.joystick_move(1, 65535, 65535); // down and right, and no more
         ASSERT_TRUE(b.type("PRINT STICKX(0);STICKY(0);ACTION(0);STICKX(1);STICKY(1);ACTION(1)\r"));
     },
     {},
     [](Bench& b) {
         // BASIC's values: -1 (255) left or up, 1 right or down, 1 with the button.
         EXPECT_TRUE(b.shows("\n  255 255 1 1 1 0\n")) << b.emu.screen_text();
     }},
    {"CSAVE on a writable tape",
     [](Bench& b) { program_on_tape(b, b.path("save.k7")); },
     csave,
     // The list of recordings changed too.
     {recorded, changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.emu.tape().modified);
         const std::vector<TapeProgram> programs = b.emu.tape_programs();
         ASSERT_EQ(programs.size(), 1u);
         EXPECT_EQ(programs[0].name, "T");
         // The program counts as saved once it is on the tape in the deck, even though the file on
         // disk is still empty. The tape's own modified flag covers that second step and is
         // cleared by the write-back.
         EXPECT_FALSE(b.emu.program_unsaved());
         EXPECT_TRUE(test::read_file(b.path("save.k7")).empty()) << "written before asked";
         EXPECT_TRUE(b.emu.tape_write_back());
         EXPECT_FALSE(b.emu.tape().modified);
         EXPECT_EQ(test::read_file(b.path("save.k7")), b.emu.tape_bytes());
     }},
    {"CSAVE on a write-protected tape",
     [](Bench& b) {
         program_on_tape(b, b.path("save.k7"));
         // Protection is put back after the helper has enabled writing, so the program is in
         // memory and the tape is loaded, and protection is the one thing that stops CSAVE.
         b.emu.tape_write_enable(false);
     },
     csave,
     {warned(Warning::tape_write_protected)},
     [](Bench& b) {
         EXPECT_FALSE(b.emu.tape().modified);
         // The ROM's save routine ran, but nothing reached the tape, so the program must still
         // count as unsaved.
         EXPECT_TRUE(b.emu.program_unsaved());
     }},
    {"CSAVE with no tape",
     [](Bench& b) { ASSERT_TRUE(b.type("10 PRINT 1\r")); },
     csave,
     {warned(Warning::tape_none)},
     [](Bench&) {}},
    {"write_back of a tape whose folder went",
     [](Bench& b) {
         fs::create_directory(b.path("gone"));
         program_on_tape(b, b.path("gone") / "save.k7");
         csave(b);
         fs::remove_all(b.path("gone"));
     },
     [](Bench& b) { b.failures = b.emu.write_back(); },
     {},
     [](Bench& b) {
         // write_back gives its failures as a list and no event, one entry for each medium that
         // could not be written, with the path and the reason.
         ASSERT_EQ(b.failures.size(), 1u);
         EXPECT_EQ(b.failures[0].media, Media::tape);
         EXPECT_EQ(b.failures[0].path, b.path("gone") / "save.k7");
         EXPECT_EQ(b.failures[0].why.error, FileError::missing);
         EXPECT_TRUE(b.emu.tape().modified) << "the changes are kept";
         // Since the changes were kept, they can be saved under another path. Success there clears
         // the modified flag just as a normal write-back does.
         EXPECT_TRUE(b.emu.media_save_as(Media::tape, b.path("elsewhere.k7")));
         EXPECT_FALSE(b.emu.tape().modified);
         EXPECT_EQ(test::read_file(b.path("elsewhere.k7")), b.emu.tape_bytes());
     }},
};

TEST(FacadeOnBasic, EachCallGivesItsEventsAndResults) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    for (const CallCase& c : calls_on_basic) {
        Bench b;
        // This assertion stands in the test body itself, so a failed boot ends the whole test,
        // with the screen's text in the message.
        ASSERT_TRUE(b.boot(firmware)) << b.emu.screen_text();
        case_run(b, c);
    }
}

} // namespace
} // namespace quibel
