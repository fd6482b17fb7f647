// The README's debugging example, taken from the README itself and run as
// a user would: assembled with pasmo, then loaded, stopped and checked by
// the headless tool. Skipped, saying why, without pasmo.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.h"
#include "support/test_env.h"

namespace quibel::test {
namespace {

// The fenced blocks that follow a "<!-- example NAME -->" line, by NAME.
std::map<std::string, std::string> examples(const std::string& readme) {
    std::map<std::string, std::string> out;
    std::istringstream in(readme);
    std::string line, name;
    bool inside = false;
    std::string body;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix. The marker's opening is 13 characters long, so
        // for "<!-- example sum.asm -->" the end is found at 20 and the name is the 7 characters
        // between.
        if (!inside && line.rfind("<!-- example ", 0) == 0) {
            name = line.substr(13, line.find(" -->") - 13);
        } else if (!name.empty() && !inside && line.rfind("```", 0) == 0) {
            // Entered only with a name pending, so fences without a marker are passed over. Text
            // after the backticks, such as a language, is ignored.
            inside = true;
            body.clear();
        } else if (inside && line.rfind("```", 0) == 0) {
            // A block is stored at its closing fence, so an unclosed one is dropped and a repeated
            // name keeps the last body. Clearing the name stops the next unmarked fence from being
            // taken.
            out[name] = body;
            inside = false;
            name.clear();
        } else if (inside) {
            body += line + "\n";
        }
    }
    return out;
}

// Splits on white space alone, with no shell quoting, so a tool command in the README cannot carry
// an argument containing spaces.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool pasmo_found() {
    return std::system("command -v pasmo >/dev/null 2>&1") == 0;
}

TEST(ReadmeExample, AssembleLoadBreakAndCheck) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    if (!pasmo_found())
        GTEST_SKIP() << "pasmo is not installed (scripts/setup.sh installs it)";
    std::ifstream in(std::string(QUIBEL_SOURCE_DIR) + "/README.md");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string readme((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const std::map<std::string, std::string> blocks = examples(readme);
    // These checks must come first because at() below throws on a missing name. An unreadable
    // README also ends here, as it yields no blocks.
    ASSERT_EQ(blocks.count("sum.asm"), 1u);
    ASSERT_EQ(blocks.count("sum.dbg"), 1u);
    ASSERT_EQ(blocks.count("commands"), 1u);

    TempDir dir;
    for (const char* name : {"sum.asm", "sum.dbg"})
        std::ofstream(dir / name, std::ios::binary) << blocks.at(name);
    std::istringstream commands(blocks.at("commands"));
    std::string line;
    int ran = 0;
    while (std::getline(commands, line)) {
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "pasmo") {
            // The shell starts in the temporary folder, so what pasmo writes there is found by the
            // tool command that follows.
            const std::string cmd = "cd '" + dir.path().string() + "' && " + line;
            ASSERT_EQ(std::system(cmd.c_str()), 0) << line;
        } else {
            ASSERT_NE(w[0].find("quibel-headless"), std::string::npos) << line;
            // The README's program name is dropped because run_tool supplies the executable, and
            // the firmware option takes its place.
            w.erase(w.begin());
            w.insert(w.begin(), {"--firmware", fw.string()});
            const ToolRun r = run_tool(w, dir.path());
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "stop: breakpoint id=1 pc=5009 label=done")
                << r.out;
            EXPECT_NE(r.out.find("5003  80        ADD B                     ; loop"),
                      std::string::npos)
                << r.out;
        }
        ++ran;
    }
    // Guards against a commands block that is empty or has lost a line, which would otherwise pass
    // without checking anything.
    EXPECT_EQ(ran, 2);
}

} // namespace
} // namespace quibel::test
