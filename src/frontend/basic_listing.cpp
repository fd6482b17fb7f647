/*
 * Converts stored VG5000 BASIC programs to text and text back to stored programs. Going to text,
 * the stored lines are walked one after another up to a zero link, with tokens expanded and
 * unprintable bytes escaped. Going back, each text line is decoded to machine bytes, crunched into
 * tokens and kept by line number, and the program image with its links is written only after the
 * last line has been accepted. Both directions share one keyword table, in which a keyword's
 * position gives its token.
 */
#include "frontend/basic_listing.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/charset_text.h"

namespace quibel {

// The position is the token less BASIC_FIRST_TOKEN, so moving or inserting an entry changes the
// meaning of stored programs. GOTO, at index 8, is 0x88.
const std::array<const char*, BASIC_TOKEN_COUNT> basic_keywords = {
    "END",    "FOR",    "NEXT",  "DATA",    "INPUT", "DIM",    "READ",    "LET",    // 0x80
    "GOTO",   "RUN",    "IF",    "RESTORE", "GOSUB", "RETURN", "REM",     "STOP",   // 0x88
    "ON",     "LPRINT", "DEF",   "POKE",    "PRINT", "CONT",   "LIST",    "LLIST",  // 0x90
    "CLEAR",  "RENUM",  "AUTO",  "LOAD",    "SAVE",  "CLOAD",  "CSAVE",   "CALL",   // 0x98
    "INIT",   "SOUND",  "PLAY",  "TX",      "GR",    "SCREEN", "DISPLAY", "STORE",  // 0xA0
    "SCROLL", "PAGE",   "DELIM", "SETE",    "ET",    "EG",     "CURSOR",  "DISK",   // 0xA8
    "MODEM",  "NEW",    "TAB(",  "TO",      "FN",    "SPC(",   "THEN",    "NOT",    // 0xB0
    "STEP",   "+",      "-",     "*",       "/",     "^",      "AND",     "OR",     // 0xB8
    ">",      "=",      "<",     "SGN",     "INT",   "ABS",    "USR",     "FRE",    // 0xC0
    "LPOS",   "POS",    "SQR",   "RND",     "LOG",   "EXP",    "COS",     "SIN",    // 0xC8
    "TAN",    "ATN",    "PEEK",  "LEN",     "STR$",  "VAL",    "ASC",     "STICKX", // 0xD0
    "STICKY", "ACTION", "KEY",   "LPEN",    "CHR$",  "LEFT$",  "RIGHT$",  "MID$",   // 0xD8
};

namespace {

// These must agree with the table positions above: PRINT is entry 20, hence 0x94.
constexpr uint8_t TOKEN_DATA = 0x83;
constexpr uint8_t TOKEN_GOTO = 0x88;
constexpr uint8_t TOKEN_RESTORE = 0x8B;
constexpr uint8_t TOKEN_GOSUB = 0x8C;
constexpr uint8_t TOKEN_REM = 0x8E;
constexpr uint8_t TOKEN_PRINT = 0x94;
constexpr uint8_t TOKEN_DISK = 0xAF;
constexpr uint8_t TOKEN_THEN = 0xB6;

// Two digits in every case, the form decode_line reads back: 0x9F becomes \x9F.
void put_escape(std::string& out, uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    out += buf;
}

// A character below 0x80 as text.
void put_char(std::string& out, uint8_t b) {
    // Doubled because a single backslash starts an escape when the text is read back.
    if (b == '\\') {
        out += "\\\\";
        return;
    }
    if (b >= 0x20 && b < 0x7F) {
        out.push_back(char(b));
        return;
    }
    // Codes with a Unicode counterpart are written as UTF-8; zero means there is none, and the
    // byte is escaped.
    if (const char32_t u = basic_char_unicode(b); u != 0) {
        utf8_put(out, u);
        return;
    }
    put_escape(out, b);
}

// Only a to z change: 0x61 & 0x5F is 0x41. Other bytes must pass untouched, as the mask would
// damage them.
uint8_t upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? uint8_t(c & 0x5F) : c;
}

} // namespace

