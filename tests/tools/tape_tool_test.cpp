// quibel-tape as build scripts run it: its exit statuses and messages, the
// outputs it refuses, and, with BASIC 1.1, a program typed and CSAVEd going
// through WAV and back to CLOAD and RUN, a listing made into the very bytes
// CSAVE writes, that recording listed back, a recording that runs by
// itself, and the headless tool's verdicts on the same files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/basic_listing.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"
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

// Runs `program` with `args` in `dir`, its output going to `out`.
Outcome run(const char* program, const std::vector<std::string>& args, const TempDir& dir,
            const std::string& out = ".out") {
    std::string cmd = "cd " + quoted(dir.path().string()) + " && " + quoted(program);
    for (const std::string& a : args)
        cmd += " " + quoted(a);
    cmd += " >" + quoted(out) + " 2>.err";
    const int st = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(dir / ".out");
    r.err = slurp(dir / ".err");
    return r;
}

Outcome tape(const std::vector<std::string>& args, const TempDir& dir,
             const std::string& out = ".out") {
    return run(QUIBEL_TAPE_PATH, args, dir, out);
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
    write(dir / "bad.bas", std::string("10 PRINT\n20 PRINT \"\xE2\x82\xAC\"\n"));
    write(dir / "junk.k7", Bytes{1, 2, 3});
    write(dir / "junk.wav", std::string("RIFF\x10\0\0\0WAVEfmt ", 16));
    write(dir / "text.wav", std::string("10 PRINT\n"));
    write(dir / "empty.bas", std::string("\n\n"));
    std::filesystem::create_directory(dir / "folder.k7");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says; // in the error output
    };
    const Case cases[] = {
        {{}, 2, "no command"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"list"}, 2, "list takes one file"},
        {{"list", "missing.k7"}, 1, "missing.k7: no such file or folder"},
        {{"list", "text.wav"}, 1, "text.wav: not a WAV file"},
        {{"basic", "text.wav"}, 1, "text.wav: not a WAV file"},
        {{"wav2k7", "text.wav", "out.k7"}, 1, "text.wav: not a WAV file"},
        {{"bas2k7", "empty.bas", "out.k7", "E"}, 1, "empty.bas: the listing holds no program"},
        {{"bas2k7", "prog.bas", "folder.k7", "P"}, 1, "folder.k7: is a folder"},
        {{"bas2k7", "prog.bas", "out.k7", "P", "--run", "65530"}, 2, "from 0 to 65529"},
        {{"bas2k7", "prog.bas", "out.k7", "P", "--run", "15"}, 1, "the program has no line 15"},
        {{"k72wav", "a.k7", "b.wav", "--rate", "100000"}, 2, "8000 to 96000 Hz"},
        {{"k72wav", "a.k7", "b.wav", "--speed", "2400", "--rate", "12000"}, 2, "16000 Hz or more"},
        {{"basic", "a.k7", "--wide", "1"}, 2, "bad option --wide"},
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
    EXPECT_FALSE(std::filesystem::exists(dir / "out.k7"));
}

