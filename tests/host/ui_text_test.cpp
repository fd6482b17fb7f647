// The UI text table: shape, the texts other windows rely on, the language
// binding.
#include "host/file_reason.h"
#include "host/ui_text.h"
#include "machine/host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace quibel {
namespace {

// Number of UTF-8 code points.
std::size_t chars(const char* s) {
    std::size_t n = 0;
    for (; *s != '\0'; ++s)
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80)
            ++n;
    return n;
}

TEST(UiText, EveryEntryHasTwoTexts) {
    for (int i = 0; i < UI_TEXT_COUNT; ++i) {
        ASSERT_NE(UI_TEXT.text[2 * i], nullptr) << i;
        ASSERT_NE(UI_TEXT.text[2 * i + 1], nullptr) << i;
        EXPECT_STRNE(UI_TEXT.text[2 * i], "") << i;
    }
    EXPECT_EQ(int(UiText::firmware_missing), 150);
    EXPECT_EQ(int(UiText::path_too_long), 151);
}

TEST(UiText, EntriesAsListed) {
    struct Case {
        int index;
        const char* french;
        const char* english;
    };
    const Case cases[] = {
        {0, " QUIBEL %s - Emulateur VG5000µ Philips/Radiola/Schneider",
         " QUIBEL %s - Philips/Radiola/Schneider VG5000µ emulator"},
        {16,
         "Si l'anomalie persiste, réinititialisez\nl'ordinateur émulé ou modifiez les\noptions "
         "avant "
         "de cliquer sur OK",
         "In case of repetitive warning,\nreset emulated computer or modify\noptions settings "
         "before "
         "clicking OK"},
        {48, "&Fichier", "&File"},
        // The keys are the menu's shortcut column, not padded into the text.
        {52, "Copier l'écran...", "Save screenshot..."},
        {56, "Initialisation prog.", "Init program"},
        {152, "&Ouvrir...", "&Open..."},
        {80, "Largeur", " Width"},
        {123,
         "Deux méthodes de simulation du clavier sont possibles :\n- Copier un texte dans le "
         "presse-papier et cliquer sur \"Simuler avec le presse-papier\".\n- Sélectionner un "
         "fichier "
         "texte dans le cadre ci-dessus et cliquer sur \"Simuler avec le fichier texte\".",
         "Two keyboard simulation ways are available :\n- Copy some text to the clipboard and "
         "click "
         "'Simulate with the clipboard'.\n- Select a text file in the box above and click "
         "'Simulate "
         "with the text file'."},
        {145, "Erreur d'accès au presse-papier", "Clipboard access error"},
        {7, "?", "?"},
        {150, "Image de ROM manquante ou de taille incorrecte :",
         "ROM image missing or of the wrong size:"},
        {151,
         "Chemin trop long (259 caractères au plus) :", "Path too long (259 characters at most):"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ui_text(UiText(c.index), UI_LANGUAGE_FRENCH), c.french) << c.index;
        EXPECT_STREQ(ui_text(UiText(c.index), UI_LANGUAGE_ENGLISH), c.english) << c.index;
    }
}

TEST(UiText, AboutBoxTexts) {
    const std::string fr = ui_text(UiText::about_web_page, UI_LANGUAGE_FRENCH);
    const std::string en = ui_text(UiText::about_web_page, UI_LANGUAGE_ENGLISH);
    // No made-up web address.
    EXPECT_EQ(fr.find("http"), std::string::npos) << fr;
    EXPECT_EQ(en.find("http"), std::string::npos) << en;
    for (int language : {UI_LANGUAGE_FRENCH, UI_LANGUAGE_ENGLISH}) {
        const std::size_t n = chars(ui_text(UiText::license_text, language));
        EXPECT_GE(n, 700u) << language;
        EXPECT_LE(n, 800u) << language;
    }
}

TEST(UiText, OutOfRangeIndexAndLanguage) {
    EXPECT_STREQ(ui_text(UiText(-1), 0), "?");
    EXPECT_STREQ(ui_text(UiText(UI_TEXT_COUNT), 1), "?");
    EXPECT_STREQ(ui_text(UiText::menu_file, 2), "&Fichier");
}

