// The bilingual texts of the user interface: one table of French/English
// pairs, indexed by number, that every window, menu and message box uses.
//
// Plain C++ with no toolkit: the headless tool prints warnings with it too.
#pragma once

#include <cstdint>

#include "core/events.h"

namespace quibel {

// Entries 0..149 are the program's own table; 150 and 151 word the firmware
// and path warnings of the core; the desktop program's later commands and
// options follow, then from 173 the WAV and BASIC listing texts.
constexpr int UI_TEXT_COUNT = 195;
constexpr int UI_LANGUAGE_FRENCH = 0;
constexpr int UI_LANGUAGE_ENGLISH = 1;

// Entries named where the host uses them by themselves.
constexpr int UI_TEXT_TAPE_EMPTY = 21;
constexpr int UI_TEXT_KEY_IN_USE = 39;
constexpr int UI_TEXT_FIRMWARE_MISSING = 150;
constexpr int UI_TEXT_PATH_TOO_LONG = 151;
constexpr int UI_TEXT_OPEN = 152;
constexpr int UI_TEXT_RECENT_FILES = 153;
constexpr int UI_TEXT_RECENT_NONE = 154;
constexpr int UI_TEXT_FIRMWARE = 155;
constexpr int UI_TEXT_NATURAL_KEYBOARD = 156;
constexpr int UI_TEXT_TURBO = 157;
constexpr int UI_TEXT_FULL_SCREEN = 158;
constexpr int UI_TEXT_PAUSED = 159;
constexpr int UI_TEXT_FAST = 160;
constexpr int UI_TEXT_TAPE_AUTOSTART = 161;
constexpr int UI_TEXT_TAPE_SPEED_UP = 162;
constexpr int UI_TEXT_QUICK_PNG = 163;
constexpr int UI_TEXT_UNKNOWN_FILE = 164;
constexpr int UI_TEXT_OPEN_FILTER = 165;
constexpr int UI_TEXT_ALL_FILES = 166;
constexpr int UI_TEXT_QUICK_SCREENSHOT = 167;
constexpr int UI_TEXT_QUICK_SAVE = 168;
constexpr int UI_TEXT_QUICK_RESTORE = 169;
constexpr int UI_TEXT_PNG_FILES = 170;
constexpr int UI_TEXT_BMP_FILES = 171;
constexpr int UI_TEXT_SEE_FIRMWARE_WINDOW = 172;
constexpr int UI_TEXT_TAPE_DAMAGED = 173;
constexpr int UI_TEXT_TAPE_SAVE_K7 = 174;
constexpr int UI_TEXT_EXPORT_WAV = 175;
constexpr int UI_TEXT_IMPORT_WAV = 176;
constexpr int UI_TEXT_EXPORT_PROGRAM = 177;
constexpr int UI_TEXT_IMPORT_TEXT = 178;
constexpr int UI_TEXT_PROGRAM_IN_MEMORY = 179;
constexpr int UI_TEXT_PROGRAM_TO_EXPORT = 180;
constexpr int UI_TEXT_NO_PROGRAM = 181;
constexpr int UI_TEXT_RECORDING_NAME = 182;
constexpr int UI_TEXT_LISTING_ERROR_AT = 183; // "%d" line, "%d" column
constexpr int UI_TEXT_BASIC_ERRORS = 184;     // 184..189: BasicError from line_too_long on
constexpr int UI_TEXT_WRITE_FAILED = 190;
constexpr int UI_TEXT_WAV_FILES = 191;
constexpr int UI_TEXT_LISTING_FILES = 192;
constexpr int UI_TEXT_K7_FILES = 193;
constexpr int UI_TEXT_WAV_UNREADABLE = 194;

// The table: entry i in language L is element 2 * i + L. Texts are UTF-8.
struct UiText {
    const char* text[2 * UI_TEXT_COUNT];
};
extern const UiText UI_TEXT;

// Entry `index` in `language` (0 French, 1 English). An index outside the
// table gives "?"; a language other than 1 gives French.
const char* ui_text(int index, int language);

// Entry `index` in the current language: the language byte bound by
// ui_text_bind_language (normally Settings::language), French when unbound.
const char* ui_text(int index);

// Makes ui_text(index) follow the byte at `language` (null unbinds). The
// byte is read at each call, so a change of the setting (options dialog,
// snapshot restore) takes effect at once.
void ui_text_bind_language(const std::uint8_t* language);
void ui_text_bind_language(const std::int32_t* language);

// The language ui_text(index) currently follows.
int ui_text_language();

// The entry that words a warning of the emulation.
int ui_text_for(Warning warning);

} // namespace quibel
