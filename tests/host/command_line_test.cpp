/*
 * Checks the command line parser through tables of argument lists, each parsed afresh and compared
 * field by field. Good input must leave the error empty; bad input must give a reason on a single
 * line. The help text is searched for the option names and file extensions it has to mention.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/command_line.h"

namespace quibel {
namespace {

// -1 means the option wasn't given, so 0 stays a real choice: "fr" and ROM "1.0" both give 0.
// Values may follow a space or an equals sign, and after "--" a name with leading dashes is a
// file.
TEST(CommandLine, OptionsAndOneFile) {
    struct Case {
        std::vector<std::string> args;
        int language, rom, ram;
        bool fullscreen;
        std::string file;
    } cases[] = {
        {{}, -1, -1, -1, false, ""},
        {{"game.k7"}, -1, -1, -1, false, "game.k7"},
        {{"--fullscreen", "--language", "en", "a.mrx"}, 1, -1, -1, true, "a.mrx"},
        {{"--rom=1.0", "--ram", "48", "--language=fr"}, 0, 0, 2, false, ""},
        {{"--rom", "user", "--ram=32"}, -1, 2, 1, false, ""},
        {{"--rom", "1", "--", "--odd-name.k7"}, -1, 1, -1, false, "--odd-name.k7"},
    };
    for (const Case& c : cases) {
        const CommandLine cl = command_line_parse(c.args);
        EXPECT_EQ(cl.error, "") << c.args.size();
        EXPECT_EQ(cl.language, c.language);
        EXPECT_EQ(cl.basic_rom, c.rom);
        EXPECT_EQ(cl.ram_expansion, c.ram);
        EXPECT_EQ(cl.fullscreen, c.fullscreen);
        EXPECT_EQ(cl.file, c.file);
    }
    EXPECT_TRUE(command_line_parse({"--help"}).help);
    EXPECT_TRUE(command_line_parse({"-h"}).help);
    EXPECT_TRUE(command_line_parse({"--version"}).version);
}

// Covers bad and missing values, an unknown option, a second file and a value given to a plain
// switch.
TEST(CommandLine, MistakesAreOneLineReasons) {
    const std::vector<std::vector<std::string>> cases = {
        {"--language", "de"}, {"--language"},   {"--rom", "2.0"},     {"--ram", "64"},
        {"--turbo"},          {"a.k7", "b.k7"}, {"--fullscreen=yes"},
    };
    for (const auto& args : cases) {
        const std::string error = command_line_parse(args).error;
        EXPECT_FALSE(error.empty()) << args[0];
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    const std::string help = command_line_help();
    for (const char* word : {"--help", "--version", "--fullscreen", "--language", "--rom", "--ram",
                             ".k7", ".mrx", ".sd", ".bas"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
} // namespace quibel
