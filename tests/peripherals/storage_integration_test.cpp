// The storage peripherals with the real BASIC 1.1 ROM, driven through the
// headless tool: CSAVE/CLOAD on a K7 image, LPRINT to the printer file, and
// a snapshot restored in a fresh process.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace {

// Each test drives the emulator as a separate process and judges it from outside, by its exit
// status, its captured text and the files it leaves. A test builds an argument list that reads as
// a script (mount, type, let time pass, dump the screen), headless() turns it into a shell
// command, and the result comes back as a ToolRun. The order of the arguments is therefore part of
// the test. State passes from one run to the next only through files in the test's own TempDir,
// which is how a second run stands for a fresh machine.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. The double
// quotes and carriage returns of typed BASIC lines pass through unchanged.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool from cwd and waits for it to end. Joining with && means a failed cd gives a
// nonzero status instead of a run in the wrong folder.
ToolRun headless(const std::filesystem::path& firmware, const std::filesystem::path& cwd,
                 const std::vector<std::string>& args, bool with_errors = false) {
    std::string command = "cd " + quote(cwd.string()) + " && " + quote(QUIBEL_HEADLESS_PATH) +
                          " --firmware " + quote(firmware.string());
    for (const std::string& a : args)
        command += " " + quote(a);
    // Errors are dropped by default so that out holds standard output alone; the snapshot test
    // cuts that text in half and would be upset by a stray message. Tests that check a refusal
    // pass with_errors to get both streams in out.
    command += with_errors ? " 2>&1" : " 2>/dev/null";
    ToolRun run;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return run;
    std::array<char, 4096> buf{};
    size_t n;
    // The pipe is drained to its end before pclose, since a tool with much to print would
    // otherwise block or be cut off. Appending n bytes keeps short reads exact.
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        run.out.append(buf.data(), n);
    int status = pclose(p);
    // pclose gives a wait status, not an exit code. A shell that did not exit normally leaves -1,
    // the same value as a failed popen, so neither can pass for success.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Counts matches that may overlap, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(StorageWithBasic, CsaveThenCloadGivesTheSameProgram) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    quibel::test::TempDir dir;
    const std::string tape = (dir / "new.k7").string();
    ToolRun a = headless(firmware, dir.path(),
                         {"--seconds",
                          "3",
                          "--tape",
                          tape,
                          "--tape-write",
                          "--type",
                          "10 PRINT \"QUIBEL\";6*7\r",
                          "--type",
                          "RUN\r",
                          "--seconds",
                          "1",
                          "--type",
                          "CSAVE \"DEMO\"\r",
                          "--seconds",
                          "5",
                          "--type",
                          "NEW\r",
                          "--tape-rewind",
                          "--type",
                          "CLOAD\r",
                          "--seconds",
                          "5",
                          "--type",
                          "RUN\r",
                          "--seconds",
                          "1",
                          "--screen-text",
                          "--tape-list"});
    ASSERT_EQ(a.status, 0) << a.out;
    // One match comes from the RUN before CSAVE, the other from the RUN after NEW and CLOAD, both
    // still on the screen. The typed line holds 6*7 rather than 42, so it adds no match.
    EXPECT_EQ(count(a.out, "QUIBEL 42"), 2u) << a.out;
    EXPECT_NE(a.out.find("0000 : DEMO\t"), std::string::npos) << a.out;
    ASSERT_GT(std::filesystem::file_size(tape), 32u) << "written back at exit";

    // A fresh machine loads it from the file.
    ToolRun b = headless(firmware, dir.path(),
                         {"--seconds", "3", "--tape", tape, "--type", "CLOAD\r", "--seconds", "5",
                          "--type", "RUN\r", "--seconds", "1", "--screen-text"});
    // Only this run's own output can be on the screen, hence one match where the first run had
    // two.
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(count(b.out, "QUIBEL 42"), 1u) << b.out;
}