// Links are tested for zero but not followed: each line is taken to start right after the zero
// that ends the one before. Input that is cut short still gives the text up to the cut, with
// `complete` set to false.
std::string basic_detokenize(std::span<const uint8_t> program, bool* complete, BasicLayout layout) {
    std::string out;
    size_t pos = 0;
    const size_t n = program.size();
    bool ended = false;
    while (pos + 2 <= n) {
        const uint16_t link = uint16_t(program[pos] | program[pos + 1] << 8);
        if (link == 0) {
            ended = true;
            break;
        }
        // A link without its line number means the data is cut, so the walk ends with `ended`
        // still false.
        if (pos + 4 > n)
            break;
        const unsigned number = unsigned(program[pos + 2] | program[pos + 3] << 8);
        pos += 4;
        out += std::to_string(number);
        out.push_back(' ');
        // These are declared per line, so an unclosed string, a REM or a DATA cannot reach into
        // the next one.
        bool quoted = false, rem = false, data = false;
        bool numbers = false; // after GOTO, GOSUB, RESTORE, THEN or a number of their list
        bool closed = false;
        while (pos < n) {
            const uint8_t b = program[pos++];
            if (b == 0) {
                closed = true;
                break;
            }
            // Read before the quote toggles the state, so a closing quote still counts as literal.
            // Inside literals a byte from 0x80 up is data, not a keyword.
            const bool literal = quoted || rem || data;
            if (b == '"' && !rem)
                quoted = !quoted;
            if (literal) {
                // Only a colon outside quotes ends DATA; tokens after it are expanded again.
                if (b == ':' && data && !quoted)
                    data = false;
                if (b >= 0x80)
                    put_escape(out, b);
                else
                    put_char(out, b);
                continue;
            }
            // The mark counts only where a line number may stand and when both its bytes are
            // present. The bytes 88 0E 64 00 2C 0E C8 00 give "GOTO 100, 200" in the list layout
            // and "GOTO100,200" otherwise.
            if (b == BASIC_LINE_NUMBER_MARK && numbers && pos + 2 <= n) {
                if (layout == BasicLayout::list)
                    out.push_back(' ');
                out += std::to_string(unsigned(program[pos] | program[pos + 1] << 8));
                pos += 2;
                // After a comma `numbers` stays on, so a mark that follows is read as the next
                // number of the list.
                if (pos < n && program[pos] == ',') {
                    out.push_back(',');
                    ++pos;
                } else {
                    numbers = false;
                }
                continue;
            }
            // Any other byte switches this off, even a space, so a number is expected only
            // directly behind the keyword or the comma.
            numbers = b == TOKEN_GOTO || b == TOKEN_GOSUB || b == TOKEN_RESTORE || b == TOKEN_THEN;
            if (b >= BASIC_FIRST_TOKEN) {
                const int index = b - BASIC_FIRST_TOKEN;
                // Bytes beyond the last keyword have no name and are escaped, which also keeps the
                // table index in range.
                if (index < BASIC_TOKEN_COUNT)
                    out += basic_keywords[size_t(index)];
                else
                    put_escape(out, b);
                rem = b == TOKEN_REM;
                data = b == TOKEN_DATA;
                continue;
            }
            put_char(out, b);
        }
        // A line that was cut short still gets its line feed; the check below then ends the walk.
        out.push_back('\n');
        if (!closed)
            break;
    }
    // The caller may pass null when it does not care.
    if (complete)
        *complete = ended;
    return out;
}

const char* basic_error_text(BasicError e) {
    switch (e) {
    case BasicError::none:
        return "no error";
    case BasicError::no_line_number:
        return "the line does not start with a line number";
    case BasicError::line_number_out_of_range:
        return "line number out of range (0 to 65529)";
    case BasicError::line_too_long:
        return "line too long (BASIC stores 128 bytes after the line number)";
    case BasicError::no_vg5000_form:
        return "a character the VG5000 cannot type";
    case BasicError::bad_escape:
        return "bad escape (\\xNN or \\\\ expected)";
    case BasicError::program_too_large:
        return "the program is too large";
    }
    return "?";
}

