// BASIC 1.1 programs as text: the listing of a program recording (type
// 0x20) and the recording CSAVE would write for a listing typed in.
//
// Text is UTF-8, one program line per text line. The machine's accented
// letters map to their Unicode letters (î é ù ï ç û à â è ô ê £ ½); any
// other byte without a printable form is written "\xNN" (two hexadecimal
// digits), a backslash "\\". Bytes from 0x80 are keywords, except inside
// strings, after REM and in DATA, where they are escaped too so that the
// text reads back to the same bytes.
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quibel {

// Keywords of BASIC 1.1, tokens 0x80 to 0xDF (the ROM's table at 0x209E).
inline constexpr uint8_t BASIC_FIRST_TOKEN = 0x80;
inline constexpr int BASIC_TOKEN_COUNT = 96;
extern const std::array<const char*, BASIC_TOKEN_COUNT> basic_keywords;
inline constexpr uint16_t BASIC_KEYWORD_TABLE = 0x209E; // ROM address

// Where BASIC 1.1 keeps a program, and what fits in one typed line.
inline constexpr uint16_t BASIC_PROGRAM_START = 0x49FC;
inline constexpr int BASIC_MAX_TYPED_LINE = 129; // characters the line editor keeps
// Longest stored line (after its number) BASIC can hold: what 129 typed
// characters crunch to at most. A listed line may be longer as text (LIST
// spells out "?" and line numbers): such a line is taken while its stored
// form fits.
inline constexpr int BASIC_MAX_LINE_BYTES = 128;
inline constexpr uint32_t BASIC_MAX_LINE_NUMBER = 65529;
inline constexpr uint8_t BASIC_LINE_NUMBER_MARK = 0x0E; // followed by the number, after GOTO...

// How a listing is laid out: as BASIC's LIST prints it (a line number
// after GOTO, GOSUB, RESTORE, THEN and in their comma lists comes with the
// blank LIST puts before every number it prints: "GOTO 10", "ON A GOTO 10,
// 20"), or compact, without those blanks ("GOTO10", "10,20"). Both read
// back to the same bytes.
enum class BasicLayout : uint8_t { list, compact };

// Lines of a program's bytes (as stored from BASIC_PROGRAM_START), each
// ended by '\n'. `complete` is false when the bytes stop inside a line or
// before the end mark.
std::string basic_detokenize(std::span<const uint8_t> program, bool* complete = nullptr,
                             BasicLayout layout = BasicLayout::list);

enum class BasicError : uint8_t {
    none,
    no_line_number,
    line_number_out_of_range,
    line_too_long,
    no_vg5000_form, // a character the machine cannot type
    bad_escape,     // "\x" without two hexadecimal digits
    program_too_large,
};

struct BasicProblem {
    BasicError error = BasicError::none;
    int32_t line = 0;   // 1-based line of the text
    int32_t column = 0; // 1-based character column
};

const char* basic_error_text(BasicError e);

// The program bytes BASIC 1.1 holds after the lines of `text` are typed in
// a fresh machine (lines sorted by number, a repeated number replacing the
// line, a number alone deleting it). Blank lines are skipped.
BasicProblem basic_tokenize(std::string_view text, std::vector<uint8_t>& program);

// One typed line (without its number) crunched as the ROM does.
std::vector<uint8_t> basic_crunch(std::span<const uint8_t> line);

} // namespace quibel
