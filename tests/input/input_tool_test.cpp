// The keyboard options of quibel-headless on the BASIC 1.1 ROM: typing on
// the matrix, typing through the keyboard simulation, DELTA, accents.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_env.h"

// Each test starts the headless tool as a child process, gives it a list of steps on its command
// line, and checks its exit status and the screen text it prints. InputTool::run() puts the
// firmware folder and the boot time ahead of the steps, run_tool() collects the output, and
// last_screen() with has_line() picks out the lines to compare. The tests share no machine: each
// run boots its own.
extern char** environ;

namespace {

// The status stays -1 if the tool could not be started or did not exit normally, which keeps it
// apart from the tool's own exit codes.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs the tool with `args` (no shell in between) and collects its output.
ToolRun run_tool(const std::vector<std::string>& args) {
    ToolRun r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    // Error messages are dropped, so the collected text holds standard output only.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::string tool = QUIBEL_HEADLESS;
    argv.push_back(tool.data());
    // posix_spawn takes non-const pointers, hence the copy. The pointers in argv refer to these
    // strings, which must stay unchanged until the call is done.
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's write end has to go before the reading starts: while it is open, read() would
    // not see the end of the output.
    close(fds[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        // The pipe is emptied before waitpid(), because a child blocked on a full pipe would not
        // exit.
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            r.out.append(buf, size_t(n));
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    close(fds[0]);
    return r;
}

// The screen lines of the last --screen-text, without trailing spaces.
std::vector<std::string> last_screen(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(start, end - start);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    // With two screens of 25 lines in the output, the first 25 of the 50 lines go and the later
    // screen remains.
    if (lines.size() > 25)
        lines.erase(lines.begin(), lines.end() - 25);
    return lines;
}

// Compares whole lines, leading spaces included, so the echo of a typed command does not pass for
// its result.
bool has_line(const std::vector<std::string>& screen, const std::string& line) {
    for (const auto& l : screen)
        if (l == line)
            return true;
    return false;
}

class InputTool : public ::testing::Test {
  protected:
    // Firmware folder, BASIC booted for 3 emulated seconds, then `steps`.
    ToolRun run(const std::filesystem::path& fw, std::vector<std::string> steps) {
        std::vector<std::string> args = {"--firmware", fw.string(), "--seconds", "3"};
        args.insert(args.end(), steps.begin(), steps.end());
        return run_tool(args);
    }
};

TEST_F(InputTool, KeysOnTheMatrixComputeTwoPlusTwo) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    // The doubled backslash sends the two characters \r to the tool, not a carriage return.
    const ToolRun r = run(fw, {"--keys", "PRINT 2+2\\r", "--seconds", "1", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto screen = last_screen(r.out);
    EXPECT_TRUE(has_line(screen, " PRINT 2+2")) << r.out;
    // One space starts the screen line and BASIC puts another before a positive number, hence two
    // before the 4.
    EXPECT_TRUE(has_line(screen, "  4")) << r.out;
}

TEST_F(InputTool, KeysTypeShiftedCharacters) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    const ToolRun r =
        run(fw, {"--keys", "PRINT \"(A.B)?;*/=<>!\"\\r", "--seconds", "1", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has_line(last_screen(r.out), " (A.B)?;*/=<>!")) << r.out;
}

TEST_F(InputTool, TypedListingRunsAndComputes) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    const char* listing[] = {
        "10 REM CHECKS",
        "20 S=0",
        "30 FOR I=1 TO 100",
        "40 S=S+I",
        "50 NEXT I",
        "60 PRINT \"SUM\";S",
        "70 Q=0",
        "80 FOR I=1 TO 20",
        "90 Q=Q+I*I",
        "100 NEXT I",
        "110 PRINT \"SQR\";Q",
        "120 A=0:B=1",
        "130 FOR I=1 TO 19",
        "140 C=A+B:A=B:B=C",
        "150 NEXT I",
        "160 PRINT \"FIB\";B",
        "170 X=1071:Y=462",
        "180 IF Y=0 THEN 210",
        "190 T=X-INT(X/Y)*Y:X=Y:Y=T",
        "200 GOTO 180",
        "210 PRINT \"GCD\";X",
        "220 N=0",
        "230 FOR P=2 TO 100",
        "240 D=2",
        "250 IF D*D>P THEN 280",
        "260 IF P-INT(P/D)*D=0 THEN 290",
        "270 D=D+1:GOTO 250",
        "280 N=N+1",
        "290 NEXT P",
        "300 PRINT \"PRI\";N:PRINT \"DO\";\"NE\"",
    };
    // As text files hold it: Windows, Linux and old Mac line ends in turn.
    const char* ends[] = {"\r\n", "\n", "\r"};
    std::string text;
    int n = 0;
    for (const char* line : listing)
        text += std::string(line) + ends[n++ % 3];
    // The listing prints "DO";"NE" in two parts, so its own echo does not contain DONE and the
    // wait ends only on the program's output.
    const ToolRun r = run(fw, {"--type", text, "--type", "RUN\\r", "--until-text", "DONE",
                               "--timeout", "120", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto screen = last_screen(r.out);
    // The sums of 1 to 100 and of the squares of 1 to 20, the 20th Fibonacci number, the greatest
    // common divisor of 1071 and 462 (remainders 147, 21, 0), and the count of primes up to 100.
    for (const char* expected : {" SUM 5050", " SQR 2870", " FIB 6765", " GCD 21", " PRI 25"})
        EXPECT_TRUE(has_line(screen, expected)) << expected << "\n" << r.out;
}

TEST_F(InputTool, DeltaWithCtrlMakesTheProgramReset) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    const std::vector<std::string> program = {"--type", "10 PRINT 7*6\\r20 GOTO 20\\rRUN\\r",
                                              "--seconds", "1"};
    // Each call boots a fresh machine and starts the looping program before the extra steps.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> steps = program;
        steps.insert(steps.end(), more.begin(), more.end());
        return run(fw, steps);
    };
    // DELTA alone: the program goes on looping, its output stays.
    const ToolRun alone = with({"--key", "DELTA", "--seconds", "0.2", "--key-up", "DELTA",
                                "--seconds", "1", "--screen-text"});
    ASSERT_EQ(alone.status, 0);
    auto screen = last_screen(alone.out);
    EXPECT_TRUE(has_line(screen, "  42")) << alone.out;
    EXPECT_EQ(screen.back(), "") << alone.out;

    // CTRL + DELTA: the ROM's program reset clears the screen and stops the
    // program, which stays in memory.
    const ToolRun reset = with({"--key", "CTRL", "--key", "DELTA", "--seconds", "0.2", "--key-up",
                                "DELTA", "--key-up", "CTRL", "--seconds", "1", "--screen-text",
                                "--keys", "LIST\\r", "--seconds", "1", "--screen-text"});
    ASSERT_EQ(reset.status, 0);
    // This is the second of the two screens, taken after LIST: a listing there shows that the
    // program stopped and is still in memory.
    screen = last_screen(reset.out);
    EXPECT_FALSE(has_line(screen, "  42")) << reset.out;
    EXPECT_TRUE(has_line(screen, " 10 PRINT 7*6")) << reset.out;
    EXPECT_TRUE(has_line(screen, " 20 GOTO 20")) << reset.out;
    EXPECT_TRUE(has_line(screen, " Ok!")) << reset.out;
}

TEST_F(InputTool, TypedEAcuteReachesBasicAsCode18) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    // The same letter in two encodings, UTF-8 (C3 A9) and the single Latin-1 byte E9; both must
    // give code 18.
    for (const char* text : {"PRINT ASC(\"\xC3\xA9\")\\r", "PRINT ASC(\"\xE9\")\\r"}) {
        const ToolRun r = run(fw, {"--type", text, "--seconds", "1", "--screen-text"});
        ASSERT_EQ(r.status, 0);
        EXPECT_TRUE(has_line(last_screen(r.out), "  18")) << r.out;
    }
}

TEST_F(InputTool, UnknownKeysAreUsageErrors) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    EXPECT_EQ(run(fw, {"--key", "NOKEY"}).status, 2);
    // Key names are case-sensitive: "ret" is refused although RET is a key.
    EXPECT_EQ(run(fw, {"--key-up", "ret"}).status, 2);
    // The accented letter that --type accepts is an error for --keys.
    EXPECT_EQ(run(fw, {"--keys", "\xC3\xA9"}).status, 2);
}

} // namespace
