// BASIC listings and tape recordings: the keyword table against the ROM,
// the cruncher against what BASIC 1.1 stores for the same typed lines,
// listings back to text and laid out as BASIC 1.1's own LIST shows them, the errors of a listing,
// and the recordings of a K7 stream with their checksum states.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/basic_listing.h"
#include "frontend/emulator.h"
#include "frontend/tape_records.h"
#include "support/test_env.h"

namespace quibel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(BasicListing, KeywordTableIsTheRoms) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    const Bytes rom = test::read_file(fw / "basic11.rom");
    ASSERT_EQ(rom.size(), 0x4000u);
    size_t at = BASIC_KEYWORD_TABLE;
    for (const char* kw : basic_keywords) {
        std::string stored(1, char(rom[at++] & 0x7F));
        while (rom[at] < 0x80)
            stored.push_back(char(rom[at++]));
        EXPECT_EQ(stored, kw);
    }
    EXPECT_EQ(rom[at], 0x80); // end of the table
}

// Each line typed into BASIC 1.1 and the bytes it stored (after the line
// number), read from a CSAVE of them.
TEST(BasicListing, CrunchesAsTheRomDoes) {
    struct Case {
        const char* typed;
        Bytes stored;
    };
    const Case cases[] = {
        {"PRINT \"HELLO\";:GOTO 10",
         {0x94, 0x20, 0x22, 'H', 'E', 'L', 'L', 'O', 0x22, ';', ':', 0x88, 0x0E, 0x0A, 0x00}},
        {"for i=1 to 10 step 2:next i",
         {0x81, 0x20, 'I', 0xC1, '1', 0x20, 0xB3, 0x20, '1', '0', 0x20, 0xB8, 0x20, '2', ':', 0x82,
          0x20, 'I'}},
        {"IF A>1 THEN 100 ELSE 20",
         {0x8A, 0x20, 'A', 0xC0, '1', 0x20, 0xB6, 0x0E, 0x64, 0x00, 'E', 'L', 'S', 'E', 0x20, '2',
          '0'}},
        {"ON X GOTO 10, 20 ,30",
         {0x90, 0x20, 'X', 0x20, 0x88, 0x0E, 0x0A, 0x00, ',', 0x0E, 0x14, 0x00, ',', 0x0E, 0x1E,
          0x00}},
        {"GOSUB 1000:RETURN", {0x8C, 0x0E, 0xE8, 0x03, ':', 0x8D}},
        {"REM this is PRINT",
         {0x8E, 0x20, 't', 'h', 'i', 's', 0x20, 'i', 's', 0x20, 'P', 'R', 'I', 'N', 'T'}},
        {"DATA 1,PRINT,\"A:B\":PRINT",
         {0x83, 0x20, '1', ',', 'P', 'R', 'I', 'N', 'T', ',', 0x22, 'A', ':', 'B', 0x22, ':',
          0x94}},
        {"?\"X\":? 3", {0x94, 0x22, 'X', 0x22, ':', 0x94, 0x20, '3'}},
        {"GO TO 10", {0x88, 0x0E, 0x0A, 0x00}},
        {"GOTO 0", {0x88, 0x20, '0'}},
        {"RESTORE 70", {0x8B, 0x0E, 0x46, 0x00}},
        {"X=ON+TO+FORM", {'X', 0xC1, 0x90, 0xB9, 0xB3, 0xB9, 0x81, 'M'}},
        {"PRINT TAB(5);SPC(2)", {0x94, 0x20, 0xB2, '5', ')', ';', 0xB5, '2', ')'}},
        {"GOTO 70000", {0x88, 0x0E, 0x58, 0x1B, '0'}},
        {"ON A GOSUB 10,0,20",
         {0x90, 0x20, 'A', 0x20, 0x8C, 0x0E, 0x0A, 0x00, ',', '0', ',', '2', '0'}},
        {"PRINT\"\x12\x17\x1C\"", {0x94, 0x22, 0x12, 0x17, 0x1C, 0x22}},
        {"GOTO 1 0 0: PRINT", {0x88, 0x0E, 0x64, 0x00, ':', 0x20, 0x94}},
        {"ON B GOTO 10,", {0x90, 0x20, 'B', 0x20, 0x88, 0x0E, 0x0A, 0x00, ','}},
        {"X = 3 : Y=4", {'X', 0x20, 0xC1, 0x20, '3', 0x20, ':', 0x20, 'Y', 0xC1, '4'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(basic_crunch(bytes_of(c.typed)), c.stored) << c.typed;
}

TEST(BasicListing, ProgramsAreStoredAsBasicKeepsThem) {
    Bytes p;
    // Lines sorted, a repeated number replacing, a number alone deleting;
    // spaces around the number and at the end dropped; CR LF and CR ends.
    ASSERT_EQ(
        basic_tokenize("20 PRINT 2\r\n  10 PRINT 1  \n30 END\r40 STOP\n40 PRINT 4\n30\n", p).error,
        BasicError::none);
    const Bytes expected = {0x04, 0x4A, 10, 0, 0x94, 0x20, '1', 0, // 0x49FC
                            0x0C, 0x4A, 20, 0, 0x94, 0x20, '2', 0, // 0x4A04
                            0x14, 0x4A, 40, 0, 0x94, 0x20, '4', 0, // 0x4A0C
                            0,    0};
    EXPECT_EQ(p, expected);
    // The CSAVE of 10 PRINT"HI", byte for byte, header included.
    ASSERT_EQ(basic_tokenize("10 PRINT\"HI\"\n", p).error, BasicError::none);
    const Bytes csave = {0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0x20,
                         0x41, 0x42, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0xFC, 0x49, 0x0C, 0x00, 0xC3, 0x01, 0xD6,
                         0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0x06, 0x4A,
                         0x0A, 0x00, 0x94, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(tape_make_recording(K7_TYPE_BASIC, "AB", BASIC_PROGRAM_START, p), csave);
}

TEST(BasicListing, ListingsReadBackToTheSameBytes) {
    const std::string text = "10 PRINT \"é£ \\x01\\\\\":GOTO10\n"
                             "20 REM \\x94 ½ÇA\n"
                             "30 DATA PRINT,\\x83:PRINT\"\\xE0\"\n"
                             "40 X=\\x7F+\\xE5\n"
                             "65529 ON X GOSUB10,20,30\n";
    Bytes p;
    const BasicProblem pr = basic_tokenize(text, p);
    // Ç has no VG5000 form.
    EXPECT_EQ(pr.error, BasicError::no_vg5000_form);
    EXPECT_EQ(pr.line, 2);
    EXPECT_EQ(pr.column, 14);
    std::string fixed = text;
    fixed.replace(fixed.find("Ç"), std::string("Ç").size(), "C");
    ASSERT_EQ(basic_tokenize(fixed, p).error, BasicError::none);
    bool complete = false;
    const std::string listed = basic_detokenize(p, &complete, BasicLayout::compact);
    EXPECT_TRUE(complete);
    EXPECT_EQ(listed, fixed);
    Bytes again;
    ASSERT_EQ(basic_tokenize(listed, again).error, BasicError::none);
    EXPECT_EQ(again, p);
    // Laid out as LIST does, it reads back to the same bytes too.
    const std::string as_list = basic_detokenize(p);
    EXPECT_NE(as_list.find("GOTO 10\n"), std::string::npos) << as_list;
    EXPECT_NE(as_list.find("GOSUB 10, 20, 30\n"), std::string::npos) << as_list;
    ASSERT_EQ(basic_tokenize(as_list, again).error, BasicError::none);
    EXPECT_EQ(again, p);
    // LIST spells "?" out: a listed line may pass the editor's 129
    // characters and is still taken while its stored form fits.
    std::string prints = "10 PRINT";
    for (int i = 0; i < 63; ++i)
        prints += ":PRINT";
    ASSERT_GT(prints.size(), size_t(BASIC_MAX_TYPED_LINE));
    ASSERT_EQ(basic_tokenize(prints, again).error, BasicError::none);
    EXPECT_EQ(again.size(), 4 + 127 + 1 + 2u);
    // A 0x0E that is no line number (typed as such) stays escaped.
    ASSERT_EQ(basic_tokenize("10 A\\x0EB:GOTO 5\n", again).error, BasicError::none);
    EXPECT_EQ(basic_detokenize(again, nullptr, BasicLayout::compact), "10 A\\x0EB:GOTO5\n");
    // Cut short: what is there is listed, and the listing says so.
    const std::string part = basic_detokenize(std::span<const uint8_t>(p).first(12), &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(part.substr(0, 9), "10 PRINT ");
}

// Lines typed into BASIC 1.1, then LISTed on its screen: the listing lays
// each one out as LIST does, and the bytes BASIC stored are those the
// cruncher makes of the typed line, of the listing and of its compact form.
TEST(BasicListing, ListingsAreLaidOutAsListShowsThem) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    // Each listed line fits in a screen row.
    const char* const typed[] = {
        "10 GOTO 10000",
        "20 ON A GOTO 10,20, 30",
        "30 IF A=0 THEN50 ELSE 20",
        "40 GOSUB100:RESTORE 7",
        "50 PRINT\"é£à\";:? 3",
        "60 FOR I=1TO3STEP2:NEXT",
        "70 LET A = 5 : DATA 1, 2 ,3",
        "80 ON B GOSUB 1,0,2",
        "90 GOTO 65000:GO TO 9",
        "100 REM GOTO 10",
        "110 X$=LEFT$(A$,2):IF A THEN 7",
        "120 ON X GOTO 5 ,6",
        "130 GOTO 70000:RESTORE:GOTO 1 0 0",
        "140 A$=\"GOTO 10\":RUN 10",
    };
    std::string text, keys;
    for (const char* line : typed) {
        text += std::string(line) + "\n";
        keys += std::string(line) + "\r";
    }
    Emulator emu;
    MachineConfig config = emu.config();
    config.language = Language::english;
    emu.configure(config);
    emu.firmware_load(std::span<const std::filesystem::path>(&fw, 1));
    emu.hard_reset();
    // Until the text is typed, then `buffers` more.
    auto run = [&](int buffers) {
        while (emu.typing())
            emu.run(BUFFER_SAMPLES);
        for (int n = 0; n < buffers; ++n)
            emu.run(BUFFER_SAMPLES);
    };
    run(3 * SAMPLE_RATE / BUFFER_SAMPLES);
    ASSERT_TRUE(emu.type_text(keys));
    run(SAMPLE_RATE / BUFFER_SAMPLES);
    const Bytes stored = emu.program_bytes();
    ASSERT_TRUE(emu.type_text("LIST\r"));
    run(2 * SAMPLE_RATE / BUFFER_SAMPLES);

    // The screen's rows after the one that shows LIST, without the margin.
    std::vector<std::string> shown;
    std::istringstream screen(emu.screen_text());
    bool listing = false;
    for (std::string row; std::getline(screen, row);) {
        if (!row.empty() && row[0] == ' ')
            row.erase(0, 1);
        if (row == "Ok!" && listing)
            break;
        if (listing)
            shown.push_back(row);
        listing = listing || row == "LIST";
    }
    Bytes program;
    ASSERT_EQ(basic_tokenize(text, program).error, BasicError::none);
    EXPECT_EQ(program, stored);
    const std::string listed = basic_detokenize(program);
    std::istringstream lines(listed);
    size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        ASSERT_LT(i, shown.size()) << emu.screen_text();
        EXPECT_EQ(line, shown[i]) << typed[i];
    }
    EXPECT_EQ(i, std::size(typed));
    for (BasicLayout layout : {BasicLayout::list, BasicLayout::compact}) {
        Bytes again;
        ASSERT_EQ(basic_tokenize(basic_detokenize(program, nullptr, layout), again).error,
                  BasicError::none);
        EXPECT_EQ(again, stored);
    }
}

TEST(BasicListing, ErrorsNameTheLineAndColumn) {
    struct Case {
        std::string text;
        BasicError error;
        int line, column;
    };
    const Case cases[] = {
        {"10 PRINT\nPRINT 2\n", BasicError::no_line_number, 2, 1},
        {"\n\n  65530 PRINT\n", BasicError::line_number_out_of_range, 3, 3},
        {"10 REM " + std::string(126, 'A') + "\n20 REM " + std::string(128, 'A') + "\n",
         BasicError::line_too_long, 2, 134},
        {"10 PRINT \"\t\"\n", BasicError::no_vg5000_form, 1, 11},
        {"10 PRINT \"€\"\n", BasicError::no_vg5000_form, 1, 11},
        {"10 PRINT \"\xC3\"\n", BasicError::no_vg5000_form, 1, 11},
        {"10 PRINT \"\\q\"\n", BasicError::bad_escape, 1, 11},
        {"10 PRINT \"A\\x00B\"\n", BasicError::no_vg5000_form, 1, 12},
        {"10 PRINT \"\\x4\"\n", BasicError::bad_escape, 1, 11},
    };
    for (const Case& c : cases) {
        Bytes p;
        const BasicProblem pr = basic_tokenize(c.text, p);
        EXPECT_EQ(pr.error, c.error) << c.text;
        EXPECT_EQ(pr.line, c.line) << c.text;
        EXPECT_EQ(pr.column, c.column) << c.text;
        EXPECT_NE(std::string(basic_error_text(pr.error)), "?");
    }
}

TEST(TapeRecords, StatesOfTheRecordingsOnATape) {
    const Bytes data = {1, 2, 3, 250};
    Bytes tape = tape_make_recording('M', "ONE", 0x7000, data);
    Bytes bad = tape_make_recording(K7_TYPE_BASIC, "SIXCHRS", 0x49FC, data); // name cut to six
    bad[bad.size() - 12] ^= 0x40;                                            // a data byte changed
    tape.insert(tape.end(), bad.begin(), bad.end());
    Bytes lone = tape_make_recording('S', "HEAD", 0x4000, data);
    lone.resize(32); // header only
    tape.insert(tape.end(), lone.begin(), lone.end());
    Bytes cut = tape_make_recording('M', "CUT", 0x7000, data);
    cut.resize(cut.size() - 12); // ends inside the data
    tape.insert(tape.end(), cut.begin(), cut.end());

    const auto recs = tape_recordings(tape);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].name, "ONE");
    EXPECT_EQ(recs[0].type, 'M');
    EXPECT_EQ(recs[0].start, 0x7000);
    EXPECT_EQ(recs[0].length, 4);
    EXPECT_EQ(recs[0].checksum, 256);
    EXPECT_EQ(recs[0].state, RecordingState::ok);
    EXPECT_EQ(recs[0].end, 56);
    EXPECT_EQ(recs[1].offset, 56);
    EXPECT_EQ(recs[1].name, "SIXCHR");
    EXPECT_EQ(recs[1].state, RecordingState::bad_checksum);
    EXPECT_EQ(recs[2].state, RecordingState::no_data);
    EXPECT_EQ(recs[3].state, RecordingState::truncated);
    const auto first = recording_data(tape, recs[0]);
    EXPECT_EQ(Bytes(first.begin(), first.end()), data);
    EXPECT_EQ(recording_data(tape, recs[3]).size(), 2u);

    // Undecodable bytes: a damaged sync byte still finds the recording,
    // which is marked with its positions.
    const std::vector<int32_t> holes = {3, 45};
    Bytes damaged = tape;
    damaged[3] = 0;
    damaged[45] = 0;
    const auto marked = tape_recordings(damaged, holes);
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_EQ(marked[0].state, RecordingState::damaged_bytes);
    EXPECT_EQ(marked[0].bad, holes);
    EXPECT_EQ(marked[1].state, RecordingState::bad_checksum);
}

} // namespace
} // namespace quibel
