// The tool's debugging options and scripts that run the machine to a stop,
// on BASIC 1.1 with a small routine called from it: breakpoints by symbol,
// watchpoints, steps, the trace file, and the exit statuses around them.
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

// The temporary stream closes at the end of the statement, so the file is complete before the tool
// starts. Binary mode keeps the program's 0A byte as it is on every platform.
void file_put(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing trace shows up as a wrong
// line count in the caller.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final line feed adds no empty entry, so the size is the number of lines printed, which the
// tests compare exactly.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// 5000 start: LD B,10 ; XOR A ; 5003 loop: ADD A,B ; DJNZ loop ;
// 5006 LD (result),A ; 5009 done: RET ; 500A result: DEFB 0
void put_program(const TempDir& dir) {
    // The length of 11 is needed because the last byte is a NUL, where a plain C string would end.
    // The DJNZ offset FD is -3, counted from 5006, which leads back to loop.
    file_put(dir / "sum.bin", std::string("\x06\x0A\xAF\x80\x10\xFD\x32\x0A\x50\xC9\x00", 11));
    // These addresses must follow the bytes above: the tests use the names in scripts and expect
    // them as labels in the output.
    file_put(dir / "sum.sym", "start EQU 05000H\nloop EQU 05003H\ndone EQU 05009H\n"
                              "result EQU 0500AH\n");
}

// The machine runs for one second before the routine is loaded and called, and the caller's
// options come after that. No option names sum.sym, yet start is given by name: the symbol file
// has to stay beside sum.bin under the same base name.
std::vector<std::string> with_program(const std::filesystem::path& fw,
                                      std::vector<std::string> more) {
    std::vector<std::string> args = {"--firmware", fw.string(),      "--seconds", "1",
                                     "--load-bin", "sum.bin@0x5000", "--call",    "start"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(HeadlessDebugRun, ScriptStopsAtSymbolsStepsAndChecks) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    put_program(dir);
    // The loop adds B to A for B = 10 down to 1, giving 55. The first stop is before any ADD, the
    // step makes A 10, and the step over runs DJNZ, which leaves B at 9. Later A is set to 0x12,
    // so the condition A == 55 at done is false and only the watchpoint can end the last continue.
    file_put(dir / "s.dbg", "break loop\n"
                            "continue 2\n"
                            "expect B == 10 && A == 0\n"
                            "step\n"
                            "expect A == 10\n"
                            "over\n"
                            "expect PC == loop && B == 9\n"
                            "delete 1\n"
                            "break done,A == 55\n"
                            "continue 2\n"
                            "expect [result] == 55\n"
                            "set PC=0x5006\n"
                            "set A=0x12\n"
                            "watch result:w,VALUE == 0x12\n"
                            "continue 2\n"
                            "expect [result] == 0x12 && PC == done\n"
                            "regs\n");
    const ToolRun r = run_tool(with_program(fw, {"--debug-script", "s.dbg"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::vector<std::string> lines = lines_of(r.out);
    // Five stops and the register line: the other commands print nothing when they succeed, so an
    // extra line here means an unexpected stop.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "stop: breakpoint id=1 pc=5003 label=loop");
    EXPECT_EQ(lines[1], "stop: step pc=5004 label=loop+1");
    EXPECT_EQ(lines[2], "stop: breakpoint id=1 pc=5003 label=loop")
        << "the breakpoint at the DJNZ's target stops the step over";
    EXPECT_EQ(lines[3], "stop: breakpoint id=2 pc=5009 label=done");
    // The stop names the instruction that wrote, at 5006, while PC is already at 5009, as the
    // script's expect confirms. The id is 3 although breakpoint 1 was deleted: numbers are not
    // reused.
    EXPECT_EQ(lines[4], "stop: watchpoint id=3 pc=5006 write addr=500A value=12 label=loop+3");
    EXPECT_EQ(lines[5].substr(0, 8), "PC=5009 ");
}

TEST(HeadlessDebugRun, EventBreaksFromTheScriptAndTheOptions) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    // The tape's leader search is a ROM trap (its ED FE at 3AF3): the stop
    // comes after it has run, at its resume address.
    file_put(dir / "s.dbg", "break-on trap\n"
                            "set PC=0x3AF3\n"
                            "continue 1\n"
                            "expect PC == 0x3B47\n"
                            "break-on halt,opcode=EDFE\n"
                            "break-on none\n"
                            "continue 0.2\n");
    ToolRun r = run_tool({"--firmware", fw.string(), "--debug-script", "s.dbg"}, dir.path());
    EXPECT_EQ(r.status, 3) << r.err; // nothing left to stop it
    EXPECT_EQ(r.out, "stop: trap pc=3AF3 label=tape_find_leader\n");
    EXPECT_NE(r.err.find("s.dbg:7: continue: the debugger did not stop"), std::string::npos)
        << r.err;

    // The same kind of event is set from the command line here; the stop comes at the handler's
    // first address, and status 0 tells it from a timeout.
    r = run_tool(
        {"--firmware", fw.string(), "--break-on", "irq", "--until-break", "--timeout", "1"},
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stop: irq pc=0038 label=irq_handler\n");
    // An unknown event name, an odd number of hex digits and an opcode of three bytes. Each is
    // refused as a usage error, status 2, where EDFE with its two bytes was accepted above.
    for (const char* bad : {"irq,frob", "opcode=123", "opcode=ED0102"}) {
        r = run_tool({"--firmware", fw.string(), "--break-on", bad}, dir.path());
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--break-on: "), std::string::npos) << r.err;
    }
}

TEST(HeadlessDebugRun, HitCountsAndTheBreakList) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    put_program(dir);
    // A hit counts only while the condition holds. Passes with B from 10 to 5 are ignored, B = 4
    // is the first hit and B = 3 the second, which stops. The store to result has not run yet, so
    // the watchpoint still lists hits=0.
    file_put(dir / "s.dbg", "break loop,B < 5,hits=2\n"
                            "watch result:rw,hits=1\n"
                            "continue 2\n"
                            "expect B == 3\n"
                            "breaks\n"
                            "history 2\n");
    const ToolRun r = run_tool(with_program(fw, {"--debug-script", "s.dbg"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stop: breakpoint id=1 pc=5003 label=loop\n"
                     "break id=1 kind=exec range=5003..5003 hits=2 count=2 enabled=1 temporary=0 "
                     "cond=B < 5\n"
                     "break id=2 kind=rw range=500A..500A hits=0 count=1 enabled=1 temporary=0 "
                     "cond=\n"
                     "5004  10FD      DJNZ loop\n" // the history ends at PC
                     "5003  80        ADD B                     ; loop\n");

    // Zero hits could never be reached by counting, so the script is rejected with its file name
    // and line number.
    file_put(dir / "bad.dbg", "break loop,hits=0\n");
    const ToolRun bad = run_tool(with_program(fw, {"--debug-script", "bad.dbg"}), dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("bad.dbg:1: a hit count is hits=N"), std::string::npos) << bad.err;
}

TEST(HeadlessDebugRun, CallStackVideoAndCountersInBasic) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    file_put(dir / "s.dbg", "break key_scan\n"
                            "continue 2\n"
                            "stack\n"
                            "video\n"
                            "vmem 0x3FFE,2\n"
                            "stopwatch\n"
                            "step\n"
                            "counters\n");
    // No program is loaded: BASIC waiting for input calls key_scan by itself, which gives a real
    // call stack to print.
    const ToolRun r = run_tool(
        {"--firmware", fw.string(), "--seconds", "1", "--debug-script", "s.dbg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "stop: breakpoint id=1 pc=02A7 label=key_scan");
    // The innermost call first: key_read's CALL key_scan.
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex("#0 sp=[0-9A-F]{4} call=32B8 target=02A7 label=key_scan return=32BB")))
        << lines[1];
    // The depth of the stack is not fixed, so the frame lines are skipped by their leading # and
    // the later lines are found relative to at.
    size_t at = 2;
    while (at < lines.size() && lines[at][0] == '#')
        ++at;
    // Four lines must follow the frames, in script order: video, vmem, the step's stop and
    // counters. The stopwatch command prints none.
    ASSERT_LT(at + 3, lines.size()) << r.out;
    EXPECT_TRUE(std::regex_match(lines[at], std::regex("R0=[0-9A-F]{2} .* TGS=[0-9A-F]{2} MAT=.* "
                                                       "STATUS=[0-9A-F]{2} BUSY=[01]")))
        << lines[at];
    EXPECT_EQ(lines[at + 1].substr(0, 6), "3FFE  ") << lines[at + 1];
    EXPECT_EQ(lines[at + 2].substr(0, 11), "stop: step ") << lines[at + 2];
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(lines[at + 3], m,
                         std::regex("cycles=([0-9]+) stopwatch=([0-9]+) instructions=[0-9]+ "
                                    "frame=[0-9]+ line=[0-9]+")))
        << lines[at + 3];
    // The cycle count includes the second run before the script, unlike the stopwatch, which was
    // restarted just before the step.
    EXPECT_GT(std::stoull(m[1]), 4000000u);
    const unsigned long long one_step = std::stoull(m[2]);
    // The shortest Z80 instruction takes 4 T-states and the longest 23, so with the extra one the
    // range is 5 to 24.
    EXPECT_GE(one_step, 5u) << "an instruction's T-states and the one each is charged";
    EXPECT_LE(one_step, 24u);
}

TEST(HeadlessDebugRun, UntilBreakAndTheTraceOfTheRoutine) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    put_program(dir);
    ToolRun r = run_tool(with_program(fw, {"--trace", "t.txt", "--break", "done", "--until-break",
                                           "--timeout", "1", "--regs"}),
                         dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0], "stop: breakpoint id=1 pc=5009 label=done");
    EXPECT_EQ(out[1].substr(0, 11), "PC=5009 SP=");
    // 0x37 is 55, the sum left in A. The flags that follow it are not compared.
    EXPECT_NE(out[1].find(" AF=37"), std::string::npos) << out[1];

    // The routine's lines: LD B, XOR A, ten rounds of ADD and DJNZ, LD.
    std::vector<std::string> routine;
    // The trace also holds code outside the routine; lines are kept by the 50 that starts
    // addresses 5000 to 50FF.
    for (const std::string& l : lines_of(file_text(dir / "t.txt")))
        if (l.rfind("50", 0) == 0)
            routine.push_back(l);
    // 2 + 10 * 2 + 1 = 23. The RET at 5009 is missing because the breakpoint stops before it runs.
    ASSERT_EQ(routine.size(), 23u) << file_text(dir / "t.txt").substr(0, 2000);
    EXPECT_EQ(routine[0].substr(0, 40), "5000  060A      LD B,0Ah                ");
    EXPECT_NE(routine[0].find("  start"), std::string::npos) << routine[0];
    EXPECT_EQ(routine[3].substr(0, 29), "5004  10FD      DJNZ loop    ");
    // Index 3 is the first DJNZ. B still reads 0A, so a trace line shows the registers before its
    // instruction has run.
    EXPECT_NE(routine[3].find(" BC=0A"), std::string::npos) << routine[3];
    EXPECT_EQ(routine[22].substr(0, 29), "5006  320A50    LD (result),A");

    // Execution does not come to 0x4000 within the half second, so --until-break ends with the
    // timeout status.
    r = run_tool(with_program(fw, {"--break", "0x4000", "--until-break", "--timeout", "0.5"}),
                 dir.path());
    EXPECT_EQ(r.status, 3) << r.err;
}

} // namespace
} // namespace quibel::test
