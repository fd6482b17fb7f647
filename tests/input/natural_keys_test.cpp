// Typing by character: the key table checked against what BASIC 1.1's
// keyboard routine returns, the host-character lookup, and lines typed into
// BASIC by the natural keyboard and by taps far shorter than a scan.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/natural_keys.h"
#include "frontend/firmware_files.h"
#include "machine/system.h"
#include "support/keyboard_scan.h"
#include "support/test_env.h"
#include "video/render.h"

namespace quibel {
namespace {

// Presses keys on an emulated machine, lets it run, and reads the outcome from the ROM's key
// routine, the row latches or the screen text. Time has to pass between events because the machine
// notices a key when it scans the matrix, so the tests either step the scheduler or call the scan
// helper. Tests that need BASIC boot their own machine from the firmware folder. The table and
// lookup tests that need none call the functions directly.
constexpr int KEY_SHIFT = 58, KEY_RET = 55;

std::unique_ptr<System> boot_basic11(const std::filesystem::path& firmware) {
    auto sys = std::make_unique<System>();
    firmware_load(*sys, std::span<const std::filesystem::path>(&firmware, 1));
    machine_set_ram_bounds(*sys);
    hard_reset(*sys);
    // 60000 steps of 200 cycles are 12 million cycles, three seconds by the measure run_seconds
    // uses, for BASIC to reach its prompt.
    for (int i = 0; i < 3 * 20000; ++i)
        scheduler_run(*sys, 200);
    return sys;
}

// One second is 20000 steps of 200 cycles, that is 4 million cycles. A fraction of a step is cut
// off.
void run_seconds(System& sys, double s) {
    for (int i = 0; i < int(s * 20000); ++i)
        scheduler_run(sys, 200);
}

// The next character the ROM's key routine returns, or -1 within a second.
int next_key_code(System& sys) {
    for (int i = 0; i < 1000000; ++i) {
        // The address is tested before each smallest possible step, so the program counter cannot
        // pass it unseen. A zero in A means that the scan found no character, and the search goes
        // on.
        if (sys.cpu.pc == ROM_KEY_RETURN && sys.cpu.a != 0)
            return sys.cpu.a;
        scheduler_run(sys, 1);
    }
    return -1;
}

TEST(NaturalKeys, TheTableIsWhatBasic11Types) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    auto fresh = boot_basic11(dir);
    // Stops here if the firmware does not reach the prompt, rather than reporting a wrong code for
    // key after key.
    ASSERT_NE(screen_text(fresh->video).find("Ok"), std::string::npos);
    int checked = 0;
    for (int key = 1; key < KEY_FIRST_JOYSTICK; ++key) {
        if (key == KEY_DELTA || key == KEY_SHIFT || key == 60)
            continue;
        for (bool shift : {false, true}) {
            // A new machine for each key and shift state, so no held key or queued change carries
            // over into the next reading.
            auto sys = boot_basic11(dir);
            // SHIFT goes down first, so that it is already in place when the key itself is read.
            if (shift)
                key_event(*sys, KEY_SHIFT, false);
            key_event(*sys, key, false);
            const int got = next_key_code(*sys);
            const uint8_t want = key_typed_code(key, shift);
            // 28 lies below the ASCII printable range but is the machine's code for the pound
            // sign, so it counts as printable too.
            const bool printable = (got >= 0x20 && got < 0x7F) || got == 28;
            if (want != 0) {
                EXPECT_EQ(got, want) << vg_key_table[size_t(key)].name << " shift " << shift;
                ++checked;
            } else {
                // A table entry of 0 claims that the key types nothing printable. A control code
                // or -1 from the ROM agrees with that.
                EXPECT_FALSE(printable) << vg_key_table[size_t(key)].name << " shift " << shift
                                        << " types " << got << ", missing from the table";
            }
        }
    }
    // An empty table and a keyboard that returned nothing would agree with each other; the count
    // rules that out.
    EXPECT_GT(checked, 90);
}

TEST(NaturalKeys, TheDigitRowShiftsToWhatTheKeyCapsOfBasic11Say) {
    std::string shifted;
    for (int key = 1; key <= 10; ++key)
        shifted += char(key_typed_code(key, true));
    // \x1C is 28, the pound sign on key 4. The escape ends at the $, which is no hex digit.
    EXPECT_EQ(shifted, std::string("#!\"\x1C$%&'()"));
}

TEST(NaturalKeys, HostCharactersFindTheirKeyAndShift) {
    struct Case {
        uint32_t ch;
        int key; // -1: no key types it
        bool shift;
    } cases[] = {
        {'"', 3, true},      {'=', 45, false},  {'+', 19, false},        {'\'', 8, true},
        {'a', 22, false},    {'A', 22, true},   {'*', 32, false},        {'.', 19, true},
        {'?', 20, true},     {' ', 59, false},  {0xA3, 4, true} /* £ */, {'\\', -1, false},
        {'{', -1, false},    {'\r', -1, false}, {0x7F, -1, false},       {0x4E2D, -1, false},
        {0x20AC, -1, false},
    };
    for (const Case& c : cases) {
        const KeyStroke s = key_stroke_for_char(c.ch);
        EXPECT_EQ(s.key, c.key) << c.ch;
        // With no key found, the shift field has no meaning and is not compared.
        if (c.key >= 0) {
            EXPECT_EQ(s.shift, c.shift) << c.ch;
        }
    }
}

TEST(NaturalKeys, ShiftStaysDownWhileAHeldKeyNeedsIt) {
    auto sys = std::make_unique<System>();
    keys_release_all(*sys);
    NaturalKeyboard nk;
    auto shift_down = [&] {
        // Key changes reach the latches through scans, so the matrix is scanned before SHIFT's
        // bit, bit 2 of row 0, is read. A 0 bit is a key held down.
        test::keyboard_scan(*sys, 4);
        return (sys->machine.port_latch[0x80] & 0x04) == 0;
    };
    // 40 and 41 identify the host keys. A release brings just that number, so the keyboard must
    // remember what each one typed.
    ASSERT_TRUE(natural_key_press(*sys, nk, 40, '"'));
    ASSERT_TRUE(natural_key_press(*sys, nk, 41, '!'));
    // A repeat must not count as a second press, or the single release of 41 below would leave
    // SHIFT down.
    EXPECT_TRUE(natural_key_press(*sys, nk, 41, '!')) << "a repeat";
    EXPECT_TRUE(shift_down());
    EXPECT_TRUE(natural_key_release(*sys, nk, 40));
    EXPECT_TRUE(shift_down()) << "'!' still needs it";
    EXPECT_TRUE(natural_key_release(*sys, nk, 41));
    EXPECT_FALSE(shift_down());
    EXPECT_FALSE(natural_key_release(*sys, nk, 41));
    // No key types a backslash, so the press is refused and the loop below finds the eight rows
    // untouched.
    EXPECT_FALSE(natural_key_press(*sys, nk, 42, '\\'));
    test::keyboard_scan(*sys, 4);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(sys->machine.port_latch[0x80 + r], 0xFF) << "row " << r;
}

TEST(NaturalKeys, ALineTypedByCharacterReachesBasicAsTyped) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    auto sys = boot_basic11(dir);
    NaturalKeyboard nk;
    const std::string line = "PRINT \"A=1+2'\";3*4";
    for (char ch : line) {
        ASSERT_TRUE(natural_key_press(*sys, nk, 100, uint8_t(ch))) << ch;
        // 0.06 seconds is 240000 cycles down and as many up, so that scans see both the press and
        // the gap between equal characters.
        run_seconds(*sys, 0.06);
        natural_key_release(*sys, nk, 100);
        run_seconds(*sys, 0.06);
    }
    // The character lookup has no key for a carriage return, so RETURN is pressed on the matrix by
    // its number.
    key_event(*sys, KEY_RET, false);
    run_seconds(*sys, 0.06);
    key_event(*sys, KEY_RET, true);
    run_seconds(*sys, 0.5);
    const std::string screen = screen_text(sys->video);
    EXPECT_NE(screen.find("\n PRINT \"A=1+2'\";3*4\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n A=1+2' 12\n"), std::string::npos) << screen;
}

