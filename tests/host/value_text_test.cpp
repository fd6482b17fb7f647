#include <string>

#include <gtest/gtest.h>

#include "host/ui_text.h"
#include "host/value_text.h"

namespace quibel {
namespace {

// Each typed value as the tape window, the status bar and the headless tool
// show it, byte for byte.
TEST(ValueText, TapeListLines) {
    const struct {
        TapeListEntry entry;
        const char* text;
    } cases[] = {
        {{0, "PROG", 0x20}, "0000 : PROG\t20"},
        {{499, "A", 'M'}, "0000 : A\t4d"},
        {{1000, "JEU", 0xD3}, "0002 : JEU\td3"}, // numbered by offset / 500
        {{2500000, "", 0x00}, "5000 : \t00"},    // more than four digits
        {{500, "\xC3\xA9t\xC3\xA9?", 0x20}, "0001 : \xC3\xA9t\xC3\xA9?\t20"}, // "été?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(tape_list_line(c.entry), c.text) << c.text;
}

TEST(ValueText, MediaStatusAndCounter) {
    const struct {
        Media media;
        MediaStatus status;
        const char* text;
    } cases[] = {
        {Media::tape, {true, 1024, 1500, true, "tape.k7"}, "0002/0002 (R) tape.k7"},
        {Media::tape, {true, 10, 1500, false, "tape.k7"}, "0000/0002 (W) tape.k7"},
        {Media::tape,
         {true, 0, 0, true, "cassette \xC3\xA9t\xC3\xA9.k7"},
         "0000/0000 (R) cassette \xC3\xA9t\xC3\xA9.k7"},
        {Media::sd, {true, 0, 7168, false, "disk.sd"}, "0000/0007 disk.sd"},
        {Media::sd, {true, 5 * 1024 + 1023, 7168, true, "disk.sd"}, "0005/0007 disk.sd"},
        {Media::tape, {false, 1024, 1500, true, "gone.k7"}, ""},
        {Media::sd, {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media_status_text(c.media, c.status), c.text) << c.text;
    EXPECT_EQ(tape_counter_text(0), "0000");
    EXPECT_EQ(tape_counter_text(42), "0042");
    EXPECT_EQ(tape_counter_text(12345), "12345");
}

TEST(ValueText, KeyInUseQuestionNamesTheHolder) {
    // BOUTON1(1) is the first joystick's button (0x8A); the key of 41 is
    // the multiplication sign, whose name is UTF-8.
    EXPECT_EQ(key_in_use_question("key %02xh (%s) lost", 0x8A, "BOUTON1(1)"),
              "key 8ah (BOUTON1(1)) lost");
    EXPECT_EQ(key_in_use_question("%02x %s", 0x41, "\xC3\x97"), "41 \xC3\x97");
    EXPECT_EQ(key_in_use_question("%s then %02x, %s %02x", 0xFF, "DELTA"),
              "DELTA then ff, %s %02x");
    EXPECT_EQ(key_in_use_question("no fields", 0x15, "RET"), "no fields");
    for (int language : {UI_LANGUAGE_FRENCH, UI_LANGUAGE_ENGLISH}) {
        const std::string text =
            key_in_use_question(ui_text(UiText::key_in_use_question, language), 0x15, "RET");
        EXPECT_NE(text.find("15h (RET)"), std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
    }
}

} // namespace
} // namespace quibel
