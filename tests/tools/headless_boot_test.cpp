// The tool with the BASIC 1.1 firmware: boot to "Ok", the screen text, the
// screenshot checked dot for dot against the character generator, the
// --until-text statuses and the statistics line.
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/firmware_files.h"
#include "frontend/frontend_system.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/tape_records.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "machine/system.h"
#include "run_tool.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"
#include "video/render.h"

namespace quibel::test {
namespace {

// Splits at line feeds. A trailing line feed adds no empty last line, so 25 rows that each end in
// one give 25 entries. Empty text gives an empty vector, so test for that before calling back().
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads four bytes, lowest first: 34 12 00 80 gives 0x80001234. The top byte is widened to
// uint32_t before its shift because a byte promotes to int, where 0x80 << 24 does not fit. The
// range is not checked: the caller must know that at + 3 is inside b.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The machine as the tool runs it, in this process: 3 seconds of samples.
std::unique_ptr<FrontendSystem> boot_here(const std::filesystem::path& firmware) {
    auto sys = std::make_unique<FrontendSystem>();
    settings_defaults(*sys);
    firmware_load(sys->core, std::span<const std::filesystem::path>(&firmware, 1));
    set_line_period(sys->core);
    machine_set_ram_bounds(sys->core);
    hard_reset(sys->core);
    // 20000 samples make a second, each of clock_khz / 20 cycles: 200 at 4000 kHz. The total must
    // match the --seconds 3 given to the tool, or the two screens may differ.
    for (int i = 0; i < 3 * 20000; ++i)
        scheduler_run(sys->core, sys->core.options.clock_khz / 20);
    return sys;
}

// The tool's run yields the text and the bitmap; a second run in this process yields the video
// memory, where the attributes can be read. From those and the character ROM the test computes the
// dots of the O and the k and looks them up in the file.
TEST(HeadlessBoot, BannerOkAndTheirDotsInTheScreenshot) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    ToolRun r = run_tool(
        {"--firmware", fw.string(), "--seconds", "3", "--screen-text", "--screenshot", "boot.bmp"},
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> screen = lines_of(r.out);
    ASSERT_EQ(screen.size(), 25u) << r.out;
    EXPECT_NE(r.out.find("VG 5000 BASIC version 1.1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("octets disponibles"), std::string::npos) << r.out;
    // The first Ok from the top counts. Without one, row stays -1 and the assertion below ends the
    // test before it is used as a position.
    int row = -1, column = -1;
    for (int i = 0; i < 25 && row < 0; ++i) {
        size_t at = screen[i].find("Ok");
        if (at != std::string::npos) {
            row = i;
            column = static_cast<int>(at);
        }
    }
    ASSERT_GE(row, 1) << r.out;

    std::vector<uint8_t> bmp = read_file(dir / "boot.bmp");
    // 54 bytes of header and 336 x 270 pixels of 4 bytes: 54 + 362880 = 362934. The pixel offsets
    // computed below rely on this size.
    ASSERT_EQ(bmp.size(), 362934u);
    std::vector<uint8_t> charset = read_file(fw / "ef9345-charset.rom");
    ASSERT_EQ(charset.size(), 8192u);

    // The attributes of the two cells, from the same run in this process.
    auto sys = boot_here(fw);
    const Ef9345& v = sys->core.video;
    ASSERT_EQ(v.renderer, Renderer::render_short) << "BASIC draws in the 2-byte mode";
    // Equal text ties this process's machine to the tool's; without it, attributes read here would
    // say nothing about the tool's screenshot.
    ASSERT_EQ(screen_text(v), r.out);
    const int y = display_row_y(v, row);
    // A cell has its attribute in plane 0 and its code in plane 1, 0x800 bytes further; rows are
    // 64 bytes apart. The mask wraps the address within 16 KB.
    auto plane = [&](int c, int n) {
        return v.vram[(v.display_base + y * 64 + c + n * 0x800) & 0x3FFF];
    };
    // The row's serial background: set by semigraphic attributes along it.
    int background = 0;
    // A cell with bit 7 set replaces the background with its bits 4 to 6, so the last one left of
    // the Ok wins: 0xC0 gives colour 4. With none, colour 0 stays.
    for (int c = 0; c < column; ++c)
        if (plane(c, 0) & 0x80)
            background = (plane(c, 0) >> 4) & 7;

    for (int k = 0; k < 2; ++k) {
        const int c = column + k;
        const uint8_t code = plane(c, 1);
        const uint8_t attribute = plane(c, 0);
        ASSERT_EQ(code, "Ok"[k]);
        ASSERT_EQ(attribute & 0xC0, 0) << "plain text attributes";
        const int foreground = attribute & 7;
        for (int line = 0; line < 10; ++line) {
            uint8_t bits = charset[(code >> 2) * 64 + line * 4 + (code & 3)];
            for (int dot = 0; dot < 8; ++dot) {
                int colour = (bits >> dot) & 1 ? foreground : background;
                // Colour bits 0, 1 and 2 are red, green and blue: colour 6 wants 0x00FFFF.
                uint32_t want = (colour & 1 ? 0xFF0000u : 0) | (colour & 2 ? 0x00FF00u : 0) |
                                (colour & 4 ? 0x0000FFu : 0);
                int x = 8 * (c + 1) + dot;       // one file pixel per dot
                int top = 10 * (row + 1) + line; // from the top of the screen
                size_t at = 54 + (static_cast<size_t>(269 - top) * 336 + x) * 4;
                ASSERT_EQ(le32(bmp, at), want) << "'"
                                               << "Ok"[k] << "' line " << line << " dot " << dot;
            }
        }
    }
}

TEST(HeadlessBoot, UntilTextStopsEarlyOrTimesOut) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    ToolRun r =
        run_tool({"--firmware", fw.string(), "--until-text", "Ok", "--timeout", "10", "--stats"},
                 dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_FALSE(out.empty());
    double emulated = 0, host = 0;
    // The statistics are the last line printed; sscanf returns 2 only when both figures were read.
    ASSERT_EQ(std::sscanf(out.back().c_str(), "emulated %lf s, host %lf s", &emulated, &host), 2)
        << out.back();
    EXPECT_GT(emulated, 0.1);
    EXPECT_LT(emulated, 10.0) << "stops once the text shows";

    // This text does not show, so the run ends at its timeout with status 3. The 8000 kHz clock
    // checks that the limit counts emulated seconds, not cycles at a fixed rate.
    r = run_tool({"--firmware", fw.string(), "--clock", "8000", "--until-text", "Syntax error",
                  "--timeout", "1.5", "--stats"},
                 dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Syntax error"), std::string::npos) << r.err;
    out = lines_of(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("emulated 1.500 s", 0), 0u) << out.back();
}

} // namespace
} // namespace quibel::test

namespace quibel::test {
namespace {

// A snapshot restore never replaces a tape whose CSAVE cannot be written
// back: the restore is refused and the tool fails.
TEST(HeadlessSnapshot, ARestoreIsRefusedWhenTheTapeCannotBeWrittenBack) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    // This run supplies a valid snapshot, so that the refusal below cannot come from a missing
    // file.
    ToolRun r = run_tool({"--firmware", fw.string(), "--snapshot-save", "s.mrx"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The 8000 data bytes alone exceed the 4096-byte limit set below, so the tape cannot be
    // written back whole. The file itself is created before that limit applies.
    const std::vector<uint8_t> tape =
        tape_make_recording(K7_TYPE_BASIC, "BIG", 0x49FC, std::vector<uint8_t>(8000, 0x11));
    std::ofstream(dir.path() / "t.k7", std::ios::binary)
        .write(reinterpret_cast<const char*>(tape.data()), std::streamsize(tape.size()));
    {
        FileSizeLimit limit(4096);
        r = run_tool({"--firmware", fw.string(), "--tape", "t.k7", "--tape-write", "--seconds", "3",
                      "--type", "CSAVE\"A\"\r", "--seconds", "6", "--snapshot-load", "s.mrx"},
                     dir.path());
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the snapshot s.mrx is not restored: the tape t.k7 could not be written"),
              std::string::npos)
        << r.err;
    // The failed write must leave the old recording byte for byte, not a truncated file.
    EXPECT_EQ(read_file(dir.path() / "t.k7"), tape);
}

// A CSAVE that nothing records (no tape, a protected one) is said once and
// fails the run: its data is lost.
TEST(HeadlessTape, ACsaveWithNoUsableTapeIsALoss) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    // The length is explicit because the single byte is a NUL, which a string insertion would take
    // as the end.
    std::ofstream(dir.path() / "old.k7", std::ios::binary).write("\0", 1);
    // The empty list runs without a tape; the other mounts an existing file without --tape-write,
    // which leaves it protected.
    const std::vector<std::vector<std::string>> setups = {{}, {"--tape", "old.k7"}};
    for (const auto& setup : setups) {
        std::vector<std::string> args = {"--firmware", fw.string()};
        args.insert(args.end(), setup.begin(), setup.end());
        for (const char* a :
             {"--seconds", "3", "--type", "10 PRINT\r", "--type", "CSAVE\"P\"\r", "--seconds", "6"})
            args.emplace_back(a);
        const ToolRun r = run_tool(args, dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string want = setup.empty() ? "CSAVE not recorded: there is no tape in the deck"
                                               : "K7 is write protected; the recording is lost";
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
        // The first and last occurrence coincide only when the message appears once.
        EXPECT_EQ(r.err.find(want), r.err.rfind(want)) << "said once: " << r.err;
    }
    // A new tape records it, on disk as soon as it is written (the snapshot
    // taken next finds the tape as its file holds it).
    const ToolRun r = run_tool({"--firmware", fw.string(), "--tape", "new.k7", "--seconds", "3",
                                "--type", "10 PRINT\r", "--type", "CSAVE\"P\"\r", "--seconds", "6",
                                "--snapshot-save", "s.mrx"},
                               dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tape_recordings(read_file(dir.path() / "new.k7")).size(), 1u);
    const std::vector<uint8_t> snap = read_file(dir.path() / "s.mrx");
    ASSERT_GT(snap.size(), size_t(SNAP_TAPE_MODIFIED));
    EXPECT_EQ(le32(snap, SNAP_TAPE_MODIFIED), 0u) << "written back before the snapshot";
}

} // namespace
} // namespace quibel::test
