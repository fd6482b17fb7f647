// The tool's firmware table and its PNG screenshots.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.h"
#include "support/png_read.h"
#include "support/test_env.h"

namespace quibel::test {
namespace {

// The line of the table that starts with `label`.
std::string line_of(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    // An empty result makes the callers' searches fail too, so a missing row fails the test just
    // as a wrong state does.
    if (at == std::string::npos)
        return {};
    // On a last line without a newline the length comes out larger than what is left, and substr
    // stops at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

TEST(HeadlessFirmwareList, EveryImageIsListedWithItsStateWithoutStarting) {
    TempDir dir;
    std::filesystem::create_directory(dir / "empty");
    // The folder exists but holds nothing, so this test needs no real firmware. Status 0 is
    // expected even with every image missing.
    ToolRun r = run_tool({"--firmware", "empty", "--vy5040", "--firmware-list"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* label : {"BASIC 1.0", "BASIC 1.1", "EF9345 charset", "VxDOS"})
        EXPECT_NE(line_of(r.out, label).find("missing"), std::string::npos) << label << r.out;
    EXPECT_NE(line_of(r.out, "VxDOS").find("needed"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "BASIC 1.0").find(" - "), std::string::npos) << r.out;
}

TEST(HeadlessFirmwareList, TheSharedDumpsAreIdentified) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    ToolRun r = run_tool({"--firmware", fw.string(), "--firmware-list"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Searching inside one row ties the state and the identifier to this image; a match beside
    // another label does not count.
    const std::string basic = line_of(r.out, "BASIC 1.1");
    EXPECT_NE(basic.find("found"), std::string::npos) << r.out;
    EXPECT_NE(basic.find("58eccce33cc21fc17bc83921018f531b8001eda3"), std::string::npos);
    EXPECT_NE(line_of(r.out, "EF9345 charset").find("d0ef530be33bfc296314e7152302d95fdf9520fc"),
              std::string::npos)
        << r.out;
}

TEST(HeadlessScreenshot, PngAndBmpOfTheSameScreenHoldTheSameDots) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    // Both pictures come from one run, so any difference lies in the file formats and not in the
    // timing.
    ToolRun r = run_tool({"--firmware", fw.string(), "--seconds", "3", "--screenshot", "boot.png",
                          "--screenshot", "boot.bmp"},
                         dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> bmp = read_file(dir / "boot.bmp");
    ASSERT_EQ(bmp.size(), 362934u) << "the bitmap keeps its layout";
    EXPECT_EQ(bmp[0], 'B');
    PngPicture png;
    ASSERT_TRUE(png_read(read_file(dir / "boot.png"), png));
    // The loops below index both buffers with these fixed dimensions.
    ASSERT_EQ(png.width, 336u);
    ASSERT_EQ(png.height, 270u);
    size_t differ = 0, lit = 0;
    for (size_t y = 0; y < 270; ++y)
        for (size_t x = 0; x < 336; ++x) {
            // Each PNG row keeps a leading filter byte before its 336 RGB triples, 1009 bytes in
            // all. Pixel x 2, y 1 starts at 1009 + 1 + 6 = 1016.
            const uint8_t* p = &png.rows[y * (336 * 3 + 1) + 1 + 3 * x];
            const uint8_t* b = &bmp[54 + ((269 - y) * 336 + x) * 4]; // blue, green, red
            // Counts a pixel once however many of its channels differ; the indexes cross because
            // the bitmap stores blue first.
            differ += p[0] != b[2] || p[1] != b[1] || p[2] != b[0];
            lit += p[0] + p[1] + p[2] != 0;
        }
    EXPECT_EQ(differ, 0u);
    // Two black pictures would also agree, so a minimum of lit pixels is required.
    EXPECT_GT(lit, 1000u) << "the banner is on the screen";
}

} // namespace
} // namespace quibel::test