TEST(UiText, FollowsTheBoundSetting) {
    ui_text_bind_language(static_cast<const std::uint8_t*>(nullptr));
    EXPECT_STREQ(ui_text(UiText::menu_file), "&Fichier");

    std::uint8_t byte = 1;
    ui_text_bind_language(&byte);
    EXPECT_STREQ(ui_text(UiText::menu_file), "&File");
    byte = 0;
    EXPECT_STREQ(ui_text(UiText::menu_file), "&Fichier");
    byte = 2; // not a language: French
    EXPECT_EQ(ui_text_language(), UI_LANGUAGE_FRENCH);

    std::int32_t word = 1;
    ui_text_bind_language(&word);
    EXPECT_STREQ(ui_text(UiText::menu_help), "&Help");
    ui_text_bind_language(static_cast<const std::int32_t*>(nullptr));
    EXPECT_STREQ(ui_text(UiText::menu_help), "&Aide");
}

// Every reason a file failed, in both languages, with its figures.
TEST(UiText, FileReasons) {
    struct Case {
        FileOutcome outcome;
        const char* french;
        const char* english;
    };
    const Case cases[] = {
        {file_outcome_from_errno(EACCES), "permission refusée", "permission denied"},
        {file_outcome_from_errno(ENOSPC), "plus de place sur le disque", "no space left on device"},
        {file_outcome_from_errno(EROFS), "système de fichiers en lecture seule",
         "read-only file system"},
        {file_outcome(FileError::is_folder), "c'est un dossier", "is a folder"},
        {file_outcome(FileError::not_regular), "pas un fichier ordinaire", "not a regular file"},
        {file_outcome(FileError::too_large, 20000000, 16777216),
         "trop grand : 20000000 octets, au plus 16777216",
         "too large: 20000000 bytes, at most 16777216"},
        {file_outcome(FileError::wrong_size, 3, 300), "taille incorrecte : 3 octets au lieu de 300",
         "wrong size: 3 bytes instead of 300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_reason_text(c.outcome, UI_LANGUAGE_FRENCH), c.french);
        EXPECT_EQ(file_reason_text(c.outcome, UI_LANGUAGE_ENGLISH), c.english);
    }
    // An error without a name of its own shows the system's number and text.
    const std::string other = file_reason_text(file_outcome_from_errno(EBUSY), UI_LANGUAGE_ENGLISH);
    EXPECT_EQ(other.rfind("system error " + std::to_string(EBUSY) + " (", 0), 0u) << other;
    for (int e = int(FileError::none); e <= int(FileError::other); ++e)
        EXPECT_NE(file_reason_text(file_outcome(FileError(e)), UI_LANGUAGE_ENGLISH), "") << e;
}

} // namespace
TEST(UiText, EachWarningOfTheCoreHasItsText) {
    const std::pair<Warning, const char*> cases[] = {
        {Warning::firmware_missing, "ROM image missing or of the wrong size:"},
        {Warning::path_too_long, "Path too long (259 characters at most):"},
        {Warning::tape_open_failed, "K7 file open error"},
        {Warning::tape_write_back_failed,
         "The tape could not be written back; it stays in the deck:"},
        {Warning::tape_end, "End of tape. Please rewind."},
        {Warning::tape_write_protected, "K7 is write protected"},
        {Warning::snapshot_unreadable, "Snapshot error"},
        {Warning::sd_open_failed, "SD card file open error"},
        {Warning::sd_write_back_failed,
         "The SD card could not be written back; it stays in place:"},
        {Warning::key_map_refused, "Key map file refused, the default map is used:"},
        {Warning::settings_unreadable, "Settings file unreadable, the defaults are used:"},
        {Warning::user_rom_unreadable, "User ROM cannot be read:"},
        {Warning::media_missing, "File not found, kept in the settings for next time:"},
        {Warning::printer_failed, "The printer file cannot be written:"},
        {Warning::tape_full, "Tape full: the recording is incomplete. Save it on another tape:"},
    };
    for (auto [warning, english] : cases)
        EXPECT_STREQ(ui_text(ui_text_for(warning), UI_LANGUAGE_ENGLISH), english) << int(warning);
    EXPECT_EQ(int(UiText::window_title), 0);
    EXPECT_STREQ(ui_text(UiText::menu_hard_reset, UI_LANGUAGE_ENGLISH), "Hard reset");
}

} // namespace quibel