// The ROM's line cruncher (0x236B), step for step: keywords become tokens
// wherever they start outside strings, REM and DATA; letters outside
// strings become capitals; "?" is PRINT; numbers after GOTO, GOSUB,
// RESTORE and THEN (and their comma lists) become 0x0E and a 16-bit word.
std::vector<uint8_t> basic_crunch(std::span<const uint8_t> in_span) {
    // A copy, because letters are turned into capitals in place while crunching.
    std::vector<uint8_t> s(in_span.begin(), in_span.end());
    std::vector<uint8_t> out;
    const size_t n = s.size();
    // Reads as 0 past the end, so the look-ahead for keywords and numbers needs no bounds checks
    // of its own.
    auto at = [&](size_t i) -> uint8_t { return i < n ? s[i] : 0; };
    // RST 10h: the next character after i that is not a space.
    auto next_char = [&](size_t i) {
        ++i;
        while (at(i) == ' ')
            ++i;
        return i;
    };
    bool data = false;
    size_t i = 0;
    // What the ROM does with every byte it stores outside strings.
    auto stored = [&](uint8_t a) -> bool {
        // Callers must move `i` past the source character first, since REM copies from `i` to the
        // end. The result is false once that is done, which tells the caller to leave its loop.
        out.push_back(a);
        if (a == ':')
            data = false;
        else if (a == TOKEN_DATA)
            data = true;
        else if (a == TOKEN_REM) {
            for (; i < n; ++i)
                out.push_back(s[i]);
            return false;
        }
        return true;
    };
    while (i < n) {
        const uint8_t c = s[i];
        if (c == 0)
            break;
        if (c == '"') {
            out.push_back(c);
            ++i;
            // Strings are copied unchanged, in DATA too because this test comes first. A missing
            // closing quote lets the string run to the end of the line, and none is added.
            while (i < n && s[i] != '"')
                out.push_back(s[i++]);
            if (i < n) {
                out.push_back('"');
                ++i;
            }
            continue;
        }
        // Digits, ':' and ';' can start no keyword. Going through stored() lets a ':' here end
        // DATA.
        if (c == ' ' || data || (c >= '0' && c <= ';')) {
            ++i;
            if (!stored(c))
                break;
            continue;
        }
        if (c == '?' || c == 0x10) {
            ++i;
            if (!stored(c == '?' ? TOKEN_PRINT : TOKEN_DISK))
                break;
            continue;
        }
        s[i] = upper(c);
        int token = -1;
        size_t last = i;
        // The first full match in table order wins, and no word boundary is needed: "SCORE" is
        // stored as S, C, the OR token 0xBF and E.
        for (int t = 0; t < BASIC_TOKEN_COUNT && token < 0; ++t) {
            const char* kw = basic_keywords[size_t(t)];
            if (uint8_t(kw[0]) != s[i])
                continue;
            const uint8_t tok = uint8_t(BASIC_FIRST_TOKEN + t);
            size_t j = i;
            bool match = true;
            for (const char* k = kw + 1; *k; ++k) {
                // GOTO and GOSUB may have spaces between their letters, so "GO TO" also gives
                // 0x88; other keywords must be written without gaps.
                j = tok == TOKEN_GOTO || tok == TOKEN_GOSUB ? next_char(j) : j + 1;
                uint8_t ch = at(j);
                if (ch >= 0x61)
                    ch &= 0x5F;
                if (ch != uint8_t(*k)) {
                    match = false;
                    break;
                }
            }
            if (match) {
                token = tok;
                // The position of the last matched character, which can lie further on than the
                // keyword's length when spaces were skipped.
                last = j;
            }
        }
        // No keyword starts here, so this one character is stored, by now a capital, and matching
        // starts again at the next.
        if (token < 0) {
            ++i;
            if (!stored(s[i - 1]))
                break;
            continue;
        }
        const uint8_t tok = uint8_t(token);
        i = last + 1;
        if (tok == TOKEN_GOTO || tok == TOKEN_GOSUB || tok == TOKEN_RESTORE || tok == TOKEN_THEN) {
            size_t p = next_char(last);
            // Without a digit, as in "THEN PRINT", the token is stored below like any other.
            if (at(p) >= '0' && at(p) <= '9') {
                out.push_back(tok);
                size_t resume = last + 1; // where crunching goes on when a number is 0
                bool go_on = true;
                while (true) {
                    // Number parse (0x2578): spaces between digits skipped,
                    // stops before a digit that would pass 65529.
                    size_t q = p;
                    uint32_t v = 0;
                    while (at(q) >= '0' && at(q) <= '9') {
                        // 6552 can still take a 9 and give 65529, while 6553 would reach at least
                        // 65530. "65530" therefore yields 6553, and its last 0 is crunched as
                        // ordinary text.
                        if (v > 6552)
                            break;
                        v = v * 10 + uint32_t(at(q) - '0');
                        q = next_char(q);
                    }
                    // A list entry without digits reads as 0 too, so "GOTO 10," ends right after
                    // its comma.
                    if (v == 0) {
                        // Kept as text: the token (or comma) stays and the
                        // characters after it are crunched as usual.
                        i = resume;
                        break;
                    }
                    out.push_back(BASIC_LINE_NUMBER_MARK);
                    // Low byte first. The high byte waits, because it takes a different path
                    // depending on whether a comma follows.
                    out.push_back(uint8_t(v));
                    while (at(q) == ' ')
                        ++q;
                    // The list goes on: "GOTO 10,20" becomes 88 0E 0A 00 2C 0E 14 00. `resume` now
                    // points past this comma, so that a following 0 is taken up from there.
                    if (at(q) == ',') {
                        out.push_back(uint8_t(v >> 8));
                        out.push_back(',');
                        resume = q + 1;
                        p = next_char(q);
                        continue;
                    }
                    i = q;
                    go_on = stored(uint8_t(v >> 8));
                    break;
                }
                if (!go_on)
                    break;
                continue;
            }
        }
        if (!stored(tok))
            break;
    }
    return out;
}

