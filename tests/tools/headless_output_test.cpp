// The tool's firmware table and its PNG screenshots.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.h"
#include "support/test_env.h"

namespace quibel::test {
namespace {

// The line of the table that starts with `label`.
std::string line_of(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return {};
    return text.substr(at, text.find('\n', at) - at);
}

TEST(HeadlessFirmwareList, EveryImageIsListedWithItsStateWithoutStarting) {
    TempDir dir;
    std::filesystem::create_directory(dir / "empty");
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
    const std::string basic = line_of(r.out, "BASIC 1.1");
    EXPECT_NE(basic.find("found"), std::string::npos) << r.out;
    EXPECT_NE(basic.find("58eccce33cc21fc17bc83921018f531b8001eda3"), std::string::npos);
    EXPECT_NE(line_of(r.out, "EF9345 charset").find("d0ef530be33bfc296314e7152302d95fdf9520fc"),
              std::string::npos)
        << r.out;
}

} // namespace
} // namespace quibel::test
