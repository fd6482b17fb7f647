// Opening a file by its kind, as the frontends on the facade do: what each
// kind does to the machine and the events it gives.
#include "frontend/media_open.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "facade_bench.h"

namespace quibel {
namespace {

using namespace test;

TEST(MediaOpen, KindsAreKnownByTheirExtensionInAnyCase) {
    // Only an extension on the last part of the path counts: a bare "k7" has none, and the one in
    // "dir.k7/h" belongs to the folder.
    const struct {
        const char* name;
        OpenKind kind;
    } cases[] = {
        {"a.k7", OpenKind::tape},        {"A.K7", OpenKind::tape},     {"b.wav", OpenKind::tape},
        {"c.Mrx", OpenKind::snapshot},   {"d.sd", OpenKind::sd},       {"e.bas", OpenKind::listing},
        {"f.TXT", OpenKind::listing},    {"g.rom", OpenKind::unknown}, {"k7", OpenKind::unknown},
        {"dir.k7/h", OpenKind::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(open_kind_of(c.name), c.kind) << c.name;
}

// The tape of k7_make as a WAV recording.
void wav_make(Bench& b, const fs::path& wav) {
    k7_make(b, b.path("prog.k7"));
    ASSERT_TRUE(b.emu.tape_load(b.path("prog.k7")));
    ASSERT_TRUE(b.emu.tape_export_wav(wav));
    // Unloading empties the deck, so a tape found after the call under test was put there by
    // media_open.
    ASSERT_TRUE(b.emu.tape_unload());
}

// By default a tape is started as well as inserted: the first case expects typing and a configured
// event, where the same file with no_autostart gives the tape event alone.
const OpenOptions autostart{};
const OpenOptions no_autostart{false, true, {}};

// Each case holds its name, a preparation or nullptr, the call, the events expected and the
// checks. The call leaves its result in b.yes, which the checks read.
const CallCase opens[] = {
    {"a K7 with autostart",
     [](Bench& b) { k7_make(b, b.path("prog.k7")); },
     [](Bench& b) { b.yes = media_open(b.emu, b.path("prog.k7"), autostart); },
     {changed(Media::tape), changed(Media::sd), configured},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         // Loading is not finished when media_open returns: the command is still being typed and
         // goes on only as frames are run.
         EXPECT_TRUE(b.emu.typing()) << "the loading command is typed";
         EXPECT_FALSE(b.emu.tape().write_protected);
         // This runs up to 1500 frames one at a time and stops once the text is on the screen.
         // Running out of frames is not an error here; the check after the loop fails and prints
         // the screen.
         for (int n = 0; n < 50 * 30 && !b.shows("TAPE OK"); ++n)
             b.run_frames(1);
         EXPECT_TRUE(b.shows("TAPE OK")) << b.emu.screen_text();
     }},
    {"a K7 without autostart",
     [](Bench& b) { k7_make(b, b.path("prog.k7")); },
     [](Bench& b) { b.yes = media_open(b.emu, b.path("prog.k7"), no_autostart); },
     {changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         EXPECT_FALSE(b.emu.typing());
         EXPECT_EQ(b.emu.media_path(Media::tape), b.path("prog.k7"));
         EXPECT_FALSE(b.emu.tape().write_protected);
     }},
    {"a WAV recording, copied to a K7 to be written on",
     [](Bench& b) { wav_make(b, b.path("rec.wav")); },
     [](Bench& b) {
         // The shared options are const, so the folder is set on a copy and the other cases keep
         // running without one.
         OpenOptions o = no_autostart;
         o.tape_copy_folder = b.path("copies");
         b.yes = media_open(b.emu, b.path("rec.wav"), o);
     },
     {changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         // The deck holds the copy, not the recording: rec.wav keeps its stem and becomes rec.k7
         // in the folder. Being a plain K7, it is neither write protected nor marked as decoded,
         // unlike the recording in the next case.
         EXPECT_EQ(b.emu.media_path(Media::tape), b.path("copies") / "rec.k7");
         EXPECT_TRUE(fs::is_regular_file(b.path("copies") / "rec.k7"));
         EXPECT_FALSE(b.emu.tape().write_protected);
         EXPECT_FALSE(b.emu.tape().decoded);
         // The count is asserted because the next line indexes the first program; an empty list
         // must end the checks here.
         ASSERT_EQ(b.emu.tape_programs().size(), 1u);
         EXPECT_EQ(b.emu.tape_programs()[0].name, "PROG");
     }},
    {"a WAV recording without a copy folder",
     [](Bench& b) { wav_make(b, b.path("rec.wav")); },
     [](Bench& b) { b.yes = media_open(b.emu, b.path("rec.wav"), no_autostart); },
     {changed(Media::tape)},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         EXPECT_TRUE(b.emu.tape().decoded);
         EXPECT_TRUE(b.emu.tape().write_protected) << "a recording is never written over";
         ASSERT_EQ(b.emu.tape_programs().size(), 1u);
     }},
    {"a snapshot",
     [](Bench& b) {
         ASSERT_TRUE(b.type("10 PRINT 7\r"));
         ASSERT_TRUE(b.emu.snapshot_save(b.path("s.mrx")));
         // The reset and the frames after it put the machine back to a fresh start, so the program
         // listed later has to come from the snapshot.
         b.emu.hard_reset();
         b.run_frames(150);
     },
     [](Bench& b) { b.yes = media_open(b.emu, b.path("s.mrx"), autostart); },
     {configured, changed(Media::tape), changed(Media::sd)},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         ASSERT_TRUE(b.type("LIST\r"));
         EXPECT_TRUE(b.shows("10 PRINT 7")) << b.emu.screen_text();
     }},
    {"a snapshot that is missing",
     nullptr,
     [](Bench& b) { b.yes = media_open(b.emu, b.path("none.mrx"), autostart); },
     {warned(Warning::snapshot_unreadable)},
     [](Bench& b) {
         EXPECT_FALSE(b.yes);
         // The whole saved state is compared with the one from before the call, so a refused open
         // may not leave even a partial change behind.
         EXPECT_TRUE(b.emu.state_save() == b.before) << "the machine changed";
     }},
    {"an SD card image that is missing",
     nullptr,
     [](Bench& b) { b.yes = media_open(b.emu, b.path("card.sd"), autostart); },
     {changed(Media::sd)},
     [](Bench& b) {
         // Unlike a missing snapshot, a missing card image is no failure: the call succeeds, a
         // card is mounted and no warning is expected.
         EXPECT_TRUE(b.yes);
         EXPECT_TRUE(b.emu.media_mounted(Media::sd));
     }},
    {"a listing",
     [](Bench& b) { write_text(b.path("prog.bas"), "PRINT 6*7\r"); },
     [](Bench& b) { b.yes = media_open(b.emu, b.path("prog.bas"), autostart); },
     {},
     [](Bench& b) {
         EXPECT_TRUE(b.yes);
         EXPECT_TRUE(b.emu.typing());
         // The listing is typed only while the machine runs, so buffers are run until the typing
         // ends, 4000 at most. The 25 frames after that let the last line be carried out and its
         // result shown.
         for (int n = 0; n < 4000 && b.emu.typing(); ++n)
             b.emu.run(BUFFER_SAMPLES);
         b.run_frames(25);
         // The typed line holds 6*7 but no 42, so a match can only be the printed result; the
         // newline ties it to the start of a screen line.
         EXPECT_TRUE(b.shows("\n  42")) << b.emu.screen_text();
     }},
    {"a file of no known kind",
     [](Bench& b) { write_text(b.path("x.rom"), "x"); },
     [](Bench& b) { b.yes = media_open(b.emu, b.path("x.rom"), autostart); },
     {},
     [](Bench& b) {
         EXPECT_FALSE(b.yes);
         EXPECT_TRUE(b.emu.state_save() == b.before) << "the machine changed";
     }},
};

TEST(MediaOpen, EachKindDoesWhatFileOpenDoes) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    for (const CallCase& c : opens) {
        // A new machine for each case keeps media, typed text and options from reaching the next
        // one. A failed boot ends the whole test, not just its case.
        Bench b;
        ASSERT_TRUE(b.boot(firmware)) << b.emu.screen_text();
        case_run(b, c);
    }
}

} // namespace
} // namespace quibel
