// The UI text table: shape, the texts other windows rely on, the language
// binding.
#include "core/host.h"
#include "host/file_reason.h"
#include "host/ui_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace quibel {
namespace {

// Number of UTF-8 code points.
std::size_t chars(const char* s) {
    // Counted per character and not per byte, because an accented letter takes two bytes in UTF-8:
    // "é" is C3 A9 and must add one.
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 and they are
    // skipped. In "é", C3 masks to C0 and counts, A9 masks to 80 and does not. An empty string
    // gives 0; a null pointer is not accepted.
    for (; *s != '\0'; ++s)
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Ties the raw table to the lookup: the entry at place i must carry id i, and ui_text must give
// back that same entry's texts in both languages.
TEST(UiText, EveryEntryHasTwoTexts) {
    const auto entries = ui_text_entries();
    // ASSERT and not EXPECT: the loop below indexes up to UI_TEXT_COUNT, so with a shorter table
    // it would read past the end. A failure here leaves the test at once.
    ASSERT_EQ(entries.size(), std::size_t(UI_TEXT_COUNT));
    for (int i = 0; i < UI_TEXT_COUNT; ++i) {
        const UiTextEntry& entry = entries[std::size_t(i)];
        // An entry inserted out of the enum's order shows up here, at the first place where id and
        // position part.
        EXPECT_EQ(int(entry.id), i);
        EXPECT_STREQ(ui_text(entry.id, UI_LANGUAGE_FRENCH), entry.french) << i;
        EXPECT_STREQ(ui_text(entry.id, UI_LANGUAGE_ENGLISH), entry.english) << i;
    }
}

// Pins chosen texts character for character, so a change of wording in the table has to be
// repeated here.
TEST(UiText, EntriesAsListed) {
    struct Case {
        UiText entry;
        const char* french;
        const char* english;
    };
    // The texts are compared as stored, before any formatting: the title keeps its leading space
    // and its %s, the menu entries their & marks, and the line breaks are part of the text.
    // Neighbouring literals are joined by the language, so where they are split means nothing.
    const Case cases[] = {
        {UiText::window_title, " QUIBEL %s - Émulateur VG5000µ Philips/Radiola/Schneider",
         " QUIBEL %s - Philips/Radiola/Schneider VG5000µ emulator"},
        {UiText::warning_reset_advice,
         "Si l'anomalie persiste, réinitialisez\nl'ordinateur émulé ou modifiez les\noptions "
         "avant de cliquer sur OK",
         "If this warning keeps coming back,\nreset the emulated computer or change\nthe options "
         "before clicking OK"},
        {UiText::menu_file, "&Fichier", "&File"},
        // The keys are the menu's shortcut column, not padded into the text.
        {UiText::menu_screenshot, "Copier l'écran...", "Save screenshot..."},
        {UiText::menu_program_reset, "Initialisation prog.", "Init program"},
        {UiText::menu_open, "&Ouvrir...", "&Open..."},
        {UiText::zoom_width, "Largeur", " Width"},
        {UiText::keysim_how_to,
         "Deux méthodes de simulation du clavier sont possibles :\n- Copier un texte dans le "
         "presse-papier et cliquer sur \"Simuler avec le presse-papier\".\n- Sélectionner un "
         "fichier "
         "texte dans le cadre ci-dessus et cliquer sur \"Simuler avec le fichier texte\".",
         "There are two ways to simulate the keyboard:\n- Copy some text to the clipboard and "
         "click \"Simulate with the clipboard\".\n- Select a text file in the box above and click "
         "\"Simulate with the text file\"."},
        {UiText::keysim_from_clipboard, "Simuler avec le presse-papier",
         "Simulate with the clipboard"},
        {UiText::keysim_from_text_file, "Simuler avec le fichier texte",
         "Simulate with the text file"},
        {UiText::firmware_missing, "Image de ROM manquante ou de taille incorrecte :",
         "ROM image missing or of the wrong size:"},
        {UiText::path_too_long,
         "Chemin trop long pour les réglages et les sauvegardes (259 caractères au plus), il n'y "
         "sera pas gardé :",
         "Path too long for the settings and snapshots (259 characters at most); it is not kept "
         "in them:"},
    };
    for (const Case& c : cases) {
        // The entry's number is printed with a failure, and EXPECT lets the remaining cases run,
        // so one run reports every text that differs.
        EXPECT_STREQ(ui_text(c.entry, UI_LANGUAGE_FRENCH), c.french) << int(c.entry);
        EXPECT_STREQ(ui_text(c.entry, UI_LANGUAGE_ENGLISH), c.english) << int(c.entry);
    }
}

// Each language whole and in its own spelling: every entry in use has its
// two texts, French capitals carry their accents, and neither language
// borrows the other's words or typography.
TEST(UiText, EachLanguageIsCompleteAndSpelledAsItsOwn) {
    // Words that French writes with an accented capital, as they would be
    // misspelled at the start of a word.
    const char* const french_faults[] = {"Emul", "Ecri",   "Echap",    "Etat",  "Ejec", "Ecran",
                                         "Edit", "Enreg.", "A propos", "A la ", "Eff "};
    // French words, and French spacing, in the English table.
    const char* const english_faults[] = {"Echap", "Échap",     "double-clic ", " :",
                                          " ?",    "listboxes", "Fichier",      "Cassette"};
    for (int i = 0; i < UI_TEXT_COUNT; ++i) {
        const std::string fr = ui_text(UiText(i), UI_LANGUAGE_FRENCH);
        const std::string en = ui_text(UiText(i), UI_LANGUAGE_ENGLISH);
        // "?" is what ui_text answers for an index outside the table, so no entry in use may have
        // it as its text.
        EXPECT_NE(fr, "?") << i;
        EXPECT_NE(en, "?") << i;
        // The search is case-sensitive and looks anywhere in the text, not only at the start of a
        // word. "Ecri" catches "Ecriture" but lets "Écriture" pass, as É is encoded in other bytes
        // than E. The space that ends "Eff " keeps it from matching "Effacer".
        for (const char* f : french_faults)
            EXPECT_EQ(fr.find(f), std::string::npos) << i << ": " << fr;
        // French puts a space before a colon or a question mark and English does not: "wrong
        // size:" passes, "wrong size :" fails on " :". "Cassette" is refused only with its
        // capital.
        for (const char* f : english_faults)
            EXPECT_EQ(en.find(f), std::string::npos) << i << ": " << en;
    }
    // The texts this table corrected.
    EXPECT_STREQ(ui_text(UiText::about_title, UI_LANGUAGE_FRENCH), " À propos de QUIBEL");
    EXPECT_STREQ(ui_text(UiText::tape_write_enabled, UI_LANGUAGE_FRENCH), "Écriture autorisée");
    EXPECT_STREQ(ui_text(UiText::step_over, UI_LANGUAGE_ENGLISH), "Step over");
}

// The reset advice only under the warnings it can end.
TEST(UiText, TheResetAdviceFollowsOnlyTheWarningsItHelps) {
    // Two steps are checked together: ui_text_for turns the core's warning into a text id, then
    // ui_text_advice_helps decides on that id.
    EXPECT_TRUE(ui_text_advice_helps(ui_text_for(Warning::tape_end)));
    EXPECT_TRUE(ui_text_advice_helps(ui_text_for(Warning::tape_write_protected)));
    for (Warning w :
         {Warning::firmware_missing, Warning::tape_open_failed, Warning::snapshot_unreadable,
          Warning::printer_failed, Warning::settings_unreadable, Warning::media_missing})
        EXPECT_FALSE(ui_text_advice_helps(ui_text_for(w))) << int(w);
    // A text id given directly, without passing through a Warning, gets an answer too.
    EXPECT_FALSE(ui_text_advice_helps(UiText::file_cannot_be_written));
}

TEST(UiText, AboutBoxTexts) {
    const std::string fr = ui_text(UiText::about_freeware, UI_LANGUAGE_FRENCH);
    const std::string en = ui_text(UiText::about_freeware, UI_LANGUAGE_ENGLISH);
    // No made-up web address.
    EXPECT_EQ(fr.find("http"), std::string::npos) << fr;
    EXPECT_EQ(en.find("http"), std::string::npos) << en;
    // The terms as they are: free of charge, not to be sold; not "free
    // software", which may be sold.
    for (UiText entry : {UiText::about_freeware, UiText::license_text}) {
        // The first letter is left out so that both "Free software" and "free software" are found;
        // "ogiciel libre" below does the same for "Logiciel" and "logiciel".
        EXPECT_EQ(std::string(ui_text(entry, UI_LANGUAGE_ENGLISH)).find("ree software"),
                  std::string::npos);
        EXPECT_EQ(std::string(ui_text(entry, UI_LANGUAGE_FRENCH)).find("ogiciel libre"),
                  std::string::npos);
    }
    // Here the phrase must be present: find gives npos when it is absent, so EXPECT_NE fails if
    // the condition on selling drops out of the licence text.
    EXPECT_NE(
        std::string(ui_text(UiText::license_text, UI_LANGUAGE_ENGLISH)).find("without selling"),
        std::string::npos);
    EXPECT_NE(std::string(ui_text(UiText::license_text, UI_LANGUAGE_FRENCH)).find("sans le vendre"),
              std::string::npos);
    for (int language : {UI_LANGUAGE_FRENCH, UI_LANGUAGE_ENGLISH}) {
        // Measured in code points so that one pair of limits suits both languages; a byte count
        // would make the French text longer by its accents. Both limits are inclusive: 700 and 800
        // pass, 699 and 801 fail.
        const std::size_t n = chars(ui_text(UiText::license_text, language));
        EXPECT_GE(n, 700u) << language;
        EXPECT_LE(n, 800u) << language;
    }
}

TEST(UiText, OutOfRangeIndexAndLanguage) {
    // The two nearest values outside the table, one below the first entry and one past the last,
    // give the placeholder "?" and not a read out of bounds.
    EXPECT_STREQ(ui_text(UiText(-1), 0), "?");
    EXPECT_STREQ(ui_text(UiText(UI_TEXT_COUNT), 1), "?");
    // An unknown language is treated differently from an unknown entry: the text is still found,
    // in French.
    EXPECT_STREQ(ui_text(UiText::menu_file, 2), "&Fichier");
}

// ui_text without a language argument reads the shared setting that ui_text_language_set changes.
// The order of the steps matters: the first check needs a setting nobody has touched yet, so a
// test that sets the language must not run before this one in the same process.
TEST(UiText, FollowsTheLanguageSet) {
    EXPECT_STREQ(ui_text(UiText::menu_file), "&Fichier"); // until one is set
    ui_text_language_set(Language::english);
    EXPECT_STREQ(ui_text(UiText::menu_file), "&File");
    EXPECT_EQ(ui_text_language(), UI_LANGUAGE_ENGLISH);
    // Set while English is in force, so the next check tells a fall back to French from a value
    // that was merely ignored. It also leaves French behind, the language the test started with.
    ui_text_language_set(Language(2)); // not a language: French
    EXPECT_EQ(ui_text_language(), UI_LANGUAGE_FRENCH);
    EXPECT_STREQ(ui_text(UiText::menu_help), "&Aide");
}

// Every reason a file failed, in both languages, with its figures.
TEST(UiText, FileReasons) {
    struct Case {
        FileOutcome outcome;
        const char* french;
        const char* english;
    };
    // The figures come in the order found, then allowed or expected: too_large with 20000000 and
    // 16777216 reads "20000000 bytes, at most 16777216", and wrong_size with 3 and 300 reads "3
    // bytes instead of 300". Swapping them would still compile.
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
    // Only the beginning is compared, because the number of EBUSY and the wording in the brackets
    // belong to the system. rfind with position 0 can match only at the start, so 0 means the text
    // begins with the prefix.
    EXPECT_EQ(other.rfind("system error " + std::to_string(EBUSY) + " (", 0), 0u) << other;
    // Steps through the enum by number, from none to other, so a reason added between the two is
    // covered without a change here; one placed after other would not be visited. Even none must
    // give some text.
    for (int e = int(FileError::none); e <= int(FileError::other); ++e)
        EXPECT_NE(file_reason_text(file_outcome(FileError(e)), UI_LANGUAGE_ENGLISH), "") << e;
}

} // namespace
TEST(UiText, EachWarningOfTheCoreHasItsText) {
    // The list is kept by hand and the loop visits only these pairs, so a warning added to the
    // core needs its line here to be checked.
    const std::pair<Warning, const char*> cases[] = {
        {Warning::firmware_missing, "ROM image missing or of the wrong size:"},
        {Warning::path_too_long, "Path too long for the settings and snapshots (259 characters at "
                                 "most); it is not kept in them:"},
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
        {Warning::settings_kept_aside, "The settings file could not be used; it will be kept as:"},
        {Warning::snapshot_tape_read_only,
         "The snapshot's tape is read only; its file is never written:"},
        {Warning::snapshot_tape_kept,
         "The snapshot's tape keeps its changes in memory without writing over its file; save "
         "it under another name to keep them:"},
        {Warning::tape_none,
         "CSAVE not recorded: there is no tape in the deck. Create one, then CSAVE again."},
        {Warning::tape_full, "Tape full: the recording is incomplete. Save it on another tape:"},
    };
    // The language is passed explicitly, so the result does not depend on what another test has
    // set. On a failure the warning's number tells which pair differs.
    for (auto [warning, english] : cases)
        EXPECT_STREQ(ui_text(ui_text_for(warning), UI_LANGUAGE_ENGLISH), english) << int(warning);
    EXPECT_STREQ(ui_text(UiText::menu_hard_reset, UI_LANGUAGE_ENGLISH), "Hard reset");
}

} // namespace quibel
