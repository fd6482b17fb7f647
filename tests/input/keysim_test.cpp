// Keyboard simulation: the character table, the text's encodings and the delivery step,
// on a small made-up ROM whose main loop calls the key scan routine and
// stores each character it returns, followed by the byte at ROM_KEY_FLAG.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/frontend_system.h"
#include "frontend/machine_files.h"
#include "frontend/user_file.h"
#include "input/keysim.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

TEST(SimCodeOf, UnicodeToVg5000Codes) {
    const std::pair<char32_t, uint8_t> special[] = {
        {U'£', 28},  {U'½', 29}, {U'à', 23},  {U'â', 24},          {U'ç', 21}, {U'è', 25},
        {U'é', 18},  {U'ê', 27}, {U'ë', 'e'}, {U'î', 17},          {U'ï', 20}, {U'ô', 26},
        {U'ö', '_'}, {U'ù', 19}, {U'û', 22},  {U'€', SIM_SKIPPED},
    };
    for (char32_t c = 0; c < 0x2100; ++c) {
        uint8_t expected = c < 0x80 ? uint8_t(c) : uint8_t('?');
        for (auto [from, to] : special)
            if (from == c)
                expected = to;
        EXPECT_EQ(sim_code_of(c), expected) << uint32_t(c);
    }
    EXPECT_EQ(sim_code_of(U'\U0001F600'), '?');
}

// A text in UTF-8, or in Windows-1252 when it is not valid UTF-8, becomes
// the VG5000 codes to type.
TEST(SimSetText, ReadsUtf8OrElseWindows1252) {
    struct Case {
        std::string in, codes;
    };
    const Case cases[] = {
        {"PRINT 1\r\n", "PRINT 1\r"},
        {"\xC3\xA9t\xC3\xA9", "\x12t\x12"},       // "été" in UTF-8
        {"\xE9t\xE9", "\x12t\x12"},               // and in Windows-1252
        {"\xE2\x82\xAC 5", "\x80 5"},             // euro sign
        {"\x80 5", "\x80 5"},                     // and in Windows-1252
        {"\xC3\xBF", "?"},                        // ÿ
        {"\xE4\xB8\xAD!", "?!"},                  // no VG5000 form
        {"\xEF\xBB\xBFLIST\xC2\xBD", "LIST\x1D"}, // byte-order mark dropped
        {"A\xEF\xBB\xBF", "A?"},                  // only at the start
        {"\xC0\xAF", "??"},                       // overlong: Windows-1252
        {"\xED\xA0\x80", "??\x80"},               // surrogate: Windows-1252
        {"\xC3", "?"},                            // cut sequence
        {"\xE2\x80\x9C"
         "A\xE2\x80\x9D",
         "?A?"}, // quotation marks
        {"\x93"
         "A\x94\xE0",
         "?A?\x17"}, // in Windows-1252
    };
    auto sys = std::make_unique<FrontendSystem>();
    for (const Case& c : cases) {
        ASSERT_TRUE(sim_set_text(sys->core, c.in)) << c.in;
        const std::vector<uint8_t>& text = sys->core.keysim.text;
        EXPECT_EQ(std::string(text.begin(), text.end()), c.codes + std::string(1, '\0')) << c.in;
    }
    EXPECT_FALSE(sim_set_text(sys->core, ""));
    EXPECT_TRUE(sys->core.keysim.text.empty());
}

class KeySimTest : public ::testing::Test {
  protected:
    static constexpr uint16_t STUCK = 0x0100; // JR $
    static constexpr uint16_t OUT = 0x5000;

    void SetUp() override {
        sys = std::make_unique<FrontendSystem>();
        auto& rom = sys->core.machine.custom_rom;
        sys->core.machine.rom = rom.data();
        const uint8_t main_loop[] = {
            0x31, 0x00, 0x70, // LD SP,7000h
            0x21, 0x00, 0x50, // LD HL,5000h
            0xCD, 0xA7, 0x02, // loop: CALL 02A7h
            0x77, 0x23,       // LD (HL),A : INC HL
            0x3A, 0xFE, 0x47, // LD A,(47FEh)
            0x77, 0x23,       // LD (HL),A : INC HL
            0x18, 0xF4,       // JR loop
        };
        std::copy(std::begin(main_loop), std::end(main_loop), rom.begin());
        rom[0x02A7] = 0x18; // the scan routine itself is never reached
        rom[0x02A8] = 0xFE;
        rom[0x02EE] = 0xC9; // RET
        rom[STUCK] = 0x18;
        rom[STUCK + 1] = 0xFE;
        machine_map_memory(sys->core);
        sys->core.cpu.pc = 0;
        ram(ROM_KEY_FLAG) = 0x5A;
    }
    uint8_t& ram(uint16_t addr) { return sys->core.machine.memory[addr]; }
    // Lets the program store the character delivered last (it does so once
    // running again after the tick, as the next tick would let it).
    void settle() {
        for (int i = 0; i < 1000 && sys->core.cpu.pc != ROM_KEY_SCAN; ++i)
            scheduler_run(sys->core, 1);
    }
    // Characters received so far, with the flag byte seen after each.
    std::vector<std::pair<int, int>> received() {
        settle();
        std::vector<std::pair<int, int>> out;
        for (uint16_t a = OUT; ram(a) != 0; a += 2)
            out.push_back({ram(a), ram(uint16_t(a + 1))});
        return out;
    }
    std::string typed() {
        std::string s;
        for (auto [c, flag] : received())
            s.push_back(char(c));
        return s;
    }
    void load(std::string_view text) {
        ASSERT_TRUE(sim_load_clipboard(sys->core, text));
        sim_start(sys->core);
    }

    std::unique_ptr<FrontendSystem> sys;
};