// Taps of a few dozen cycles, far shorter than the time BASIC takes to
// echo a character between two scans: each is held until a scan has read
// it, so nothing is dropped, doubled letters included, by either way of
// pressing keys.
TEST(NaturalKeys, TapsFarShorterThanAScanAllReachBasic) {
    QUIBEL_REQUIRE_FIRMWARE(dir);
    auto sys = boot_basic11(dir);
    NaturalKeyboard nk;
    for (char ch : std::string("PRINT \"OK\";11+22*3")) {
        ASSERT_TRUE(natural_key_press(*sys, nk, 100, uint8_t(ch))) << ch;
        scheduler_run(*sys, 20);
        natural_key_release(*sys, nk, 100);
        scheduler_run(*sys, 20);
    }
    // The same taps straight on the matrix, with the left SHIFT for ".".
    const int shift = vg_key_find("MAJ GAUCHE");
    for (const char* name : {"MAJ GAUCHE", "+", "5", "5", "RET"}) {
        const int key = vg_key_find(name);
        key_event(*sys, key, false);
        if (key != shift) {
            scheduler_run(*sys, 20);
            key_event(*sys, key, true);
        }
        // SHIFT stays down until "+" has been tapped, which makes it a "." and completes 3.55 with
        // the two fives.
        if (std::string(name) == "+")
            key_event(*sys, shift, true);
        scheduler_run(*sys, 20);
    }
    // BASIC takes a scan per change and prints between them: seconds.
    for (int s = 0; s < 20 && sys->key_queue.count > 0; ++s)
        run_seconds(*sys, 1.0);
    // An empty queue means that the last key change has been handed over; BASIC still has to work
    // out the line and print.
    run_seconds(*sys, 1.0);
    const std::string screen = screen_text(sys->video);
    EXPECT_NE(screen.find("\n PRINT \"OK\";11+22*3.55\n"), std::string::npos) << screen;
    // 22 * 3.55 is 78.1, and 11 more gives 89.1. A lost or doubled digit would change the sum.
    EXPECT_NE(screen.find("\n OK 89.1\n"), std::string::npos) << screen;
}

} // namespace
} // namespace quibel