namespace {

// One text line as VG5000 bytes, with the text column of each byte.
BasicError decode_line(std::string_view line, std::vector<uint8_t>& bytes,
                       std::vector<int32_t>& columns, int32_t& bad_column) {
    // The caller reuses both buffers from line to line. They stay the same length, so an index
    // into one fits the other.
    bytes.clear();
    columns.clear();
    int32_t column = 0;
    size_t i = 0;
    while (i < line.size()) {
        // Columns are 1-based and count characters, not bytes: an accented letter of two bytes is
        // one column, while \x9F takes four.
        ++column;
        const uint8_t c = uint8_t(line[i]);
        if (c == '\\') {
            if (i + 1 < line.size() && line[i + 1] == '\\') {
                bytes.push_back('\\');
                columns.push_back(column);
                i += 2;
                ++column;
                continue;
            }
            auto hex = [](char h) {
                return h >= '0' && h <= '9'   ? h - '0'
                       : h >= 'a' && h <= 'f' ? h - 'a' + 10
                       : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                              : -1;
            };
            // All four characters must be there before they are read; "\x9" at the end of a line
            // falls through to bad_escape.
            if (i + 3 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
                hex(line[i + 2]) >= 0 && hex(line[i + 3]) >= 0) {
                const uint8_t b = uint8_t(hex(line[i + 2]) * 16 + hex(line[i + 3]));
                if (b == 0) {
                    // Ends a stored line: no key types it.
                    bad_column = column;
                    return BasicError::no_vg5000_form;
                }
                bytes.push_back(b);
                columns.push_back(column);
                i += 4;
                column += 3;
                continue;
            }
            bad_column = column;
            return BasicError::bad_escape;
        }
        if (c >= 0x20 && c < 0x7F) {
            bytes.push_back(c);
            columns.push_back(column);
            ++i;
            continue;
        }
        // UTF-8 sequence of an accented letter.
        char32_t cp = 0;
        const size_t len = utf8_decode(line, i, cp);
        // Broken UTF-8 (length 0) and characters without a machine code both end up as 0 and give
        // the same error.
        const uint8_t code = len > 0 ? basic_char_from_unicode(cp) : 0;
        if (code == 0) {
            bad_column = column;
            return BasicError::no_vg5000_form;
        }
        bytes.push_back(code);
        columns.push_back(column);
        i += len;
    }
    return BasicError::none;
}

} // namespace