// After CLOAD the ROM stops before the trailer of the recording it loaded; a
// CSAVE then must not write its header there, or a later CLOAD skipping the
// first recording reads through the second one's header.
TEST(StorageWithBasic, ARecordingSavedAfterALoadIsFoundByName) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    quibel::test::TempDir dir;
    const std::string tape = (dir / "two.k7").string();
    ToolRun a = headless(firmware, dir.path(),
                         {"--seconds",
                          "3",
                          "--tape",
                          tape,
                          "--tape-write",
                          "--type",
                          "10 PRINT \"CCC\"\r",
                          "--type",
                          "CSAVE\"CCC\"\r",
                          "--seconds",
                          "3",
                          "--type",
                          "NEW\r",
                          "--tape-rewind",
                          "--type",
                          "CLOAD\"CCC\"\r",
                          "--seconds",
                          "4",
                          "--type",
                          "NEW\r",
                          "--type",
                          "10 PRINT \"FOUR\"\r",
                          "--type",
                          "CSAVE\"DDD\"\r",
                          "--seconds",
                          "3",
                          "--tape-list"});
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_NE(a.out.find("0000 : DDD\t"), std::string::npos) << a.out;

    // DDD is the case at risk, as CLOAD must pass over the whole first recording to reach it. CCC
    // then shows that the second CSAVE left the first recording intact.
    for (const char* name : {"DDD", "CCC"}) {
        SCOPED_TRACE(name);
        ToolRun b = headless(firmware, dir.path(),
                             {"--seconds", "3", "--tape", tape, "--type",
                              std::string("CLOAD\"") + name + "\"\r", "--seconds", "6", "--type",
                              "RUN\r", "--seconds", "1", "--screen-text"});
        ASSERT_EQ(b.status, 0);
        EXPECT_NE(b.out.find(std::string("Trouvé:") + name), std::string::npos) << b.out;
        // The std::string makes this a comparison of text; two const char* would compare
        // addresses.
        const std::string printed = name == std::string("DDD") ? "FOUR" : "CCC";
        // The output is looked for right after RUN because the "Trouvé:CCC" message already
        // contains CCC, so a bare search would succeed even if the program printed nothing.
        EXPECT_NE(b.out.find(" RUN\n " + printed + "\n"), std::string::npos) << b.out;
    }
}

// A tape written that way by earlier versions: the second header right
// after the first recording's data. It loads all the same.
TEST(StorageWithBasic, ATapeWithoutTrailerBetweenRecordingsStillLoads) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    quibel::test::TempDir dir;
    const std::vector<uint8_t> bytes = {
        0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0x20, 0x43, 0x43, 0x43,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfc, 0x49,
        0x0e, 0x00, 0x1d, 0x02, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6,
        0x08, 0x4a, 0x0a, 0x00, 0x94, 0x20, 0x22, 0x43, 0x43, 0x43, 0x22, 0x00, 0x00, 0x00,
        0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0xd3, 0x20, 0x44, 0x44, 0x44,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfc, 0x49,
        0x0f, 0x00, 0x91, 0x02, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6, 0xd6,
        0x09, 0x4a, 0x0a, 0x00, 0x94, 0x20, 0x22, 0x46, 0x4f, 0x55, 0x52, 0x22, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto tape = dir / "old.k7";
    std::FILE* f = std::fopen(tape.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered bytes, so it has to come before the tool opens the file.
    std::fclose(f);
    ToolRun b = headless(firmware, dir.path(),
                         {"--seconds", "3", "--tape", tape.string(), "--type", "CLOAD\"DDD\"\r",
                          "--seconds", "6", "--type", "RUN\r", "--seconds", "1", "--screen-text"});
    ASSERT_EQ(b.status, 0);
    EXPECT_NE(b.out.find("Trouvé:DDD"), std::string::npos) << b.out;
    EXPECT_NE(b.out.find(" RUN\n FOUR\n"), std::string::npos) << b.out;
    EXPECT_EQ(quibel::test::read_file(tape), bytes) << "a read-only use changes nothing";
}

// A long path is a path like any other; a name the file system cannot hold
// is refused with the reason, and nothing is made.
TEST(StorageWithBasic, LongTapePathsAreUsedAndImpossibleNamesRefused) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    quibel::test::TempDir dir;
    // Each part of the path stays under the usual 255-byte limit for one name (200, then 100 + 3),
    // while the whole path passes 300 characters.
    const auto folder = dir / std::string(200, 'a');
    std::filesystem::create_directory(folder);
    const auto tape = folder / (std::string(100, 'b') + ".k7");
    ToolRun r = headless(firmware, dir.path(), {"--tape", tape.string(), "--seconds", "0.1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists(tape));

    // 300 + 3 characters exceed what one name may hold, so creating the file fails whatever the
    // folder.
    const auto impossible = folder / (std::string(300, 'c') + ".k7");
    r = headless(firmware, dir.path(), {"--tape", impossible.string(), "--seconds", "0.1"}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("file name too long"), std::string::npos) << r.out;
    // The single entry is the tape from the first run; a leftover temporary file would raise the
    // count too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(StorageWithBasic, AFailedWriteBackIsToldAndExitsWith1) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    quibel::test::TempDir dir;
    const auto disk = dir / "disk";
    std::filesystem::create_directory(disk);
    // Mounting needs privileges, so an ordinary user's run skips here, before the guard below
    // exists and could unmount anything.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "): this case needs root";
    // Locals are destroyed in reverse order, so this unmounts before dir goes away, also when an
    // ASSERT leaves the test early. MNT_DETACH detaches the mount even if something still uses it.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk.string()};
    const std::string tape = (disk / "full.k7").string();
    {
        std::FILE* fill = std::fopen((disk / "filler").c_str(), "wb");
        ASSERT_NE(fill, nullptr);
        // 4096 bytes take up the whole 4k mount, leaving no room for the recording's data.
        std::vector<char> block(4096, 1);
        std::fwrite(block.data(), 1, block.size(), fill);
        std::fclose(fill);
    }
    const std::vector<std::string> record = {"--seconds",
                                             "3",
                                             "--tape",
                                             tape,
                                             "--tape-write",
                                             "--type",
                                             "10 PRINT 1\r",
                                             "--type",
                                             "CSAVE\"A\"\r",
                                             "--seconds",
                                             "3"};
    ToolRun a = headless(firmware, dir.path(), record, true);
    EXPECT_EQ(a.status, 1) << a.out;
    EXPECT_NE(a.out.find("no space left on device"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find(tape), std::string::npos) << a.out;

    // Mounting a second tape first has to write back the first, which fails again. The new tape
    // lies outside the full mount, so lack of space cannot be why it is refused.
    std::vector<std::string> then_other = record;
    then_other.insert(then_other.end(), {"--tape", (dir / "other.k7").string()});
    ToolRun b = headless(firmware, dir.path(), then_other, true);
    EXPECT_EQ(b.status, 1) << b.out;
    EXPECT_NE(b.out.find("cannot mount the tape"), std::string::npos) << b.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "other.k7")) << "the recording stays mounted";
}

TEST(StorageWithBasic, LprintWritesThePrinterFile) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    quibel::test::TempDir dir;
    std::filesystem::create_directory(dir / "printer");
    ToolRun a = headless(firmware, dir.path(),
                         {"--printer-dir", (dir / "printer").string(), "--seconds", "3", "--type",
                          "LPRINT \"HELLO\";12\r", "--seconds", "1"});
    ASSERT_EQ(a.status, 0);
    auto bytes = quibel::test::read_file(dir / "printer" / "quibel-printer.txt");
    // BASIC puts a space before a positive number, which gives "HELLO 12" although the semicolon
    // adds nothing.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "HELLO 12\r\n");
}