TEST_F(KeySimTest, CarriageReturnEndsATickAndLineFeedIsSkipped) {
    load("A\xC3\xA9\r\nCD"); // é in UTF-8
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "A\x12\r");
    EXPECT_EQ(sys->core.keysim.sim_state, SIM_TYPING);
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "A\x12\rCD"); // the last line has no RETURN
    EXPECT_EQ(sys->core.keysim.sim_state, SIM_IDLE);
    EXPECT_TRUE(sys->core.keysim.text.empty());
    sim_tick(sys->core); // nothing left: stays idle, types nothing
    EXPECT_EQ(typed(), "A\x12\rCD");
}

TEST_F(KeySimTest, EveryLineEndIsOneReturn) {
    // Linux, Windows and old Mac line ends, mixed and doubled.
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"10 A\n20 B\n", "10 A\r20 B\r"}, {"10 A\r\n20 B\r\n", "10 A\r20 B\r"},
        {"10 A\r20 B\r", "10 A\r20 B\r"}, {"A\n\nB", "A\r\rB"},
        {"A\r\r\nB\n\rC", "A\r\rB\r\rC"}, {"\xC3\xA9\n", "\x12\r"}, // UTF-8 text with LF ends
    };
    for (const Case& c : cases) {
        SetUp();
        load(c.in);
        for (int tick = 0; tick < 10 && sys->core.keysim.sim_state != SIM_IDLE; ++tick)
            sim_tick(sys->core);
        EXPECT_EQ(typed(), c.out) << c.in;
    }
}

TEST_F(KeySimTest, FlagByteIsZeroDuringDeliveryAndRestoredAfter) {
    load("XY\r");
    sim_tick(sys->core);
    EXPECT_EQ(ram(ROM_KEY_FLAG), 0x5A);
    // X and Y were stored during the tick; RETURN after it, when restored.
    const auto got = received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].second, 0);
    EXPECT_EQ(got[1].second, 0);
    EXPECT_EQ(got[2].second, 0x5A);
    load("Z"); // ends within the tick: restored too
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "XY\rZ");
    EXPECT_EQ(ram(ROM_KEY_FLAG), 0x5A);
}

TEST_F(KeySimTest, ControlCharactersAndTheEuroSignAreNeverTyped) {
    load(std::string("\x01\t\x10\x80"
                     "a\x0B\xFF\x1B",
                     8)); // Windows-1252 bytes
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "a?\x1B");
    load(std::string("b\0c", 3)); // a zero byte becomes a space
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "a?\x1B"
                       "b c");
}

TEST_F(KeySimTest, CharsPerTickLimitsATick) {
    load("PQRS");
    sys->core.keysim.chars_per_tick = SIM_CHARS_PER_KEYSTROKE;
    for (const char* expected : {"P", "PQ", "PQR", "PQRS"}) {
        sim_tick(sys->core);
        EXPECT_EQ(typed(), expected);
        EXPECT_EQ(sys->core.keysim.sim_state, SIM_TYPING);
    }
    sim_tick(sys->core);
    EXPECT_EQ(sys->core.keysim.sim_state, SIM_IDLE);

    std::string many(300, 'K');
    load(many);
    sys->core.keysim.chars_per_tick = SIM_CHARS_PER_LINE;
    sim_tick(sys->core);
    EXPECT_EQ(typed().size(), 4u + 256u);
}

TEST_F(KeySimTest, WaitIsBoundedAndResumesWithTheSameCharacter) {
    load("M\r");
    sys->core.cpu.pc = STUCK; // a program that never calls the key scan
    sim_tick(sys->core);
    EXPECT_EQ(sys->core.keysim.sim_state, SIM_TYPING);
    EXPECT_EQ(sys->core.keysim.text_pos, 0u);
    EXPECT_EQ(ram(ROM_KEY_FLAG), 0x5A);
    EXPECT_EQ(sys->core.cpu.pc, STUCK);
    sys->core.cpu.pc = 0; // the program reaches the keyboard again
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "M\r");
}

TEST_F(KeySimTest, StoppingAbandonsTheText) {
    load("ONE\rTWO\r");
    sim_tick(sys->core);
    sim_stop(sys->core);
    EXPECT_EQ(sys->core.keysim.sim_state, SIM_IDLE);
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "ONE\r");
    EXPECT_FALSE(sim_load_clipboard(sys->core, "")); // an empty clipboard loads nothing
    EXPECT_TRUE(sys->core.keysim.text.empty());
    // Nor does one larger than a text file may be (a file of that size is
    // refused as too large).
    const auto cap = size_t(user_file_cap(UserFileKind::keysim_text));
    EXPECT_TRUE(sim_load_clipboard(sys->core, std::string(cap, 'A')));
    EXPECT_FALSE(sim_load_clipboard(sys->core, std::string(cap + 1, 'A')));
    EXPECT_TRUE(sys->core.keysim.text.empty());
}

TEST_F(KeySimTest, LoadsTheTextFileOfTheSettings) {
    test::TempDir dir;
    const std::string path = (dir / "listing.txt").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("10 REM \xE0\r\n", f);
        std::fclose(f);
    }
    sys->settings.text_file_path = path;
    ASSERT_TRUE(sim_load_file(*sys));
    sim_start(sys->core);
    sim_tick(sys->core);
    EXPECT_EQ(typed(), "10 REM \x17\r");

    sys->settings.text_file_path = (dir / "missing.txt").string();
    EXPECT_FALSE(sim_load_file(*sys));
    EXPECT_TRUE(sys->core.keysim.text.empty());
    // The longest text the machine takes is the largest file it reads.
    EXPECT_EQ(int64_t(KEYSIM_TEXT_MAX), user_file_cap(UserFileKind::keysim_text));
}

} // namespace
} // namespace quibel