TEST(TapeTool, ListingsTapesAndWavsRoundTrip) {
    TempDir dir;
    write(dir / "one.bas", std::string("10 PRINT \"ONE\"\n"));
    write(dir / "two.bas", std::string("10 PRINT \"TWO\"\r\n20 GOTO 10\r\n"));
    ASSERT_EQ(tape({"bas2k7", "one.bas", "t.k7", "ONE"}, dir).status, 0);
    ASSERT_EQ(tape({"bas2k7", "two.bas", "t.k7", "TWO"}, dir).status, 0); // appended
    Outcome r = tape({"list", "t.k7"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(line_with(r.out, "ONE").find(" 14  ok"), std::string::npos) << r.out;
    EXPECT_NE(line_with(r.out, "TWO").find(" 23  ok"), std::string::npos) << r.out;
    r = tape({"basic", "t.k7", "TWO"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "10 PRINT \"TWO\"\n20 GOTO 10\n");
    EXPECT_EQ(tape({"basic", "t.k7", "TWO", "--compact"}, dir).out,
              "10 PRINT \"TWO\"\n20 GOTO10\n");
    r = tape({"basic", "t.k7"}, dir); // each recording on its own
    EXPECT_EQ(r.out,
              "--- ONE ---\n10 PRINT \"ONE\"\n\n--- TWO ---\n10 PRINT \"TWO\"\n20 GOTO 10\n");

    ASSERT_EQ(tape({"k72wav", "t.k7", "t.wav", "--rate", "22050", "--bits", "8"}, dir).status, 0);
    ASSERT_EQ(tape({"k72wav", "t.k7", "f.wav", "--speed", "2400"}, dir).status, 0);
    // The lowest rate 2400 bit/s may take still reads back.
    ASSERT_EQ(tape({"k72wav", "t.k7", "low.wav", "--speed", "2400", "--rate", "16000"}, dir).status,
              0);
    for (const char* wav : {"t.wav", "f.wav", "low.wav"}) {
        r = tape({"wav2k7", wav, "back.k7"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "back.k7"), read_file(dir / "t.k7")) << wav;
    }
    r = tape({"list", "f.wav"}, dir);
    EXPECT_NE(r.out.find("WAV 44100 Hz, 16-bit, 1 channel"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bit/s"), std::string::npos);
    EXPECT_EQ(tape({"basic", "t.wav", "ONE"}, dir).out, "10 PRINT \"ONE\"\n");

    // A damaged recording: written out, reported with its positions, exit 1.
    // 50 ms of silence in TWO's data (the fourth block, after its leader).
    Bytes wav = read_file(dir / "t.wav");
    WavImport imp;
    ASSERT_EQ(tape_wav_decode(wav, -1, imp), WavError::none);
    ASSERT_EQ(imp.decoded.blocks.size(), 4u);
    const double hole = imp.decoded.blocks[3].start_seconds + 1.6 + 0.15;
    const size_t at = size_t(imp.format.data.data() - wav.data()) + size_t(imp.format.rate * hole);
    for (size_t i = at; i < at + size_t(imp.format.rate / 20); ++i)
        wav[i] = 128;
    write(dir / "hole.wav", wav);
    r = tape({"wav2k7", "hole.wav", "hole.k7"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("some recordings are damaged"), std::string::npos);
    EXPECT_NE(line_with(r.out, "TWO").find(" 23  damaged bytes at "), std::string::npos) << r.out;
    EXPECT_NE(line_with(r.out, "ONE").find(" 14  ok"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "hole.k7"));
    // One verdict on that recording, whatever the command.
    for (const char* cmd : {"list", "basic"}) {
        r = tape({cmd, "hole.wav"}, dir);
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << cmd << r.err;
    }
    // A truncated K7 too.
    Bytes cut = read_file(dir / "t.k7");
    cut.resize(cut.size() - 15);
    write(dir / "cut.k7", cut);
    r = tape({"list", "cut.k7"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(line_with(r.out, "TWO").find("truncated"), std::string::npos) << r.out;
}

// No command destroys what it reads: an output that is one of its inputs
// (by any name: itself, a hard link, a symlink) or, for K7 bytes, a WAV
// recording is refused with the reason, and left as it was.
TEST(TapeTool, OutputsThatWouldDestroyAnInputAreRefused) {
    TempDir dir;
    write(dir / "p.bas", std::string("10 PRINT 1\n"));
    ASSERT_EQ(tape({"bas2k7", "p.bas", "p.k7", "P"}, dir).status, 0);
    ASSERT_EQ(tape({"k72wav", "p.k7", "r.wav"}, dir).status, 0);
    std::filesystem::create_hard_link(dir / "r.wav", dir / "hard.wav");
    std::filesystem::create_symlink("p.k7", dir / "link.k7");
    write(dir / "other.k7", Bytes{});
    struct Case {
        std::vector<std::string> args;
        const char* target;
        const char* says;
    };
    const Case cases[] = {
        {{"wav2k7", "r.wav", "r.wav"}, "r.wav", "one of the files read"},
        {{"wav2k7", "r.wav", "hard.wav"}, "hard.wav", "one of the files read"},
        {{"wav2k7", "r.wav", "./r.wav"}, "r.wav", "one of the files read"},
        {{"k72wav", "p.k7", "p.k7"}, "p.k7", "one of the files read"},
        {{"k72wav", "p.k7", "link.k7"}, "p.k7", "one of the files read"},
        {{"bas2k7", "p.bas", "p.bas", "P"}, "p.bas", "one of the files read"},
        {{"bas2k7", "p.bas", "r.wav", "P"}, "r.wav", "a WAV recording"},
        {{"wav2k7", "hard.wav", "other.k7"}, "other.k7", ""}, // allowed: not an input
    };
    for (const Case& c : cases) {
        const Bytes before = read_file(dir / c.target);
        const Outcome r = tape(c.args, dir);
        if (*c.says == '\0') {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[2];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / c.target), before) << c.args[0] << " " << c.args[2];
    }
}

// What the tools print must reach their output: a full device is an error.
TEST(TapeTool, OutputThatCannotBeWrittenFails) {
    TempDir dir;
    std::string listing;
    for (int i = 1; i <= 600; ++i)
        listing += std::to_string(i * 10) + " PRINT \"A LINE OF THE LISTING\"\n";
    write(dir / "big.bas", listing);
    ASSERT_EQ(tape({"bas2k7", "big.bas", "big.k7", "BIG"}, dir).status, 0);
    for (const char* cmd : {"basic", "list"}) {
        const Outcome r = tape({cmd, "big.k7"}, dir, "/dev/full");
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_NE(r.err.find("standard output cannot be written: No space left"), std::string::npos)
            << r.err;
    }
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
                            "30 IF A=0 THEN 50\n"
                            "40 GOSUB 100\n"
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

// A recording made with --run starts by itself once CLOAD has loaded it,
// from the line given, found by name or as the next one; `basic` and `list`
// say so.
TEST(TapeToolBasic, RunLineOfTheHeaderStartsTheProgram) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    write(dir / "go.bas", std::string("10 PRINT \"FROM TEN\"\n20 GOTO 10\n"
                                      "30 PRINT \"FROM\";\" THIRTY\"\n"));
    ASSERT_EQ(tape({"bas2k7", "go.bas", "go.k7", "GO", "--run", "30"}, dir).status, 0);
    const Bytes k7 = read_file(dir / "go.k7");
    ASSERT_GT(k7.size(), 25u);
    EXPECT_EQ(std::string(k7.begin() + 18, k7.begin() + 23), std::string("30\0\0\0", 5));
    Outcome r = tape({"list", "go.k7"}, dir);
    EXPECT_NE(line_with(r.out, "GO").find("runs from line 30"), std::string::npos) << r.out;
    r = tape({"basic", "go.k7"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("runs from line 30"), std::string::npos) << r.err;
    for (const char* command : {"CLOAD\r", "CLOAD\"GO\"\r"}) {
        r = headless({"--tape", "go.k7", "--seconds", "3", "--type", command, "--until-text",
                      "FROM THIRTY", "--timeout", "10", "--screen-text"},
                     dir, fw);
        EXPECT_EQ(r.status, 0) << command << r.err;
        EXPECT_EQ(r.out.find("FROM TEN"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Trouvé:GO"), std::string::npos) << r.out; // the ROM's own é
    }
    // Without --run the program waits for RUN.
    ASSERT_EQ(tape({"bas2k7", "go.bas", "stop.k7", "GO"}, dir).status, 0);
    r = headless({"--tape", "stop.k7", "--seconds", "3", "--type", "CLOAD\r", "--until-text",
                  "Trouvé:GO", "--timeout", "10", "--seconds", "3", "--screen-text"},
                 dir, fw);
    EXPECT_EQ(r.status, 0) << r.err; // the accented letter of the ROM's own message is seen
    EXPECT_EQ(r.out.find("FROM THIRTY"), std::string::npos) << r.out;
}

// The headless tool gives the verdicts quibel-tape gives, never creates a
// .wav, never writes over the tape it reads, fails when what it prints
// cannot be written or when a warning means lost data, and prints tape
// names without their control bytes.
TEST(TapeToolBasic, HeadlessRefusesWhatWouldLoseOrHideData) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    TempDir dir;
    write(dir / "text.wav", std::string("10 PRINT\n"));
    write(dir / "junk.wav", std::string("RIFF\x10\0\0\0WAVEfmt ", 16));
    WavExportOptions opt;
    Bytes silent;
    ASSERT_EQ(tape_wav_encode(Bytes{}, opt, silent), WavError::none);
    write(dir / "silent.wav", silent);
    // A recording with 50 ms of silence inside its data block.
    Bytes hole;
    ASSERT_EQ(tape_wav_encode(tape_make_recording('M', "BIN", 0x7000, Bytes(600, 0x55)), opt, hole),
              WavError::none);
    WavImport imp;
    ASSERT_EQ(tape_wav_decode(hole, -1, imp), WavError::none);
    ASSERT_EQ(imp.decoded.blocks.size(), 2u);
    const size_t at = size_t(imp.format.data.data() - hole.data()) +
                      2 * size_t(imp.format.rate * (imp.decoded.blocks[1].end_seconds - 1.5));
    std::fill(hole.begin() + long(at), hole.begin() + long(at) + imp.format.rate / 10, 0);
    write(dir / "hole.wav", hole);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--tape", "missing.wav"}, "missing.wav: no such file"},
        {{"--tape", "text.wav"}, "text.wav: not a WAV file"},
        {{"--tape", "silent.wav"}, "silent.wav: no tape signal found"},
        {{"--tape", "junk.wav"}, "junk.wav: the WAV file is cut short"},
        {{"--tape", "hole.wav", "--seconds", "1"}, "data was lost"},
    };
    for (const Case& c : cases) {
        const Outcome r = headless(c.args, dir, fw);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.wav"));

    // A name with control bytes in it (0x9B is a terminal's CSI); BASIC's
    // own accented letters (0x1B is ê) come out as letters.
    Bytes k7 =
        tape_make_recording(K7_TYPE_BASIC, "A\x07\x9b\x1b]2", BASIC_PROGRAM_START, Bytes{0, 0});
    write(dir / "own.k7", k7);
    Outcome r = headless({"--tape", "own.k7", "--tape-list"}, dir, fw);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0000 : A??ê]2\t20\n");
    // Nothing is written over the mounted tape, by any name.
    std::filesystem::create_symlink("own.k7", dir / "link.k7");
    for (const char* write : {"--tape-export-wav", "--screenshot", "--snapshot-save"}) {
        r = headless({"--tape", "own.k7", write, "link.k7"}, dir, fw);
        EXPECT_EQ(r.status, 1) << write;
        EXPECT_NE(r.err.find("one of the files read"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "own.k7"), k7) << write;
    }

    for (const char* look : {"--screen-text", "--tape-list"}) {
        r = run(QUIBEL_HEADLESS_PATH, {"--firmware", fw.string(), "--tape", "own.k7", look}, dir,
                "/dev/full");
        EXPECT_EQ(r.status, 1) << look;
        EXPECT_NE(r.err.find("standard output cannot be written"), std::string::npos) << r.err;
    }
    // CSAVE on a write-protected tape stores nothing: the run fails.
    r = headless({"--tape", "own.k7", "--seconds", "3", "--type", "10 PRINT\rCSAVE\"P\"\r",
                  "--seconds", "10"},
                 dir, fw);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("K7 is write protected"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("data was lost"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "own.k7"), k7);
}

} // namespace
} // namespace quibel::test
