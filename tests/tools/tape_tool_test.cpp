// quibel-tape as build scripts run it: its exit statuses and messages, and,
// with BASIC 1.1, a program typed and CSAVEd going through WAV and back to
// CLOAD and RUN, a listing made into the very bytes CSAVE writes, and that
// recording listed back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "peripherals/basic_listing.h"
#include "peripherals/tape_records.h"
#include "peripherals/tape_wav.h"
#include "support/test_env.h"

namespace quibel::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The status stays -1 when the program did not exit by itself, as when a signal ended it.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Quotes one word for the shell. Nothing is special between single quotes except the quote itself,
// which is written by closing the string, adding an escaped quote and opening it again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const std::filesystem::path& p) {
    const Bytes b = read_file(p);
    return std::string(b.begin(), b.end());
}

// Runs `program` with `args` in `dir`.
Outcome run(const char* program, const std::vector<std::string>& args, const TempDir& dir) {
    // The command goes through the shell, so folder, program and arguments are each quoted; typed
    // text such as CSAVE"DEMO" with its carriage return arrives unchanged. The redirections come
    // after the cd, which puts .out and .err inside the test's folder.
    std::string cmd = "cd " + quoted(dir.path().string()) + " && " + quoted(program);
    for (const std::string& a : args)
        cmd += " " + quoted(a);
    cmd += " >.out 2>.err";
    const int st = std::system(cmd.c_str());
    Outcome r;
    // std::system returns a wait status, not the exit code, so it has to be unpacked first.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // The next run in the same folder overwrites both files, so their text is taken now.
    r.out = slurp(dir / ".out");
    r.err = slurp(dir / ".err");
    return r;
}

Outcome tape(const std::vector<std::string>& args, const TempDir& dir) {
    return run(QUIBEL_TAPE_PATH, args, dir);
}

