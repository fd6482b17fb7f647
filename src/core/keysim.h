// The keyboard simulation as a frontend drives it: a text typed into the
// machine through the BASIC ROM's keyboard routine, one typing step per run
// buffer (core/run.h) while it lasts. A public header of the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quibel {

struct System;

inline constexpr int32_t SIM_CHARS_PER_KEYSTROKE = 1; // "Refresh display after every keystroke"
inline constexpr int32_t SIM_CHARS_PER_LINE = 256;    // "After every new line (faster)"

// The longest text the simulation takes, as its text file may be.
inline constexpr size_t KEYSIM_TEXT_MAX = size_t(1) << 20;

// VG5000 code of a Unicode character, as BASIC keeps it: ASCII as it is,
// the accented letters, £ and ½ as their codes (core/charset_text.h), ë as
// e and ö as _, the euro sign as SIM_SKIPPED, anything else '?'.
uint8_t sim_code_of(char32_t c);

// A code the delivery step skips, as it skips control characters: the
// euro sign's.
inline constexpr uint8_t SIM_SKIPPED = 0x80;

// Replaces the text to type by `text`, as the host hands it in: UTF-8 (a
// leading byte-order mark dropped), or Windows-1252 bytes when it is not
// valid UTF-8, as text files of the earlier Windows program are. Each
// character goes through `sim_code_of`, zero bytes becoming spaces and each
// line end - CR LF, LF or CR - one carriage return. An empty text, or one
// longer than a keyboard-simulation text file may be (KEYSIM_TEXT_MAX),
// loads nothing. Returns true when a text was loaded.
bool sim_set_text(System& sys, std::string_view text);

// "Simulate with the clipboard": `text` is the clipboard's text as the host
// read it (the host reports clipboard access errors itself).
bool sim_load_clipboard(System& sys, std::string_view text);

// Starts typing what was loaded (the simulate buttons); false, staying
// idle, when nothing is.
bool sim_start(System& sys);
// Stops typing: releases the text and returns to idle.
void sim_stop(System& sys);
// True from sim_start until the text is typed or stopped.
bool sim_typing(const System& sys);
// Characters per typing step: one, or (the default) up to the end of a line.
void sim_speed_set(System& sys, bool per_keystroke);

} // namespace quibel
