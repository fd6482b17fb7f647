/*
 * Checks the names given to keys and the test for an AZERTY layout. The legends are kept between
 * calls: a layout is loaded, the text a key typed is laid over it, and the result is read back by
 * key code, so the tests clear them before use. The AZERTY check gets its layout, or the two typed
 * characters, as arguments and needs no such order.
 */
#include <gtest/gtest.h>

#include "host/key_legends.h"
#include "host/keyboard_layout.h"

namespace quibel {
namespace {

TEST(KeyLegends, KeysAreNamedByTheLayoutsLegend) {
    struct Case {
        const char* layout;
        int32_t code;
        const char* legend;
    } cases[] = {
        {"us", 0x010, "Q"},  {"fr", 0x010, "A"}, {"fr", 0x002, "&"},      {"fr", 0x027, "M"},
        {"fr", 0x03B, "F1"}, {"de", 0x015, "Z"}, {"de", 0x00C, "\u00df"}, {"fr", 0x01C, "Enter"},
    };
    for (const Case& c : cases) {
        // Without the clear, a legend left by the case before could answer for this layout.
        key_legends_clear();
        ASSERT_TRUE(key_legends_load_layout(c.layout, "")) << c.layout;
        EXPECT_EQ(key_legend(c.code).toStdString(), std::string(c.legend)) << c.layout << c.code;
    }
}

TEST(KeyLegends, WhatAKeyTypedWinsAndUnknownLayoutsFallBackToUsNames) {
    key_legends_clear();
    EXPECT_FALSE(key_legends_load_layout("no-such-layout", ""));
    EXPECT_EQ(key_legend(0x010).toStdString(), "Q");
    key_legend_learn(16 + 8, "a"); // X11 code of the key a French keyboard marks A
    // The learned character comes back in upper case and takes the place of the US name Q.
    EXPECT_EQ(key_legend(0x010).toStdString(), "A");
    key_legend_learn(17 + 8, "\x1b"); // no printable character: not learned
    EXPECT_EQ(key_legend(0x011).toStdString(), "W");
    key_legends_clear();
}

TEST(KeyboardLayout, AzertyIsWhereTheKeysOfQAndWTypeAAndZ) {
    struct Case {
        const char* layout;
        const char* variant;
        bool azerty;
    } cases[] = {
        {"fr", "", true},      {"be", "", true},
        {"fr", "oss", true},   {"us", "", false},
        {"gb", "", false},     {"de", "", false},
        {"fr", "bepo", false}, {"ch", "fr", false},
        {"ca", "", false},     {"no-such-layout", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyboard_layout_is_azerty(c.layout, c.variant), c.azerty)
            << c.layout << " " << c.variant;
    EXPECT_TRUE(keyboard_layout_is_azerty(U'a', U'z'));
    EXPECT_FALSE(keyboard_layout_is_azerty(U'q', U'w'));
    EXPECT_FALSE(keyboard_layout_is_azerty(U'a', U'w'));
}

} // namespace
} // namespace quibel
