/*
 * Checks how command_line_parse turns a list of arguments into settings, a file name or an error,
 * by running tables of argument lists through it. The accepted lists must leave the error empty
 * and match each field; the refused ones must give a reason that fits on one line. The help text
 * is checked for the options and file types it has to mention.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/command_line.h"

namespace quibel {
namespace {

TEST(CommandLine, OptionsAndOneFile) {
    using L = Language;
    using R = BasicRom;
    using M = RamExpansion;
    // An option that isn't given stays empty, which keeps it apart from one that names a value.
    constexpr std::nullopt_t none = std::nullopt;
    // The --ram figure is 16 more than the expansion it selects: 48 gives plus_32k and 32 gives
    // plus_16k. A value may follow "=" or be the next argument, and after "--" even
    // "--odd-name.k7" is a file.
    struct Case {
        std::vector<std::string> args;
        std::optional<Language> language;
        std::optional<BasicRom> rom;
        std::optional<RamExpansion> ram;
        bool fullscreen;
        std::string file;
    } cases[] = {
        {{}, none, none, none, false, ""},
        {{"game.k7"}, none, none, none, false, "game.k7"},
        {{"--fullscreen", "--language", "en", "a.mrx"}, L::english, none, none, true, "a.mrx"},
        {{"--rom=1.0", "--ram", "48", "--language=fr"},
         L::french,
         R::basic_10,
         M::plus_32k,
         false,
         ""},
        {{"--rom", "user", "--ram=32"}, none, R::user, M::plus_16k, false, ""},
        {{"--rom", "1", "--", "--odd-name.k7"}, none, R::basic_11, none, false, "--odd-name.k7"},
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

TEST(CommandLine, MistakesAreOneLineReasons) {
    // In order: an unknown value, a missing value, two more unknown values, an unknown option, a
    // second file, and a value given to an option that takes none.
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
