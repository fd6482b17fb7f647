/*
 * Packs fixture files and puts the differences between two files into words. Packing works on
 * little-endian 32-bit words and keeps the true byte length in front, so that unpacking can drop
 * the padding. An explanation starts from golden_explain, which writes the size line and then
 * hands both files to the routine for their kind. The raw and snapshot routines share diff_runs,
 * which finds the changed ranges; the screenshot and text routines compare pixels and lines
 * themselves.
 */
#include "golden_files.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "frontend/screenshot.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "machine/machine.h"

namespace quibel::test {

namespace {

// Top bit of a record's head word: set for a repeated word, clear for literal words. The other 31
// bits hold the word count.
constexpr uint32_t RUN_BIT = 0x80000000u;

// Little-endian read; the four bytes from `at` must lie inside `in`. Each byte is widened before
// its shift, so the top one cannot run into the sign bit of an int.
uint32_t get32(std::span<const uint8_t> in, size_t at) {
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 |
           uint32_t(in[at + 3]) << 24;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// `digits` is a minimum width, filled with zeros: hex(5, 2) gives 0x05. A wider value is printed
// in full, and eight digits with the prefix fit the buffer easily.
std::string hex(uint32_t v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(v));
    return text;
}

// Snapshot fields, in file order; `base` names what the first byte of a
// range stands for (an address for RAM, an offset otherwise).
struct Field {
    int offset;
    int size;
    const char* name;
    uint32_t base;
};

// A row's size decides how explain_snapshot prints it: up to 4 bytes as one number, above that as
// a range of positions. RAM alone has a base other than 0, so its changes show as machine
// addresses.
const Field snapshot_fields[] = {
    {SNAP_STAMP, 4, "format stamp", 0},
    {SNAP_LANGUAGE, 4, "language", 0},
    {SNAP_BASIC_ROM, 4, "ROM choice", 0},
    {SNAP_CLOCK, 4, "clock", 0},
    {SNAP_ZOOM_WIDTH, 4, "zoom width", 0},
    {SNAP_ZOOM_HEIGHT, 4, "zoom height", 0},
    {SNAP_RAM_TOP, 4, "RAM top", 0},
    {SNAP_RAM, RAM_SIZE, "RAM", RAM_START},
    {SNAP_VRAM, 16384, "video memory", 0},
    {SNAP_CPU + 0, 1, "CPU F", 0},
    {SNAP_CPU + 1, 1, "CPU A", 0},
    {SNAP_CPU + 2, 1, "CPU C", 0},
    {SNAP_CPU + 3, 1, "CPU B", 0},
    {SNAP_CPU + 4, 1, "CPU E", 0},
    {SNAP_CPU + 5, 1, "CPU D", 0},
    {SNAP_CPU + 6, 1, "CPU L", 0},
    {SNAP_CPU + 7, 1, "CPU H", 0},
    {SNAP_CPU + 8, 2, "CPU IX", 0},
    {SNAP_CPU + 10, 2, "CPU IY", 0},
    {SNAP_CPU + 12, 2, "CPU PC", 0},
    {SNAP_CPU + 14, 2, "CPU SP", 0},
    {SNAP_CPU + 16, 2, "CPU AF'", 0},
    {SNAP_CPU + 18, 2, "CPU BC'", 0},
    {SNAP_CPU + 20, 2, "CPU DE'", 0},
    {SNAP_CPU + 22, 2, "CPU HL'", 0},
    {SNAP_CPU + 24, 1, "CPU state", 0},
    {SNAP_CPU + 25, 1, "CPU I", 0},
    {SNAP_CPU + 26, 1, "CPU R", 0},
    {SNAP_EF9345, 8, "EF9345 R0-R7", 0},
    {SNAP_EF9345 + 8, 1, "EF9345 TGS", 0},
    {SNAP_EF9345 + 9, 1, "EF9345 MAT", 0},
    {SNAP_EF9345 + 10, 1, "EF9345 PAT", 0},
    {SNAP_EF9345 + 11, 1, "EF9345 DOR", 0},
    {SNAP_EF9345 + 12, 1, "EF9345 ROR", 0},
    {SNAP_EF9345_STATUS, 1, "EF9345 status", 0},
    {SNAP_PALETTE, 64, "palette", 0},
    {SNAP_DISPLAY_MODE, 4, "display mode", 0},
    {SNAP_RESERVED, 4, "reserved", 0},
    {SNAP_TAPE_WRITE_PROTECTED, 4, "tape write-protected", 0},
    {SNAP_TAPE_SOUND_AUDIBLE, 4, "tape sound", 0},
    {SNAP_TAPE_POSITION, 4, "tape position", 0},
    {SNAP_TAPE_LENGTH, 4, "tape length", 0},
    {SNAP_TAPE_LOADED, 4, "tape loaded", 0},
    {SNAP_TAPE_MODIFIED, 4, "tape modified", 0},
    {SNAP_TAPE_PATH, PATH_SIZE, "tape path", 0},
    {SNAP_TEXT_PATH, PATH_SIZE, "text path", 0},
};

// Ranges are half open: a 4-byte field at offset 8 owns 8 to 11, and 12 belongs to the next one.
// Null means that no row covers the offset.
const Field* field_at(size_t at) {
    for (const Field& f : snapshot_fields)
        if (at >= size_t(f.offset) && at < size_t(f.offset + f.size))
            return &f;
    return nullptr;
}

// Puts the field together with its lowest byte first, so the bytes 34 12 of a 2-byte register read
// as 0x1234. At most four bytes are taken, which is all the result can hold.
uint32_t value_of(std::span<const uint8_t> in, const Field& f) {
    uint32_t v = 0;
    for (int i = 0; i < f.size && i < 4; ++i)
        v |= uint32_t(in[size_t(f.offset + i)]) << (8 * i);
    return v;
}

// Runs of differing bytes [first, last] over the common length.
std::vector<std::pair<size_t, size_t>> diff_runs(std::span<const uint8_t> a,
                                                 std::span<const uint8_t> b) {
    std::vector<std::pair<size_t, size_t>> runs;
    // Bytes past the shorter input are not compared here; the line from explain_sizes accounts for
    // them.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        // `second` is the last differing index, inclusive, so only a direct neighbour extends the
        // run. Differences at 4, 5 and 7 give {4, 5} and {7, 7}.
        if (!runs.empty() && runs.back().second + 1 == i)
            runs.back().second = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

void explain_sizes(std::ostringstream& out, std::span<const uint8_t> expected,
                   std::span<const uint8_t> actual) {
    if (expected.size() != actual.size())
        out << "size " << expected.size() << " -> " << actual.size() << "\n";
}

// Positions are printed relative to `origin`, and the values shown are those of the run's first
// byte only. A change of bytes 4 to 6 may read "byte 4-6: 0x01 -> 0x02 (3 bytes)".
void explain_raw(std::ostringstream& out, std::span<const uint8_t> expected,
                 std::span<const uint8_t> actual, size_t origin, const char* what) {
    for (auto [first, last] : diff_runs(expected, actual)) {
        out << what << " " << first - origin;
        if (last > first)
            out << "-" << last - origin;
        out << ": " << hex(expected[first], 2) << " -> " << hex(actual[first], 2);
        if (last > first)
            out << " (" << last - first + 1 << " bytes)";
        out << "\n";
    }
}

void explain_snapshot(std::ostringstream& out, std::span<const uint8_t> expected,
                      std::span<const uint8_t> actual) {
    // Runs come in ascending order, so two runs in the same small field follow each other.
    // Remembering the last field is therefore enough to print it once, for example when bytes 0
    // and 2 of the clock differ.
    const Field* last_field = nullptr;
    for (auto [first, last] : diff_runs(expected, actual)) {
        // Past the fixed part comes the tape image, whose bytes are counted from 0 again.
        if (first >= size_t(SNAPSHOT_FIXED_SIZE)) {
            out << "tape image byte " << first - SNAPSHOT_FIXED_SIZE;
            if (last > first)
                out << "-" << last - SNAPSHOT_FIXED_SIZE;
            out << "\n";
            continue;
        }
        const Field* f = field_at(first);
        if (f == nullptr)
            continue;
        if (f->size <= 4) {
            // One line per small field, whatever bytes of it differ.
            if (f != last_field)
                out << f->name << ": " << hex(value_of(expected, *f), f->size * 2) << " -> "
                    << hex(value_of(actual, *f), f->size * 2) << "\n";
            last_field = f;
            continue;
        }
        // The range is cut at the field's last byte, so no position beyond the field is printed
        // under its name. A run starting 0x10 bytes into RAM shows as 0x4010.
        const size_t end = std::min(last, size_t(f->offset + f->size - 1));
        out << f->name << " " << hex(uint32_t(f->base + first - f->offset), 4);
        if (end > first)
            out << "-" << hex(uint32_t(f->base + end - f->offset), 4) << " (" << end - first + 1
                << " bytes)";
        out << ": " << hex(expected[first], 2) << " -> " << hex(actual[first], 2) << "\n";
        last_field = f;
    }
}

void explain_screenshot(std::ostringstream& out, std::span<const uint8_t> expected,
                        std::span<const uint8_t> actual) {
    // The headers must match before any pixel is looked at, because the width and height read
    // below from the expected file are used for both.
    if (expected.size() < BMP_HEADER_SIZE || actual.size() < BMP_HEADER_SIZE ||
        !std::equal(expected.begin(), expected.begin() + BMP_HEADER_SIZE, actual.begin())) {
        out << "bitmap header differs\n";
        return;
    }
    // Offsets 18 and 22 are the width and height in a BMP header.
    const int width = int(get32(expected, 18));
    const int height = int(get32(expected, 22));
    // The box starts out empty, with its minimums at the far edge and its maximums at -1, so the
    // first changed pixel sets all four sides.
    int changed = 0, x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const size_t at = BMP_HEADER_SIZE + (size_t(row) * size_t(width) + size_t(x)) * 4;
            // Pixels that either file is too short to hold are left out of the count.
            if (at + 4 > expected.size() || at + 4 > actual.size())
                continue;
            if (get32(expected, at) == get32(actual, at))
                continue;
            // With a height of 10, stored row 0 becomes y 9, the bottom line of the screen.
            const int y = height - 1 - row; // rows are stored bottom-up
            ++changed;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    if (changed)
        out << changed << " pixels differ within x " << x0 << "-" << x1 << ", y " << y0 << "-" << y1
            << " (top-down)\n";
}

std::vector<std::string> lines_of(std::span<const uint8_t> bytes) {
    // Starting with one line means empty input gives one empty line, and "a\n" gives "a" and "". A
    // missing final newline thus shows up as a missing line.
    std::vector<std::string> lines(1);
    for (uint8_t b : bytes) {
        if (b == '\n')
            lines.emplace_back();
        else
            lines.back() += char(b);
    }
    return lines;
}

void explain_text(std::ostringstream& out, std::span<const uint8_t> expected,
                  std::span<const uint8_t> actual) {
    auto a = lines_of(expected), b = lines_of(actual);
    // Lines are paired by number, so one inserted line makes the lines after it show as changed
    // too, unless they happen to be equal.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::string x = i < a.size() ? a[i] : "(none)";
        std::string y = i < b.size() ? b[i] : "(none)";
        if (x != y)
            out << "line " << i + 1 << ": \"" << x << "\" -> \"" << y << "\"\n";
    }
}

} // namespace

// Writes the byte length, then records. A run record is a head with RUN_BIT and the count,
// followed by the word once; a literal record is a count followed by that many words. For 4099
// zero bytes the padding makes 1025 words, and the output is three words: 4099, 0x80000401 and 0.
std::vector<uint8_t> rle_pack(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> padded(bytes.begin(), bytes.end());
    padded.resize((bytes.size() + 3) / 4 * 4, 0);
    const size_t words = padded.size() / 4;
    std::vector<uint8_t> out;
    put32(out, uint32_t(bytes.size()));
    size_t i = 0;
    while (i < words) {
        size_t run = 1;
        while (i + run < words && get32(padded, 4 * (i + run)) == get32(padded, 4 * i))
            ++run;
        // A run costs two words, so a pair would save nothing and could split a literal block,
        // which costs another head.
        if (run >= 3) {
            put32(out, RUN_BIT | uint32_t(run));
            put32(out, get32(padded, 4 * i));
            i += run;
            continue;
        }
        // Literal words up to the next run of three.
        size_t n = 0;
        // At least one word is taken: had the first three been equal, the run branch above would
        // have handled them. So `i` moves on in every round.
        while (i + n < words) {
            const size_t k = i + n;
            if (k + 2 < words && get32(padded, 4 * k) == get32(padded, 4 * (k + 1)) &&
                get32(padded, 4 * k) == get32(padded, 4 * (k + 2)))
                break;
            ++n;
        }
        put32(out, uint32_t(n));
        out.insert(out.end(), padded.begin() + std::ptrdiff_t(4 * i),
                   padded.begin() + std::ptrdiff_t(4 * (i + n)));
        i += n;
    }
    return out;
}

// On failure `bytes` may hold the words unpacked so far, so callers must look at the result first.
// A lone zero length with no records is valid and gives empty output.
bool rle_unpack(std::span<const uint8_t> packed, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (packed.size() < 4 || packed.size() % 4 != 0)
        return false;
    const size_t length = get32(packed, 0);
    size_t at = 4;
    while (at < packed.size()) {
        const uint32_t head = get32(packed, at);
        at += 4;
        const size_t count = head & ~RUN_BIT;
        const size_t words_in = (head & RUN_BIT) ? 1 : count;
        // These checks come before any copying. The output may pass `length` by at most the 3
        // padding bytes: for a length of 5 the limit is 8, or two words. `at` cannot exceed the
        // size here, since both are multiples of 4, so the subtraction does not wrap.
        if (count == 0 || packed.size() - at < 4 * words_in ||
            bytes.size() + 4 * count > length + 3)
            return false;
        for (size_t k = 0; k < count; ++k) {
            // A run reads the same stored word each time; literals step forward by one word.
            const size_t from = (head & RUN_BIT) ? at : at + 4 * k;
            bytes.insert(bytes.end(), packed.begin() + std::ptrdiff_t(from),
                         packed.begin() + std::ptrdiff_t(from + 4));
        }
        at += 4 * words_in;
    }
    if (bytes.size() < length)
        return false;
    // Drops the zero bytes that rle_pack added to fill the last word.
    bytes.resize(length);
    return true;
}

std::string golden_explain(GoldenKind kind, std::span<const uint8_t> expected,
                           std::span<const uint8_t> actual) {
    std::ostringstream out;
    // The size comes first for every kind, because the byte and pixel comparisons cover only what
    // both files hold.
    explain_sizes(out, expected, actual);
    switch (kind) {
    case GoldenKind::raw:
        explain_raw(out, expected, actual, 0, "byte");
        break;
    case GoldenKind::text:
        explain_text(out, expected, actual);
        break;
    case GoldenKind::snapshot:
        explain_snapshot(out, expected, actual);
        break;
    case GoldenKind::screenshot:
        explain_screenshot(out, expected, actual);
        break;
    }
    return out.str();
}

} // namespace quibel::test