TEST(StorageWithBasic, SnapshotRestoredInAFreshProcessContinuesTheProgram) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    quibel::test::TempDir dir;
    const std::string snap = (dir / "run.mrx").string();
    ToolRun a =
        headless(firmware, dir.path(),
                 {"--seconds", "3", "--type", "10 A=A+1:PRINT A;:IF A<300 THEN 10\r", "--type",
                  "20 PRINT \"DONE\"\r", "--type", "RUN\r", "--seconds", "0.5", "--snapshot-save",
                  snap, "--screen-text", "--seconds", "10", "--screen-text"});
    ASSERT_EQ(a.status, 0);
    // The cut at the middle relies on both screen dumps having the same length in bytes.
    const std::string at_save = a.out.substr(0, a.out.size() / 2);
    const std::string uninterrupted = a.out.substr(a.out.size() / 2);
    // The semicolon after PRINT A keeps DONE on the line of the last number, so "300DONE" appears
    // only once the loop has ended. Finding it here would mean the snapshot caught a finished
    // program and proved nothing.
    ASSERT_EQ(at_save.find("300DONE"), std::string::npos) << "saved while running";
    ASSERT_NE(uninterrupted.find("300DONE"), std::string::npos);
    // Pins the exact file size, so a change to the snapshot layout that alters it fails here.
    EXPECT_EQ(std::filesystem::file_size(snap), 66349u);

    // Restored just after start-up, while the ROM is still busy with its
    // own screen.
    ToolRun b = headless(firmware, dir.path(),
                         {"--seconds", "0.1", "--snapshot-load", snap, "--screen-text", "--seconds",
                          "10", "--screen-text"});
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.out.substr(0, b.out.size() / 2), at_save);
    // Both processes run 10 seconds past the snapshot, so the screens must match exactly, not
    // merely both show DONE.
    EXPECT_EQ(b.out.substr(b.out.size() / 2), uninterrupted);
}

} // namespace
