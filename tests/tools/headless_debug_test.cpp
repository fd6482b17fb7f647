// The tool's debugging options and debug scripts, run as a program on BASIC
// 1.1: their output format, and the exit statuses of a script (passed, an
// expect that fails, a stop that does not come, a bad line, quit N).
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.h"
#include "support/test_env.h"

namespace quibel::test {
namespace {

// Starts the tool as a child process for every check and compares its exit status, standard output
// and standard error with fixed text. Input files go through file_put into a temporary folder that
// is also the tool's working directory, so arguments name them without a path. run_script adds the
// step of saving a debug script as s.txt, which is why script errors begin with that name. State
// passes between commands within one run, not from one run to the next.
void file_put(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A small program at 5000h and its symbols beside it:
//   start: LD A,20h ; LD HL,1234h ; LD (4800h),A ; done: RET
void put_program(const TempDir& dir) {
    // The length 9 is needed because the seventh byte is 00: built from the bare literal, the
    // string would end after six bytes.
    file_put(dir / "prog.bin", std::string("\x3E\x20\x21\x34\x12\x32\x00\x48\xC9", 9));
    // The three instructions before RET take 2 + 3 + 3 bytes, which puts done at 5008h. The tests
    // use these names without --symbols, so the file must keep the stem of prog.bin.
    file_put(dir / "prog.sym", "start = $5000\ndone = $5008\n");
}

// Options in `before` precede --debug-script, so a --load-bin passed there comes ahead of the
// script that uses its symbols.
ToolRun run_script(const std::filesystem::path& fw, const TempDir& dir, const std::string& script,
                   std::vector<std::string> before = {}) {
    file_put(dir / "s.txt", script);
    std::vector<std::string> args = {"--firmware", fw.string(), "--seconds", "1"};
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), {"--debug-script", "s.txt"});
    return run_tool(args, dir.path());
}

TEST(HeadlessDebug, MemoryRegistersAndDisassemblyInTheirFormat) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    put_program(dir);
    // Order matters here: the second --peek shows what --poke has just stored, and --jump comes
    // before --regs so that PC reads 5000.
    ToolRun r = run_tool({"--firmware", fw.string(), "--seconds", "1", "--load-bin",
                          "prog.bin@0x5000", "--peek", "start,9", "--poke", "0x5100,01 02,03",
                          "--peek", "$5100,3", "--jump", "start", "--regs"},
                         dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    std::string line;
    std::getline(out, line);
    // The text column starts at a fixed place: nine bytes take 26 characters and 23 spaces bring
    // that to 49, just as 8 + 41 does for the three bytes below. Bytes that are not printable show
    // as dots.
    EXPECT_EQ(line, "5000  3E 20 21 34 12 32 00 48 C9" + std::string(23, ' ') + "> !4.2.H.");
    std::getline(out, line);
    EXPECT_EQ(line, "5100  01 02 03" + std::string(41, ' ') + "...");
    std::getline(out, line);
    // The pattern must match the whole line. PC, IM and HALT have fixed values, while the other
    // registers may hold anything of the right width.
    EXPECT_TRUE(std::regex_match(
        line, std::regex("PC=5000 SP=[0-9A-F]{4} AF=[0-9A-F]{4} BC=[0-9A-F]{4} DE=[0-9A-F]{4} "
                         "HL=[0-9A-F]{4} IX=[0-9A-F]{4} IY=[0-9A-F]{4} AF'=[0-9A-F]{4} "
                         "BC'=[0-9A-F]{4} DE'=[0-9A-F]{4} HL'=[0-9A-F]{4} I=[0-9A-F]{2} "
                         "R=[0-9A-F]{2} IM=1 IFF1=[01] IFF2=[01] WZ=[0-9A-F]{4} HALT=0 "
                         "FLAGS=[-S][-Z][-5][-H][-3][-P][-N][-C]")))
        << line;

    // The 4 counts instructions, not bytes: four lines come back, covering nine bytes.
    r = run_script(fw, dir, "disasm start,4\n", {"--load-bin", "prog.bin@0x5000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5000  3E20      LD A,20h                  ; start\n"
                     "5002  213412    LD HL,1234h\n"
                     "5005  320048    LD (sysvar_irq_ticks),A\n" // BASIC 1.1's own symbols
                     "5008  C9        RET                       ; done\n");
}

TEST(HeadlessDebug, ScriptStatusesNameTheLine) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    // In the first case the word at start has its low byte changed from 3E to 07, so w[start] is
    // 2007h and adding 1 gives 8200. Blank lines count in the reported position, hence s.txt:3 in
    // the second.
    struct Case {
        const char* script;
        int status;
        // An unknown command or a surplus argument is caught before anything runs, so the earlier
        // print leaves no output. A malformed expression is found when its line is reached, after
        // "1 = 1" has been printed.
        const char* out; // expected standard output
        const char* err; // found in standard error
    } cases[] = {
        {"# set, then look\nset A=0x20\nset [0x5000]=7\nexpect A == 32 && [$5000] == 7\n"
         "print w[start] + 1\n",
         0, "w[start] + 1 = 8200 (0x2008)\n", ""},
        {"set A=1\n\nexpect A == 2\nprint A\n", 1, "", "s.txt:3: expect A == 2 failed"},
        {"continue 0.2\nprint A\n", 3, "", "s.txt:1: continue: the debugger did not stop"},
        {"print A\nfrobnicate 1\n", 2, "", "s.txt:2: unknown command \"frobnicate\""},
        {"print A\nregs 1\n", 2, "", "s.txt:2: regs takes no argument"},
        {"print 1\nexpect (A\n", 2, "1 = 1 (0x1)\n", "s.txt:2: \"(A\", column 3: missing ')'"},
        {"set Q=1\n", 2, "", "s.txt:1: no register is named \"Q\""},
        {"print 2\nquit 5\nprint 3\n", 5, "2 = 2 (0x2)\n", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        put_program(dir);
        const ToolRun r = run_script(fw, dir, c.script, {"--load-bin", "prog.bin@0x5000"});
        EXPECT_EQ(r.status, c.status) << c.script << r.err;
        EXPECT_EQ(r.out, c.out) << c.script;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.script << r.err;
    }
}

TEST(HeadlessDebug, UntilBreakTimesOutAndSymbolProblemsAreWarnings) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    // No breakpoint is set, so the wait can end only by the timeout, with the same status 3 as a
    // script's continue that does not stop.
    ToolRun r =
        run_tool({"--firmware", fw.string(), "--until-break", "--timeout", "0.2"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("did not stop within 0.2"), std::string::npos) << r.err;

    file_put(dir / "bad.sym", "good = $5000\nnot a symbol\n");
    // The bad second line costs a warning, but the symbol read from the first line still resolves
    // in --peek.
    r = run_tool({"--firmware", fw.string(), "--symbols", "bad.sym", "--peek", "good"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("bad.sym line 2: "), std::string::npos) << r.err;
    // Only the address is compared, as no program was loaded to fix the bytes after it.
    EXPECT_EQ(r.out.substr(0, 6), "5000  ");

    // Malformed arguments give status 2. prog.bin does not exist in this folder, yet its case
    // expects 2 rather than 1, so the missing @ADDR must be reported before the file is opened.
    struct Bad {
        std::vector<std::string> args;
        const char* err;
    } bad[] = {
        {{"--peek", "nowhere"}, "--peek: \"nowhere\", column 1: unknown name"},
        {{"--poke", "0x5000,123"}, "--poke: each byte takes two hex digits"},
        {{"--watch", "0x5000:x"}, "--watch: the access is r, w or rw"},
        {{"--watch", "port:0x100"}, "--watch: a port is a byte"},
        {{"--load-bin", "prog.bin"}, "--load-bin: needs FILE@ADDR"},
        {{"--jump", "0x10000"}, "not an address from 0 to 0xFFFF"},
        {{"--until-break", "5", "x"}, "--until-break must be followed by --timeout S"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args = {"--firmware", fw.string()};
        args.insert(args.end(), b.args.begin(), b.args.end());
        r = run_tool(args, dir.path());
        EXPECT_EQ(r.status, 2) << b.args[0];
        EXPECT_NE(r.err.find(b.err), std::string::npos) << b.args[0] << ": " << r.err;
    }
    // These arguments are well formed but name absent files, which gives status 1 instead of 2.
    r = run_tool({"--firmware", fw.string(), "--load-bin", "missing.bin@0x5000"}, dir.path());
    EXPECT_EQ(r.status, 1);
    r = run_tool({"--firmware", fw.string(), "--debug-script", "missing.txt"}, dir.path());
    EXPECT_EQ(r.status, 1);
}

} // namespace
} // namespace quibel::test
