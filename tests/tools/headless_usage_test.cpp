// The tool's command line without firmware: usage errors, the missing
// firmware status, the help.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.h"
#include "support/test_env.h"

namespace quibel::test {
namespace {

// Counts newline characters, so a last line without one adds nothing: a result of 1 means the text
// holds exactly one newline.
size_t count_lines(const std::string& s) {
    size_t n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// The runs share one fresh folder, and no firmware is named: each command line has to be refused
// with status 2 before firmware matters, since a missing image would give status 4.
TEST(HeadlessUsage, BadCommandLinesExitWithStatus2AndOneLine) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--no-such-option"},
        {"--seconds"},
        {"--seconds", "soon"},
        {"--seconds", "-1"},
        {"--clock", "100", "--seconds", "1"},
        {"--clock", "0x1000"},
        {"--rom", "3"},
        {"--seconds", "1", "--rom", "0"}, // configuration after a step
        {"--until-text", "Ok", "--after", "5"},
        {"--language", "de"},
    };
    for (const auto& args : cases) {
        ToolRun r = run_tool(args, dir.path());
        // Several cases start with the same option, so this label alone does not tell them apart;
        // the error text printed beside it does.
        std::string shown = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(count_lines(r.err), 1u) << shown << ": " << r.err;
        // rfind with position 0 can match only at the start of the text, which makes this a prefix
        // test.
        EXPECT_EQ(r.err.rfind("quibel-headless: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << shown;
    }
}

TEST(HeadlessUsage, MissingFirmwareExitsWithStatus4NamingTheImage) {
    TempDir dir;
    // The folder exists but holds no images, so the failures below come from the missing files and
    // not from a missing folder.
    std::filesystem::create_directory(dir / "empty");
    ToolRun r = run_tool({"--firmware", "empty", "--seconds", "1"}, dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("basic11.rom"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("vxdos"), std::string::npos) << "only what the run needs: " << r.err;

    // Choosing another ROM changes the image named in the message: basic10.rom here, basic11.rom
    // when no --rom is given.
    r = run_tool({"--firmware", "empty", "--rom", "0", "--seconds", "1"}, dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("basic10.rom"), std::string::npos) << r.err;

    r = run_tool({"--rom", "2", "--seconds", "1"}, dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("quibel.rom"), std::string::npos) << r.err;

    // Configuration alone does not start the machine: nothing is missing.
    // Numbers are decimal: 0400 is 400 kHz (in octal it would be too slow).
    r = run_tool({"--firmware", "empty", "--clock", "0400"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(HeadlessUsage, HelpListsEveryOption) {
    TempDir dir;
    // --help wins even after a step that would need firmware: the status is 0, not 4.
    ToolRun r = run_tool({"--seconds", "1", "--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"--firmware", "--rom", "--ram", "--clock", "--seconds", "--until-text",
                             "--screen-text", "--screenshot", "--stats"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
}

} // namespace
} // namespace quibel::test
