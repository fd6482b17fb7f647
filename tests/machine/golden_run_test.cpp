// The golden run: one scripted session of BASIC 1.1 through the facade (boot, type a program,
// run it with printer output, CSAVE it to a new tape, snapshot, screenshot,
// restore the snapshot in a fresh machine and run the program again) must
// produce the very files and screen recorded in tests/machine/golden.
//
// When a change is meant to alter them (a CPU timing fix, say), run
//     QUIBEL_GOLDEN_UPDATE=1 build/tests/machine/golden_run_tests
// which rewrites the fixtures and prints what changed, field by field, for
// the commit message.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "golden_files.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

// One session on the facade, run a sound buffer at a time as the desktop
// program and the headless tool run it.
class Session {
  public:
    explicit Session(const fs::path& firmware) {
        MachineConfig config = emu_.config();
        config.language = Language::english;
        emu_.configure(config);
        emu_.firmware_load(std::span<const fs::path>(&firmware, 1));
        emu_.hard_reset();
    }

    Emulator& emu() { return emu_; }

    void run_seconds(int seconds) {
        for (int n = seconds * SAMPLE_RATE / BUFFER_SAMPLES; n > 0; --n)
            emu_.run(BUFFER_SAMPLES);
    }

    bool type(const std::string& text) {
        if (!emu_.type_text(text))
            return false;
        for (int n = 0; n < 4000 && emu_.typing(); ++n)
            emu_.run(BUFFER_SAMPLES);
        return !emu_.typing();
    }

  private:
    Emulator emu_;
};

// Files are made in the session's folder, named relative to it, so that the
// snapshot's stored tape path is the same on every run.
class InFolder {
  public:
    explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(old_); }

  private:
    fs::path old_;
};

struct Output {
    const char* name; // fixture file name (".rle" when packed)
    test::GoldenKind kind;
    bool packed;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<Output> golden_run(const fs::path& firmware) {
    const char* program = "10 FOR I=1 TO 3\r"
                          "20 PRINT \"GOLD\";I*7\r"
                          "30 LPRINT \"LINE\";I\r"
                          "40 NEXT I\r"
                          "RUN\r";
    std::vector<Output> out;
    std::vector<uint8_t> snapshot, screenshot;
    {
        Session first(firmware);
        Emulator& emu = first.emu();
        first.run_seconds(3);
        EXPECT_TRUE(emu.tape_load("golden.k7"));
        emu.tape_write_enable(true);
        EXPECT_TRUE(first.type(program));
        first.run_seconds(1);
        EXPECT_TRUE(first.type("CSAVE\"GOLD\"\r"));
        first.run_seconds(3);
        EXPECT_TRUE(emu.snapshot_save("golden.mrx"));
        EXPECT_TRUE(emu.screenshot_save("golden.bmp"));
        emu.write_back();
        snapshot = test::read_file("golden.mrx");
        screenshot = test::read_file("golden.bmp");
    }
    std::string screen;
    {
        Session second(firmware);
        Emulator& emu = second.emu();
        EXPECT_TRUE(emu.snapshot_restore("golden.mrx"));
        second.run_seconds(1);
        EXPECT_TRUE(second.type("RUN\r"));
        second.run_seconds(1);
        EXPECT_TRUE(emu.snapshot_save("after.mrx"));
        screen = emu.screen_text();
    }
    // Read once both machines are gone: the printer file is complete.

    out.push_back({"tape.k7", test::GoldenKind::raw, false, test::read_file("golden.k7")});
    out.push_back(
        {"printer.txt", test::GoldenKind::text, false, test::read_file("quibel-printer.txt")});
    out.push_back({"snapshot.mrx.rle", test::GoldenKind::snapshot, true, snapshot});
    out.push_back({"screenshot.bmp.rle", test::GoldenKind::screenshot, true, screenshot});
    out.push_back({"screen.txt", test::GoldenKind::text, false, bytes_of(screen)});
    out.push_back(
        {"after.mrx.rle", test::GoldenKind::snapshot, true, test::read_file("after.mrx")});
    return out;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(GoldenRun, Basic11SessionGivesTheRecordedFiles) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    test::TempDir dir;
    std::vector<Output> outputs;
    {
        InFolder in(dir.path());
        outputs = golden_run(firmware);
    }
    const fs::path golden = QUIBEL_GOLDEN_DIR;
    const char* update = std::getenv("QUIBEL_GOLDEN_UPDATE");
    const bool updating = update != nullptr && std::string(update) == "1";
    for (const Output& o : outputs) {
        ASSERT_FALSE(o.bytes.empty()) << o.name << " was not made";
        std::vector<uint8_t> expected = test::read_file(golden / o.name);
        if (o.packed && !expected.empty()) {
            std::vector<uint8_t> unpacked;
            EXPECT_TRUE(test::rle_unpack(expected, unpacked)) << o.name << " is damaged";
            expected = unpacked;
        }
        const std::string changes = test::golden_explain(o.kind, expected, o.bytes);
        if (updating) {
            if (expected != o.bytes) {
                std::printf("%s changed:\n%s", o.name, changes.c_str());
                write_bytes(golden / o.name, o.packed ? test::rle_pack(o.bytes) : o.bytes);
            }
            continue;
        }
        ASSERT_FALSE(expected.empty())
            << "no fixture " << (golden / o.name) << " (QUIBEL_GOLDEN_UPDATE=1 records it)";
        EXPECT_TRUE(expected == o.bytes) << o.name << " differs from its fixture:\n" << changes;
    }
}

TEST(GoldenRun, PackingKeepsEveryByte) {
    // Lengths that are not whole words, runs at both ends, literals between.
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {1},
        {1, 2, 3, 4, 5},
        std::vector<uint8_t>(4099, 0),
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 1, 2, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 5},
    };
    for (const auto& bytes : cases) {
        std::vector<uint8_t> back;
        ASSERT_TRUE(test::rle_unpack(test::rle_pack(bytes), back)) << bytes.size();
        EXPECT_EQ(back, bytes);
    }
    std::vector<uint8_t> back;
    EXPECT_FALSE(test::rle_unpack(std::vector<uint8_t>{8, 0, 0, 0, 5, 0, 0, 0}, back));
}

} // namespace
} // namespace quibel