// The line of `text` holding `what`, empty when none does.
std::string line_with(const std::string& text, const std::string& what) {
    // Takes the first match and widens it to the line around it, without the newline. In "a\nONE
    // 14\n" a search for "ONE" matches at 2, the newline before it is at 1 and the one after at 8,
    // so 6 characters from 2 are returned. On a last line without a newline the length is too
    // large and substr stops at the end of the text.
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return "";
    const size_t begin = text.rfind('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       text.find('\n', at) - (begin == std::string::npos ? 0 : begin + 1));
}

// Binary mode keeps line ends as given, which matters for the listing written with CR LF below.
void write(const std::filesystem::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}
void write(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(TapeTool, ExitStatusesAndMessages) {
    TempDir dir;
    write(dir / "prog.bas", std::string("10 PRINT \"A\"\n20 GOTO 10\n"));
    // The three bytes from \xE2 on are one UTF-8 character, the euro sign. It stands in column 11
    // of the second line, hence the 2:11 expected below.
    write(dir / "bad.bas", std::string("10 PRINT\n20 PRINT \"\xE2\x82\xAC\"\n"));
    write(dir / "junk.k7", Bytes{1, 2, 3});
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end. The 16 bytes stop right after the "fmt " chunk name, so the file is cut
    // short.
    write(dir / "junk.wav", std::string("RIFF\x10\0\0\0WAVEfmt ", 16));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says; // in the error output
    };
    // Status 2 stands for a faulty command line and 1 for a file that cannot be used. The a.k7 and
    // a.wav inputs are not created: their cases expect the option to be refused, not the file to
    // be reported unreadable. TOOLONG has seven letters, one more than a name may have.
    const Case cases[] = {
        {{}, 2, "no command"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"list"}, 2, "list takes one file"},
        {{"list", "missing.k7"}, 1, "missing.k7: the file cannot be read"},
        {{"list", "junk.k7"}, 1, "no recording found"},
        {{"list", "junk.wav"}, 1, "cut short"},
        {{"k72wav", "prog.k7"}, 2, "k72wav takes"},
        {{"k72wav", "a.k7", "b.wav", "--rate", "4000"}, 2, "bad option --rate 4000"},
        {{"k72wav", "a.k7", "b.wav", "--bits", "12"}, 2, "bad option --bits 12"},
        {{"k72wav", "a.k7", "b.wav", "--rate"}, 2, "--rate needs a value"},
        {{"wav2k7", "junk.wav", "out.k7"}, 1, "cut short"},
        {{"wav2k7", "a.wav", "b.k7", "--channel", "x"}, 2, "bad option"},
        {{"bas2k7", "bad.bas", "out.k7", "BAD"}, 1, "bad.bas:2:11: a character the VG5000"},
        {{"bas2k7", "prog.bas", "out.k7", "TOOLONG"}, 2, "at most six"},
        {{"basic", "junk.k7"}, 1, "no BASIC recording"},
    };
    for (const Case& c : cases) {
        const Outcome r = tape(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.args.size() << " " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Three of the cases name out.k7 as their output; a failed conversion must not leave a file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.k7"));
}

TEST(TapeTool, ListingsTapesAndWavsRoundTrip) {
    TempDir dir;
    write(dir / "one.bas", std::string("10 PRINT \"ONE\"\n"));
    // This listing ends its lines with CR LF, the first one with LF alone; both must be accepted.
    write(dir / "two.bas", std::string("10 PRINT \"TWO\"\r\n20 GOTO 10\r\n"));
    ASSERT_EQ(tape({"bas2k7", "one.bas", "t.k7", "ONE"}, dir).status, 0);
    ASSERT_EQ(tape({"bas2k7", "two.bas", "t.k7", "TWO"}, dir).status, 0); // appended
    Outcome r = tape({"list", "t.k7"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(line_with(r.out, "ONE").find(" 14  ok"), std::string::npos) << r.out;
    EXPECT_NE(line_with(r.out, "TWO").find(" 23  ok"), std::string::npos) << r.out;
    r = tape({"basic", "t.k7", "TWO"}, dir);
    EXPECT_EQ(r.status, 0);
    // The text comes back as the recording holds it: lines end with LF alone, and the space typed
    // after GOTO is gone.
    EXPECT_EQ(r.out, "10 PRINT \"TWO\"\n20 GOTO10\n");
    r = tape({"basic", "t.k7"}, dir); // each recording on its own
    EXPECT_EQ(r.out, "--- ONE ---\n10 PRINT \"ONE\"\n\n--- TWO ---\n10 PRINT \"TWO\"\n20 GOTO10\n");

    // Two different signals are made from one tape: one with a lower rate and 8-bit samples, the
    // other at the default format with a speed of 2400. Both must decode to the very bytes of
    // t.k7.
    ASSERT_EQ(tape({"k72wav", "t.k7", "t.wav", "--rate", "22050", "--bits", "8"}, dir).status, 0);
    ASSERT_EQ(tape({"k72wav", "t.k7", "f.wav", "--speed", "2400"}, dir).status, 0);
    for (const char* wav : {"t.wav", "f.wav"}) {
        r = tape({"wav2k7", wav, "back.k7"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "back.k7"), read_file(dir / "t.k7")) << wav;
    }
    // f.wav was made without --rate or --bits, so this line also checks the default format.
    r = tape({"list", "f.wav"}, dir);
    EXPECT_NE(r.out.find("WAV 44100 Hz, 16-bit, 1 channel"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bit/s"), std::string::npos);
    EXPECT_EQ(tape({"basic", "t.wav", "ONE"}, dir).out, "10 PRINT \"ONE\"\n");

    // A damaged recording: written out, reported with its positions, exit 1.
    // 50 ms of silence in TWO's data (the fourth block, after its leader).
    Bytes wav = read_file(dir / "t.wav");
    WavImport imp;
    ASSERT_EQ(tape_wav_decode(wav, -1, imp), WavError::none);
    // Two recordings of two blocks each. The check must stop the test on failure, because
    // blocks[3] is read next.
    ASSERT_EQ(imp.decoded.blocks.size(), 4u);
    const double hole = imp.decoded.blocks[3].start_seconds + 1.6 + 0.15;
    // The decoded format's data points into wav itself, so the pointer difference is the offset of
    // the first sample, past the header. One byte per sample holds because t.wav was written with
    // 8 bits.
    const size_t at = size_t(imp.format.data.data() - wav.data()) + size_t(imp.format.rate * hole);
    // At 22050 Hz a twentieth of a second is 1102 samples. 128 is the middle of unsigned 8-bit
    // samples, which is silence; 0 would be a full swing.
    for (size_t i = at; i < at + size_t(imp.format.rate / 20); ++i)
        wav[i] = 128;
    write(dir / "hole.wav", wav);
    r = tape({"wav2k7", "hole.wav", "hole.k7"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("some recordings are damaged"), std::string::npos);
    // Damage in one recording must not spoil the other: ONE still lists as ok, and hole.k7 is
    // written although the status is 1.
    EXPECT_NE(line_with(r.out, "TWO").find(" 23  damaged bytes at "), std::string::npos) << r.out;
    EXPECT_NE(line_with(r.out, "ONE").find(" 14  ok"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "hole.k7"));
}

// ---------------------------------------------------------------------------
// With BASIC 1.1

Outcome headless(const std::vector<std::string>& args, const TempDir& dir,
                 const std::filesystem::path& fw) {
    // The firmware folder is put ahead of the caller's arguments because the tool refuses
    // configuration after a step.
    std::vector<std::string> all = {"--firmware", fw.string()};
    all.insert(all.end(), args.begin(), args.end());
    return run(QUIBEL_HEADLESS_PATH, all, dir);
}

// As LIST shows it, so that the listing comes back unchanged.
const char* const LISTING = "10 REM DEMO\n"
                            "20 FOR I=1 TO 3:PRINT \"LIGNE\";I:NEXT I\n"
                            "30 IF A=0 THEN50\n"
                            "40 GOSUB100\n"
                            "50 DATA 1,2,\"é\"\n"
                            "60 PRINT \"FIN\";2+3:END\n"
                            "100 RETURN\n";

// Turns a listing into key presses: the RETURN key is a carriage return, so each newline becomes
// one. Other bytes pass unchanged, including the two UTF-8 bytes of the accented letter.
std::string typed(const std::string& listing) {
    std::string keys;
    for (char c : listing)
        keys += c == '\n' ? std::string("\r") : std::string(1, c);
    return keys;
}

TEST(TapeToolBasic, CsavedProgramThroughWavCloadsAndRuns) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    // The steps run in the order given: three seconds for the machine to start, the typing, CSAVE,
    // then twenty seconds for the recording to finish.
    Outcome r = headless({"--tape", "typed.k7", "--tape-write", "--seconds", "3", "--type",
                          typed(LISTING), "--type", "CSAVE\"DEMO\"\r", "--seconds", "20"},
                         dir, fw);
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes csaved = read_file(dir / "typed.k7");
    const auto recs = tape_recordings(csaved);
    // Stops the test here unless there is one recording, since recs[0] is read next.
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0].state, RecordingState::ok);

    // The listing made into a recording gives the bytes CSAVE wrote...
    write(dir / "demo.bas", std::string(LISTING));
    ASSERT_EQ(tape({"bas2k7", "demo.bas", "made.k7", "DEMO"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "made.k7"), csaved);
    // ...and the recording lists back to the listing.
    r = tape({"basic", "typed.k7"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LISTING);

    // Exported, decoded back, then loaded and run by BASIC.
    ASSERT_EQ(tape({"k72wav", "typed.k7", "demo.wav"}, dir).status, 0);
    ASSERT_EQ(tape({"wav2k7", "demo.wav", "back.k7"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "back.k7"), csaved);
    r = headless({"--tape", "back.k7", "--seconds", "3", "--type", "CLOAD\"DEMO\"\r", "--seconds",
                  "5", "--type", "RUN\r", "--seconds", "2", "--screen-text"},
                 dir, fw);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("LIGNE 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FIN 5"), std::string::npos) << r.out;

    // The headless tool mounts the WAV itself, and exports the same signal.
    r = headless({"--tape", "demo.wav", "--tape-export-wav", "again.wav", "--seconds", "3",
                  "--type", "CLOAD\"DEMO\"\r", "--seconds", "5", "--type", "RUN\r", "--seconds",
                  "2", "--screen-text"},
                 dir, fw);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("FIN 5"), std::string::npos) << r.out;
    // The exported WAV must match the mounted one byte for byte, although the tape went through
    // the tool's own decoding in between.
    EXPECT_EQ(read_file(dir / "again.wav"), read_file(dir / "demo.wav"));
    // back.k7 was mounted without --tape-write, so loading from it must have left it as it was.
    EXPECT_EQ(read_file(dir / "back.k7"), csaved);
}

} // namespace
} // namespace quibel::test