// Stops at the first problem and reports its line and column. `program` is not touched until every
// line has been accepted, so an error in a line leaves the caller's old contents in place.
BasicProblem basic_tokenize(std::string_view text, std::vector<uint8_t>& program) {
    // The map puts lines in ascending order whatever their order in the text, and a later line
    // replaces an earlier one with the same number.
    std::map<uint32_t, std::vector<uint8_t>> lines;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> columns;
    int32_t line_no = 0;
    size_t pos = 0;
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0)
        pos = 3; // byte-order mark
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // "\r\n" is passed as one line end, and a lone "\r" or "\n" also counts as one, so
        // reported line numbers stay right.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
        ++line_no;
        int32_t bad_column = 0;
        const BasicError e = decode_line(line, bytes, columns, bad_column);
        if (e != BasicError::none)
            return {e, line_no, bad_column};
        // Spaces at the end of a line are not stored, not even those in an unclosed string.
        while (!bytes.empty() && bytes.back() == ' ')
            bytes.pop_back();
        size_t k = 0;
        while (k < bytes.size() && bytes[k] == ' ')
            ++k;
        if (k == bytes.size())
            continue; // blank line
        if (bytes[k] < '0' || bytes[k] > '9')
            return {BasicError::no_line_number, line_no, columns[k]};
        const int32_t number_column = columns[k];
        uint32_t number = 0;
        while (k < bytes.size() && (bytes[k] == ' ' || (bytes[k] >= '0' && bytes[k] <= '9'))) {
            if (bytes[k] != ' ') {
                number = number * 10 + uint32_t(bytes[k] - '0');
                // Checked after each digit, so a long run of digits is refused before the 32-bit
                // value can overflow.
                if (number > BASIC_MAX_LINE_NUMBER)
                    return {BasicError::line_number_out_of_range, line_no, number_column};
            }
            ++k;
        }
        if (k == bytes.size()) {
            lines.erase(number); // a number alone deletes the line
            continue;
        }
        const std::span<const uint8_t> body = std::span<const uint8_t>(bytes).subspan(k);
        std::vector<uint8_t> stored = basic_crunch(body);
        if (stored.size() > size_t(BASIC_MAX_LINE_BYTES)) {
            // The column: the first character whose line no longer fits.
            size_t lo = 0, hi = body.size();
            while (lo + 1 < hi) {
                const size_t mid = (lo + hi) / 2;
                if (basic_crunch(body.first(mid)).size() > size_t(BASIC_MAX_LINE_BYTES))
                    hi = mid;
                else
                    lo = mid;
            }
            return {BasicError::line_too_long, line_no, columns[k + hi - 1]};
        }
        lines[number] = std::move(stored);
    }
    program.clear();
    uint32_t address = BASIC_PROGRAM_START;
    for (const auto& [number, body] : lines) {
        // Each link is the address of the next line: two bytes of link, two of number, the body
        // and a closing zero. "10 END" has a one-byte body and takes six bytes.
        address += uint32_t(4 + body.size() + 1);
        // Keeps room for the final zero link and keeps addresses within the 16 bits a link can
        // hold. The position reported is the last text line, as no single line is at fault.
        if (address + 2 > 0xFFFF)
            return {BasicError::program_too_large, line_no, 1};
        program.push_back(uint8_t(address));
        program.push_back(uint8_t(address >> 8));
        program.push_back(uint8_t(number));
        program.push_back(uint8_t(number >> 8));
        program.insert(program.end(), body.begin(), body.end());
        program.push_back(0);
    }
    // The zero link that ends a program, and on which basic_detokenize stops. Text without any
    // lines gives just these two bytes.
    program.push_back(0);
    program.push_back(0);
    return {};
}

} // namespace quibel
