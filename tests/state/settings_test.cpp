/*
 * Checks the settings file in both directions: raw bytes loaded into a system, and a system turned
 * back into bytes. The file is a 32-byte header followed by strings ended by NUL: tape, card and
 * text file paths, then recent files. Tests alter the valid header() of the fixture and read it
 * with load(), which also tells the system the folder that settings_save later writes to, so a
 * save needs a load before it. Others cover files that cannot be used whole, which the save moves
 * aside, and paths too long to store.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "frontend/frontend_system.h"
#include "frontend/settings_file.h"
#include "frontend/user_file.h"
#include "machine/system.h"
#include "support/recording_host.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

std::string text(const std::string& path) {
    return path;
}

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = std::make_unique<FrontendSystem>();
        sys->core.host = &host;
    }
    // Replaces the whole file, byte for byte; the unnamed stream is closed at the end of the
    // statement, so a load right after it sees the full content.
    void write_file(const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / SETTINGS_FILE_NAME, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    SettingsLoadResult load() { return settings_load_from(*sys, dir.path().string()); }
    // A valid header holding values other than the defaults.
    static std::vector<uint8_t> header() {
        // Numbers of two bytes are stored high byte first: 0x1F, 0x40 is 0x1F40 or 8000, and 0x01,
        // 0x2C is 300. Bytes not set here, 12 to 15 and 23 to 31, stay 0, which reads as no window
        // position and default picture options.
        std::vector<uint8_t> h(32, 0);
        h[0] = 5;
        h[1] = 1;                  // English
        h[2] = 0;                  // BASIC 1.0
        h[3] = 2;                  // 16K + 32K
        h[4] = 0x1F, h[5] = 0x40;  // 8000 kHz
        h[6] = 0x08;               // VY5040 on, tape flags off
        h[7] = 0x00, h[8] = 0x96;  // 150 %
        h[9] = 0x01, h[10] = 0x2C; // 300 %
        h[11] = 7;
        h[16] = 0x12, h[17] = 0x34;
        h[18] = 0x56, h[19] = 0x78;
        h[20] = 0x9A, h[21] = 0xBC;
        h[22] = 0x42;
        return h;
    }

    // Declared before sys, which keeps a pointer to it, so that the host is destroyed after the
    // system.
    test::RecordingHost host;
    std::unique_ptr<FrontendSystem> sys;
    test::TempDir dir;
};

TEST_F(SettingsTest, MissingShortOrOtherVersionFileKeepsTheDefaults) {
    // Four passes: an empty file, one of 31 bytes (one short of the header), one of version 4,
    // and, as i reaches files.size(), no file at all.
    std::vector<std::vector<uint8_t>> files = {{}, header(), header()};
    files[1].resize(31);
    files[2][0] = 4;
    for (size_t i = 0; i <= files.size(); ++i) {
        if (i < files.size())
            write_file(files[i]);
        else
            fs::remove(dir / SETTINGS_FILE_NAME);
        // Values other than the defaults are set first, so that the checks show the load putting
        // the defaults back and not merely leaving a new system alone. The line period follows the
        // default clock: 4000 * 20 / 31 is 2580 after integer division.
        sys->settings.language = Language::english;
        sys->core.options.clock_khz = 123;
        sys->core.tape.write_protected = false;
        sys->core.tape.actual_speed = true;
        EXPECT_FALSE(load().file_valid) << i;
        EXPECT_EQ(sys->settings.language, Language::french);
        EXPECT_EQ(sys->core.options.basic_rom, BasicRom::basic_11);
        EXPECT_EQ(sys->core.options.clock_khz, 4000);
        EXPECT_EQ(sys->settings.zoom_width_pct, 200);
        EXPECT_EQ(sys->settings.sound_volume, 4);
        EXPECT_EQ(sys->core.debugger_values.load_address, 0x4000);
        EXPECT_EQ(sys->core.debugger_values.fill_byte, 0xFF);
        EXPECT_TRUE(sys->core.tape.write_protected);
        EXPECT_TRUE(sys->core.tape.sound_audible);
        EXPECT_FALSE(sys->core.tape.actual_speed);
        EXPECT_EQ(sys->core.sched.line_period, 2580);
        EXPECT_EQ(sys->core.machine.ram_top, 0x7FFF);
    }
    EXPECT_EQ(text(sys->settings.quick_folder), dir.path().string() + "/");
}

TEST_F(SettingsTest, ExactHeaderLoadsEveryNumberAndNoPath) {
    write_file(header());
    EXPECT_TRUE(load().file_valid);
    const Settings& s = sys->settings;
    EXPECT_EQ(s.language, Language::english);
    EXPECT_EQ(sys->core.options.basic_rom, BasicRom::basic_10);
    EXPECT_EQ(sys->core.options.ram_expansion, RamExpansion::plus_32k);
    EXPECT_EQ(sys->core.options.clock_khz, 8000);
    EXPECT_EQ(sys->core.options.vy5040_enabled, 1);
    EXPECT_EQ(s.zoom_width_pct, 150);
    EXPECT_EQ(s.zoom_height_pct, 300);
    EXPECT_EQ(s.sound_volume, 7);
    EXPECT_EQ(sys->core.debugger_values.breakpoint, 0x1234);
    EXPECT_EQ(sys->core.debugger_values.dump_address, 0x5678);
    EXPECT_EQ(sys->core.debugger_values.load_address, 0x9ABC);
    EXPECT_EQ(sys->core.debugger_values.fill_byte, 0x42);
    EXPECT_EQ(text(s.text_file_path), "");
    // Derived values are recomputed from the loaded options: 160000 / 31 gives a line period of
    // 5161, and the memory expansion moves the top from 0x7FFF to 0xFFFF.
    EXPECT_EQ(sys->core.sched.line_period, 8000 * 20 / 31);
    EXPECT_EQ(sys->core.machine.ram_top, 0xFFFF);
    EXPECT_EQ(sys->core.machine.write_floor, 0x4000);
}

TEST_F(SettingsTest, OutOfRangeValuesAreDroppedFieldByField) {
    // Each case overwrites bytes at one offset of a valid header. The header's 8000 kHz differs
    // from the default 4000, so a refused clock is seen to fall back to the default. Limits shown
    // by neighbouring values: clock 400 to 40000, zoom 1 to 999, volume up to 8.
    struct Case {
        int offset;
        std::vector<uint8_t> bytes;
        std::function<int32_t(const FrontendSystem&)> field;
        int32_t expect;
    } cases[] = {
        {4, {0x0F, 0xA0}, [](const FrontendSystem& m) { return m.core.options.clock_khz; }, 4000},
        {4,
         {0x01, 0x8F},
         [](const FrontendSystem& m) { return m.core.options.clock_khz; },
         4000}, // 399
        {4, {0x01, 0x90}, [](const FrontendSystem& m) { return m.core.options.clock_khz; }, 400},
        {4,
         {0x9C, 0x41},
         [](const FrontendSystem& m) { return m.core.options.clock_khz; },
         4000}, // 40001
        {4, {0x9C, 0x40}, [](const FrontendSystem& m) { return m.core.options.clock_khz; }, 40000},
        {7, {0x00, 0x00}, [](const FrontendSystem& m) { return m.settings.zoom_width_pct; }, 200},
        {7,
         {0x03, 0xE8},
         [](const FrontendSystem& m) { return m.settings.zoom_width_pct; },
         200}, // 1000
        {9, {0x03, 0xE7}, [](const FrontendSystem& m) { return m.settings.zoom_height_pct; }, 999},
        {9, {0x00, 0x01}, [](const FrontendSystem& m) { return m.settings.zoom_height_pct; }, 1},
        {11, {9}, [](const FrontendSystem& m) { return m.settings.sound_volume; }, 4},
        {11, {8}, [](const FrontendSystem& m) { return m.settings.sound_volume; }, 8},
        {1, {2}, [](const FrontendSystem& m) { return int(m.settings.language); }, 0},
        {2, {3}, [](const FrontendSystem& m) { return int(m.core.options.basic_rom); }, 1},
        {2, {2}, [](const FrontendSystem& m) { return int(m.core.options.basic_rom); }, 2},
        {3, {0xFF}, [](const FrontendSystem& m) { return int(m.core.options.ram_expansion); }, 0},
    };
    for (const auto& c : cases) {
        auto h = header();
        std::copy(c.bytes.begin(), c.bytes.end(), h.begin() + c.offset);
        write_file(h);
        // An out-of-range field costs that field its value and not the file its validity. The same
        // system is loaded again and again, so a value accepted in one case, 400 kHz for instance,
        // must not linger when the next one, 40001, is refused: 4000 comes back.
        ASSERT_TRUE(load().file_valid);
        EXPECT_EQ(c.field(*sys), c.expect) << "offset " << c.offset;
    }
}

TEST_F(SettingsTest, FlagBitsGoToTheTapeAndTheVy5040Option) {
    // Bits 4-7 hold the desktop options, 0 being each one's default, so that
    // files of earlier versions load with the defaults.
    struct Case {
        // The rows with a single bit set show which one member it changes; the first and last rows
        // set none and all eight. png, autostart and speed_up run the other way round, true while
        // their bit is 0, whereas natural is true when bit 6 is 1.
        uint8_t flags;
        bool protect, audible, actual;
        int vy5040;
        bool png, autostart, natural, speed_up;
    } cases[] = {
        {0x00, false, false, false, 0, true, true, false, true},
        {0x01, true, false, false, 0, true, true, false, true},
        {0x02, false, true, false, 0, true, true, false, true},
        {0x04, false, false, true, 0, true, true, false, true},
        {0x08, false, false, false, 1, true, true, false, true},
        {0x10, false, false, false, 0, false, true, false, true},
        {0x20, false, false, false, 0, true, false, false, true},
        {0x40, false, false, false, 0, true, true, true, true},
        {0x80, false, false, false, 0, true, true, false, false},
        {0xFF, true, true, true, 1, false, false, true, false},
    };
    for (const auto& c : cases) {
        auto h = header();
        h[6] = c.flags;
        write_file(h);
        load();
        const Settings& s = sys->settings;
        EXPECT_EQ(sys->core.tape.write_protected, c.protect) << int(c.flags);
        EXPECT_EQ(sys->core.tape.sound_audible, c.audible) << int(c.flags);
        EXPECT_EQ(sys->core.tape.actual_speed, c.actual) << int(c.flags);
        EXPECT_EQ(sys->core.options.vy5040_enabled, c.vy5040) << int(c.flags);
        EXPECT_EQ(s.desktop.quick_screenshot_png, c.png) << int(c.flags);
        EXPECT_EQ(s.desktop.tape_autostart, c.autostart) << int(c.flags);
        EXPECT_EQ(s.desktop.natural_keyboard, c.natural) << int(c.flags);
        EXPECT_EQ(s.desktop.tape_speed_up, c.speed_up) << int(c.flags);
        EXPECT_EQ(settings_serialize(*sys)[6], c.flags);
    }
}

TEST_F(SettingsTest, StringsEndAtTheirNulOrAtTheEndOfTheFile) {
    auto with = [](std::string tail) {
        auto h = header();
        h.insert(h.end(), tail.begin(), tail.end());
        return h;
    };
    // The length is given because a string built from the literal alone would end at the first
    // NUL: 8 + 8 + 10 bytes, the NULs counted, make 26.
    write_file(with(std::string("tape.k7\0card.sd\0notes.txt\0", 26)));
    load();
    EXPECT_EQ(text(sys->media.tape_path), "tape.k7");
    EXPECT_EQ(text(sys->media.sd_path), "card.sd");
    EXPECT_EQ(text(sys->settings.text_file_path), "notes.txt");

    write_file(with(std::string("\0\0no-nul", 8))); // ends inside the third string
    load();
    EXPECT_EQ(text(sys->settings.text_file_path), "no-nul");

    write_file(with("cut-in-the-tape")); // the later strings stay empty
    // Leftovers from before the load, which has to clear the strings the file does not reach.
    // Indexing is valid because the previous load left no-nul here.
    sys->settings.text_file_path[0] = 'x';
    sys->media.sd_path = "x";
    load();
    EXPECT_EQ(text(sys->media.tape_path), "cut-in-the-tape");
    EXPECT_EQ(text(sys->media.sd_path), "");
    EXPECT_EQ(text(sys->settings.text_file_path), "");
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(SettingsTest, OverLongStringIsRefusedNotTruncated) {
    // A field of 260 bytes has to hold the NUL too, so 259 characters is the longest path and 260
    // the shortest refused one.
    const std::string longest(259, 'a'), too_long(260, 'b');
    auto h = header();
    for (const std::string& s : {too_long, std::string(""), longest}) {
        h.insert(h.end(), s.begin(), s.end());
        h.push_back(0);
    }
    // The over-long string comes first, right after the header, which is why the outcome below
    // carries offset 32.
    write_file(h);
    const SettingsLoadResult r = load();
    EXPECT_EQ(text(sys->media.tape_path), "");
    EXPECT_EQ(text(sys->media.sd_path), "");
    EXPECT_EQ(text(sys->settings.text_file_path), longest);
    // Not a file of ours: kept aside, its place left to the save.
    EXPECT_EQ(r.file, file_outcome(FileError::bad_content, 32));
    EXPECT_EQ(r.keep_as, (dir / SETTINGS_FILE_NAME).string() + SETTINGS_KEPT_SUFFIX);
}

// A damaged file's bytes in place of the paths (control characters, broken
// UTF-8) name no file: they are not kept, so not saved back either. UTF-8
// names are.
TEST_F(SettingsTest, GarbagePathsAreNotKept) {
    auto h = header();
    // The first string has control characters, the second holds an accented letter as the valid
    // pair C3 A9, and the third has C3 followed by a parenthesis, which is not a continuation
    // byte. They stand for tape, card and text file, and the card path alone is kept.
    static const char tail_bytes[] = "\x01\x9f\xff\x07garbage\0/home/zo\xc3\xa9/card.sd\0\xc3(x";
    const std::string tail(tail_bytes, sizeof tail_bytes); // the last NUL included
    h.insert(h.end(), tail.begin(), tail.end());
    static const char recent_bytes[] = "/tapes/ok.k7\0bad\x1b[2J";
    const std::string recent(recent_bytes, sizeof recent_bytes);
    h.insert(h.end(), recent.begin(), recent.end());
    write_file(h);
    const SettingsLoadResult r = load();
    ASSERT_TRUE(r.file_valid);
    EXPECT_FALSE(r.keep_as.empty()) << "a damaged file is kept";
    EXPECT_EQ(text(sys->media.tape_path), "");
    EXPECT_EQ(text(sys->media.sd_path), "/home/zo\xc3\xa9/card.sd");
    EXPECT_EQ(text(sys->settings.text_file_path), "");
    EXPECT_EQ(sys->settings.recent_files, std::vector<std::string>{"/tapes/ok.k7"});
}

// A file that is there but cannot be used whole is said at the load, and
// kept under another name by the save, the first free one.
TEST_F(SettingsTest, AFileThatCannotBeUsedIsKeptAsideAndSaid) {
    auto with_tape_path = [](std::string path) {
        auto h = header();
        h.insert(h.end(), path.begin(), path.end());
        // The first NUL ends the tape path, the other two are the empty card and text file paths.
        h.insert(h.end(), {0, 0, 0});
        return h;
    };
    std::vector<uint8_t> other_version = with_tape_path("/k7/jeu.k7"), short_file = header(),
                         over_cap = with_tape_path("/k7/jeu.k7");
    other_version[0] = 6;
    short_file.resize(20);
    // The start stays readable and the padding is zeros; the size, one byte above the cap, is what
    // rules the file out. The expected outcome gives that size and the cap itself.
    over_cap.resize(size_t(user_file_cap(UserFileKind::settings)) + 1, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        FileOutcome why;
    } cases[] = {
        {"other version", other_version, file_outcome(FileError::bad_content, 0)},
        {"short", short_file, file_outcome(FileError::bad_content, 20)},
        {"over the cap", over_cap,
         file_outcome(FileError::too_large, int64_t(over_cap.size()),
                      int64_t(over_cap.size() - 1))},
        {"path of 260 bytes", with_tape_path(std::string(260, 'p')),
         file_outcome(FileError::bad_content, 32)},
    };
    const std::string ini = (dir / SETTINGS_FILE_NAME).string();
    int n = 0;
    for (const Case& c : cases) {
        write_file(c.bytes);
        Emulator emu;
        emu.startup_folder_set(dir.path());
        emu.settings_load();
        // The kept files of earlier cases stay in the folder, so the names run on: the bare suffix
        // first, then -2, -3 and -4.
        const std::string kept =
            ini + SETTINGS_KEPT_SUFFIX + (n == 0 ? "" : "-" + std::to_string(n + 1));
        ++n;
        EXPECT_EQ(test::read_file(ini), c.bytes) << c.name << ": loading changes nothing";
        Event e;
        bool said = false;
        while (emu.event_next(e))
            if (e.kind == EventKind::warning && e.warning == Warning::settings_kept_aside) {
                said = true;
                EXPECT_EQ(e.detail, kept) << c.name;
                EXPECT_EQ(e.file, c.why) << c.name;
            }
        EXPECT_TRUE(said) << c.name;
        ASSERT_TRUE(emu.settings_save()) << c.name;
        EXPECT_EQ(test::read_file(ini)[0], SETTINGS_VERSION);
        EXPECT_EQ(test::read_file(kept), c.bytes) << c.name;
        // By now the file in place is a usable one, so moving it again would replace the old bytes
        // with the new settings.
        ASSERT_TRUE(emu.settings_save()) << c.name;
        EXPECT_EQ(test::read_file(kept), c.bytes) << c.name << ": kept once, then left alone";
    }
    // An empty file (a portable copy's marker) and a file of ours stay.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, header()}) {
        write_file(bytes);
        EXPECT_TRUE(load().keep_as.empty());
        EXPECT_EQ(test::read_file(ini), bytes);
    }
}

// Where the damaged file cannot be moved (its folder is not the user's to
// change), the save writes nothing rather than rewrite it in place.
TEST_F(SettingsTest, AFileThatCannotBeKeptAsideIsNotSavedOver) {
    std::vector<uint8_t> bytes = header();
    bytes[0] = 4;
    write_file(bytes);
    const fs::path ini = dir / SETTINGS_FILE_NAME;
    // The file itself is open to other users, so the folder's refusal to let names be moved is
    // what the test meets. 0755 lets another user enter the folder without changing it.
    ASSERT_EQ(::chmod(ini.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root is not held back by mode bits, so under root the folder keeps its mode and the child
    // changes user instead.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    }
    // A child process does the work because giving up root cannot be undone, and the parent needs
    // its rights for the checks and the clean-up. The group is changed before the user: after
    // setuid the process may no longer change its group.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As root, a user the folder does not belong to.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        // Failures travel as exit codes, since a gtest assertion in the child would not reach the
        // parent's results. _exit leaves without running destructors or exit handlers, so the
        // child does not go through the endings of the fixture and the test runner a second time.
        if (load().keep_as.empty())
            ::_exit(11);
        if (settings_save(*sys).error != FileError::permission_denied)
            ::_exit(12);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user, 11: load, 12: save";
    EXPECT_EQ(test::read_file(ini), bytes);
}

// A tape a restored snapshot named but the user did not choose is not
// mounted again at the next start.
TEST_F(SettingsTest, ARefusedTapeFileIsNotKept) {
    sys->core.tape.loaded = true;
    sys->media.tape_path = "/notes/todo.txt";
    // The refused path goes but its NUL stays, so the file shrinks by the 15 characters alone and
    // the card and text file keep their places: 50 bytes become 35.
    const size_t with_path = settings_serialize(*sys).size();
    sys->media.tape_refused = file_outcome(FileError::not_k7);
    EXPECT_EQ(settings_serialize(*sys).size(), with_path - sys->media.tape_path.size());
}

TEST_F(SettingsTest, TheResetQuestionIsTheLastHeaderByteZeroMeaningAsk) {
    // 0xFE has bit 0 clear and so still asks, which shows that the other bits are ignored; they
    // are not written back either, hence the saved 0x00.
    for (const auto& [byte, ask, saved] :
         {std::tuple{0x00, true, 0x00}, std::tuple{0x01, false, 0x01},
          std::tuple{0xFE, true, 0x00}}) {
        auto h = header();
        h[31] = uint8_t(byte);
        write_file(h);
        load();
        EXPECT_EQ(sys->settings.desktop.ask_before_reset, ask) << byte;
        const auto b = settings_serialize(*sys);
        EXPECT_EQ(b[31], saved) << byte;
        EXPECT_TRUE(std::equal(h.begin(), h.begin() + 31, b.begin())) << "the rest as it was";
    }
}

TEST_F(SettingsTest, SaveWritesTheLayoutAndLoadReadsItBack) {
    write_file(header());
    load();
    sys->settings.text_file_path = "/home/user/texte.txt";
    sys->media.tape_path = "/k7/jeu.k7";
    sys->media.sd_path = "/sd/disk.sd";
    // 4660 is beyond the zoom limit of 999. The save writes it regardless, and the limit is
    // applied by the load at the end, which gives 200.
    sys->settings.zoom_width_pct = 0x1234; // low 16 bits stored
    ASSERT_TRUE(settings_save(*sys));

    auto bytes = test::read_file(dir / SETTINGS_FILE_NAME);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[7], 0x12);
    EXPECT_EQ(bytes[8], 0x34);
    EXPECT_EQ(bytes[6] & 0xF8, 0x08); // VY5040, bits 4-7 zero
    for (int i : {12, 13, 14, 15, 23, 24, 25, 26, 27, 28, 29, 30, 31})
        EXPECT_EQ(bytes[i], 0) << i;
    std::vector<uint8_t> h = header();
    h[7] = 0x12, h[8] = 0x34;
    EXPECT_TRUE(std::equal(h.begin() + 1, h.begin() + 6, bytes.begin() + 1));
    EXPECT_TRUE(std::equal(h.begin() + 7, h.begin() + 32, bytes.begin() + 7));
    const std::string tail(bytes.begin() + 32, bytes.end());
    EXPECT_EQ(tail, std::string("/k7/jeu.k7\0/sd/disk.sd\0/home/user/texte.txt\0", 44));

    auto copy = std::make_unique<FrontendSystem>();
    settings_load_from(*copy, dir.path().string());
    EXPECT_EQ(copy->settings.zoom_width_pct, 200); // 0x1234 is out of range
    EXPECT_EQ(copy->core.options.clock_khz, 8000);
    EXPECT_EQ(text(copy->settings.text_file_path), "/home/user/texte.txt");
    EXPECT_EQ(text(copy->media.tape_path), "/k7/jeu.k7");
    EXPECT_EQ(text(copy->media.sd_path), "/sd/disk.sd");
    EXPECT_EQ(settings_serialize(*copy).size(), bytes.size());
}

// The window's position and picture options live in bytes that files of
// earlier versions hold as 0 (12-15 and 23): such a file reads as "no
// position" and the default options, and a file of defaults stays as it was.
TEST_F(SettingsTest, WindowPositionAndPictureOptionsUseTheReservedBytes) {
    write_file(header());
    load();
    const Settings& s = sys->settings;
    EXPECT_FALSE(s.window.known);
    EXPECT_EQ(s.desktop.picture_scaling, PictureScaling::integer);
    EXPECT_FALSE(s.desktop.scanlines);
    EXPECT_FALSE(s.desktop.pause_in_background);
    std::vector<uint8_t> old = header();
    old.insert(old.end(), {0, 0, 0});
    EXPECT_EQ(settings_serialize(*sys), old);

    sys->settings.window = {true, -300, 0x1234}; // a screen left of the first
    sys->settings.desktop.picture_scaling = PictureScaling::stretch;
    sys->settings.desktop.scanlines = true;
    sys->settings.desktop.pause_in_background = true;
    std::vector<uint8_t> bytes = settings_serialize(*sys);
    // Two signed 16-bit numbers, high byte first: -300 is stored as 65536 - 300 = 65236, or
    // 0xFED4.
    const std::vector<uint8_t> position(bytes.begin() + 12, bytes.begin() + 16);
    EXPECT_EQ(position, (std::vector<uint8_t>{0xFE, 0xD4, 0x12, 0x34}));
    // Bit 0 says a position is stored, bits 1 and 2 hold the scaling, bit 3 the scanlines and bit
    // 4 the pause: 0x1D in all.
    EXPECT_EQ(bytes[23], 0x01 | 2 << 1 | 0x08 | 0x10);
    for (int i = 24; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + 12, bytes.begin()));
    EXPECT_TRUE(std::equal(old.begin() + 16, old.begin() + 23, bytes.begin() + 16));

    auto copy = std::make_unique<FrontendSystem>();
    copy->core.host = &host;
    ASSERT_TRUE(settings_parse(*copy, bytes));
    EXPECT_TRUE(copy->settings.window.known);
    EXPECT_EQ(copy->settings.window.x, -300);
    EXPECT_EQ(copy->settings.window.y, 0x1234);
    EXPECT_EQ(copy->settings.desktop.picture_scaling, PictureScaling::stretch);
    EXPECT_TRUE(copy->settings.desktop.scanlines);
    EXPECT_TRUE(copy->settings.desktop.pause_in_background);

    // Scaling 3 is no mode: the default stays. Bytes 12-15 without bit 0
    // of byte 23 name no position.
    bytes[23] = 3 << 1;
    auto third = std::make_unique<FrontendSystem>();
    third->core.host = &host;
    ASSERT_TRUE(settings_parse(*third, bytes));
    EXPECT_EQ(third->settings.desktop.picture_scaling, PictureScaling::integer);
    EXPECT_FALSE(third->settings.window.known);
    // The position bytes still hold -300 here, so x is 0 because bit 0 is clear.
    EXPECT_EQ(third->settings.window.x, 0);

    // A position beyond 16 signed bits is not kept.
    sys->settings.window.x = 40000;
    // 40000 is above 32767. The y of 0x1234 would fit, but half a position is of no use, so both
    // are written as 0 and bit 0 stays clear.
    bytes = settings_serialize(*sys);
    EXPECT_EQ(bytes[23] & 0x01, 0);
    EXPECT_EQ(bytes[12] | bytes[13] | bytes[14] | bytes[15], 0);
}

// The sound latency in bits 5-6 of byte 23: 0 (normal) in a file of
// defaults, each choice read back, 3 taken as the default.
TEST_F(SettingsTest, SoundLatencyUsesBits5And6OfTheWindowByte) {
    write_file(header());
    load();
    EXPECT_EQ(sys->settings.desktop.sound_latency, SoundLatency::normal);
    EXPECT_EQ(settings_serialize(*sys)[23], 0);
    for (int latency : {0, 1, 2}) {
        sys->settings.desktop.sound_latency = SoundLatency(latency);
        std::vector<uint8_t> bytes = settings_serialize(*sys);
        EXPECT_EQ(bytes[23], latency << 5) << latency;
        auto copy = std::make_unique<FrontendSystem>();
        copy->core.host = &host;
        ASSERT_TRUE(settings_parse(*copy, bytes));
        EXPECT_EQ(copy->settings.desktop.sound_latency, SoundLatency(latency));
        EXPECT_FALSE(copy->settings.desktop.pause_in_background);
    }
    std::vector<uint8_t> bytes = settings_serialize(*sys);
    bytes[23] = 0x60 | 0x10;
    auto third = std::make_unique<FrontendSystem>();
    third->core.host = &host;
    ASSERT_TRUE(settings_parse(*third, bytes));
    EXPECT_EQ(third->settings.desktop.sound_latency, SoundLatency::normal);
    EXPECT_TRUE(third->settings.desktop.pause_in_background);
    // A value no choice names is written as the default.
    sys->settings.desktop.sound_latency = SoundLatency(7);
    // 7 shifted by 5 would be 0xE0 and run into bit 7.
    EXPECT_EQ(settings_serialize(*sys)[23], 0);
}

TEST_F(SettingsTest, RecentFilesFollowTheThreePathsAndReadersOfOldFilesSkipThem) {
    write_file(header());
    load();
    EXPECT_TRUE(sys->settings.recent_files.empty());
    // No recent file: nothing after the three paths, as before.
    EXPECT_EQ(settings_serialize(*sys).size(), 35u);

    // The list is newest first and holds eight names: after ten additions g10 to g3 remain, then
    // g5 moves to the front. The last call's name of PATH_SIZE characters leaves no room for a NUL
    // and is not taken.
    for (int i = 1; i <= 10; ++i)
        recent_files_add(sys->settings, "/games/g" + std::to_string(i) + ".k7");
    recent_files_add(sys->settings, "/games/g5.k7"); // moves up, no double
    recent_files_add(sys->settings, std::string(PATH_SIZE, 'x'));
    const std::vector<std::string> want = {"/games/g5.k7", "/games/g10.k7", "/games/g9.k7",
                                           "/games/g8.k7", "/games/g7.k7",  "/games/g6.k7",
                                           "/games/g4.k7", "/games/g3.k7"};
    EXPECT_EQ(sys->settings.recent_files, want);
    ASSERT_TRUE(settings_save(*sys));
    const auto bytes = test::read_file(dir / SETTINGS_FILE_NAME);
    std::string tail(bytes.begin() + 32, bytes.end());
    EXPECT_EQ(tail.substr(0, 3), std::string("\0\0\0", 3)) << "the three paths come first";

    auto copy = std::make_unique<FrontendSystem>();
    settings_load_from(*copy, dir.path().string());
    EXPECT_EQ(copy->settings.recent_files, want);

    // A list cut inside a name keeps the whole names before it.
    auto h = header();
    // Three empty paths, then one whole name of 5 characters with its NUL, then a name cut off: 3
    // + 6 + 5 = 14. Unlike the text file path, a recent name without its NUL is dropped.
    const std::string strings("\0\0\0/a.k7\0/b.mr", 14);
    h.insert(h.end(), strings.begin(), strings.end());
    write_file(h);
    load();
    EXPECT_EQ(sys->settings.recent_files, std::vector<std::string>{"/a.k7"});
}

TEST_F(SettingsTest, FailedSaveKeepsWhatIsThere) {
    // The load comes before the folder is made, so the system knows where to save and has found
    // nothing to keep aside; the failure is then the write's own.
    load();
    fs::create_directory(dir / SETTINGS_FILE_NAME); // not a file: cannot be replaced
    EXPECT_FALSE(settings_save(*sys));
    EXPECT_TRUE(fs::is_directory(dir / SETTINGS_FILE_NAME));
}

// Paths of any length are used; the file's 260-byte fields leave a longer
// one out (said when it is chosen, through the emulator).
TEST_F(SettingsTest, LongPathsAreUsedButLeftOutOfTheFile) {
    const std::string deep = "/" + std::string(300, 'd');
    settings_load_from(*sys, deep);
    EXPECT_EQ(sys->settings.quick_folder, deep + "/");
    EXPECT_EQ(settings_file_path(*sys), deep + "/" + SETTINGS_FILE_NAME);
    EXPECT_TRUE(host.warnings.empty());

    sys->media.tape_path = deep + "/tape.k7";
    sys->core.tape.loaded = true;
    sys->media.sd_path = std::string(259, 's');
    sys->settings.text_file_path = deep + "/listing.txt";
    const std::vector<uint8_t> bytes = settings_serialize(*sys);
    // Tape and text file are too long and become empty strings; the card path, 259 characters, is
    // the longest that fits. Of the two NULs at the end, one ends the card path and the other is
    // the empty text file path.
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.end()),
              std::string(1, '\0') + std::string(259, 's') + std::string(2, '\0'));

    fs::path folder = dir.path();
    for (int i = 0; i < 5; ++i)
        folder /= std::string(60, char('a' + i));
    fs::create_directories(folder);
    const std::string tape = (folder / "tape.k7").string(), card = (folder / "card.sd").string();
    Emulator emu;
    EXPECT_TRUE(emu.type_file_set(deep + "/listing.txt"));
    EXPECT_EQ(emu.type_file(), deep + "/listing.txt");
    // A path with a NUL inside is refused outright, unlike a merely long one, yet it is announced
    // by the same warning; hence its place in the list below.
    EXPECT_FALSE(emu.type_file_set(std::string("a\0b", 3)));
    EXPECT_TRUE(emu.tape_load(tape));
    EXPECT_TRUE(emu.sd_load(card));
    EXPECT_EQ(emu.media_path(Media::tape), tape);
    EXPECT_EQ(emu.media_path(Media::sd), card);
    Event e;
    std::vector<std::string> said;
    while (emu.event_next(e))
        if (e.kind == EventKind::warning && e.warning == Warning::path_too_long)
            said.push_back(e.detail);
    EXPECT_EQ(said, (std::vector<std::string>{deep + "/listing.txt", std::string("a\0b", 3), tape,
                                              card}));
}

} // namespace
} // namespace quibel
