/*
 * Finds the recordings in a K7 byte stream, and builds the bytes of a new one. tape_recordings
 * walks the stream from sync to sync and measures what follows against the header's length and
 * checksum; its entries hold offsets into that stream, which recording_data turns back into a view
 * of the data. tape_make_recording writes the layout that walk reads, with the same checksum.
 * tape_list_entries is a separate, stricter scan at fixed distances that knows nothing of
 * undecodable bytes. No state is kept between calls.
 */
#include "frontend/tape_records.h"

#include <algorithm>
#include <array>

#include "core/charset_text.h"

namespace quibel {

namespace {

// Binary search: `bad` must be in ascending order, or damaged positions are missed.
bool is_bad(std::span<const int32_t> bad, int32_t pos) {
    return std::binary_search(bad.begin(), bad.end(), pos);
}

// Ten bytes equal to `value` at `pos` (undecodable ones count as equal).
bool sync_run(std::span<const uint8_t> tape, std::span<const int32_t> bad, size_t pos,
              uint8_t value) {
    if (pos + K7_SYNC_LENGTH > tape.size())
        return false;
    for (int i = 0; i < K7_SYNC_LENGTH; ++i)
        if (tape[pos + i] != value && !is_bad(bad, int32_t(pos + i)))
            return false;
    return true;
}

// Low byte first: 0x34 then 0x12 gives 0x1234. The caller makes sure that pos + 1 is on the tape.
uint16_t word_at(std::span<const uint8_t> tape, size_t pos) {
    return uint16_t(tape[pos] | tape[pos + 1] << 8);
}

// Name buffer of a freshly started BASIC 1.1 (bytes 1-6 of the header).
constexpr uint8_t FRESH_NAME[K7_NAME_LENGTH] = {0, 0, 0, 0, 1, 0};

} // namespace

// Sum of the bytes modulo 65536: 300 bytes of 0xFF add up to 76500, kept as 10964.
uint16_t tape_checksum(std::span<const uint8_t> data) {
    uint32_t sum = 0;
    for (uint8_t b : data)
        sum += b;
    return uint16_t(sum);
}

std::vector<TapeRecording> tape_recordings(std::span<const uint8_t> tape,
                                           std::span<const int32_t> bad) {
    std::vector<TapeRecording> out;
    const size_t n = tape.size();
    size_t pos = 0;
    // A sync is tried only where a whole header fits behind it, so the header reads below need no
    // bounds checks.
    while (pos + K7_SYNC_LENGTH + K7_HEADER_LENGTH <= n) {
        if (!sync_run(tape, bad, pos, K7_HEADER_SYNC)) {
            ++pos;
            continue;
        }
        TapeRecording r;
        r.offset = int32_t(pos);
        const size_t h = pos + K7_SYNC_LENGTH;
        r.type = tape[h];
        for (int i = 1; i <= K7_NAME_LENGTH && tape[h + i] != 0; ++i)
            r.name.push_back(char(tape[h + i]));
        for (int i = 0; i < K7_RUN_LINE_LENGTH && tape[h + K7_RUN_LINE_OFFSET + i] != 0; ++i)
            r.run_line.push_back(char(tape[h + K7_RUN_LINE_OFFSET + i]));
        r.start = word_at(tape, h + 16);
        r.length = word_at(tape, h + 18);
        r.checksum = word_at(tape, h + 20);
        size_t next = h + K7_HEADER_LENGTH;
        // The data sync must come before the next header.
        size_t d = next;
        bool found = false;
        for (; d + K7_SYNC_LENGTH <= n; ++d) {
            // Tested before the data sync, so ten undecodable bytes, which match both, count as a
            // header. Stopping here keeps this recording from taking the next one's data.
            if (sync_run(tape, bad, d, K7_HEADER_SYNC))
                break;
            if (sync_run(tape, bad, d, K7_DATA_SYNC)) {
                found = true;
                break;
            }
        }
        if (!found) {
            r.data_offset = -1;
            r.end = int32_t(next);
            r.state = RecordingState::no_data;
        } else {
            size_t data = d + K7_SYNC_LENGTH;
            r.data_offset = int32_t(data);
            // The header's length may run past the tape: 100 bytes announced with 60 left gives
            // 60, summed as they are and marked truncated.
            const size_t avail = std::min<size_t>(r.length, n - data);
            r.data_sum = tape_checksum(tape.subspan(data, avail));
            size_t end = data + avail;
            if (avail < r.length) {
                r.state = RecordingState::truncated;
            } else {
                r.state =
                    r.data_sum == r.checksum ? RecordingState::ok : RecordingState::bad_checksum;
                // Zeros after complete data belong to the recording, up to the trailer's length; a
                // short trailer is accepted.
                size_t t = 0;
                while (t < size_t(K7_TRAILER_LENGTH) && end < n && tape[end] == 0) {
                    ++end;
                    ++t;
                }
            }
            r.end = int32_t(end);
            next = end;
        }
        // Positions stay relative to the whole tape. One undecodable byte between the sync and the
        // end replaces whatever state was found above, even a matching checksum.
        for (int32_t b : bad)
            if (b >= r.offset && b < r.end)
                r.bad.push_back(b);
        if (!r.bad.empty())
            r.state = RecordingState::damaged_bytes;
        out.push_back(std::move(r));
        pos = std::max(next, pos + 1);
    }
    return out;
}

const char* recording_state_name(RecordingState state) {
    switch (state) {
    case RecordingState::ok:
        return "ok";
    case RecordingState::bad_checksum:
        return "bad checksum";
    case RecordingState::truncated:
        return "truncated";
    case RecordingState::no_data:
        return "no data";
    case RecordingState::damaged_bytes:
        return "damaged bytes";
    }
    return "?";
}

std::vector<uint8_t> tape_make_recording(uint8_t type, const std::string& name, uint16_t start,
                                         std::span<const uint8_t> data, int32_t run_line) {
    std::vector<uint8_t> out;
    out.reserve(size_t(K7_SYNC_LENGTH * 2 + K7_HEADER_LENGTH + K7_TRAILER_LENGTH) + data.size());
    out.assign(K7_SYNC_LENGTH, K7_HEADER_SYNC);
    std::array<uint8_t, K7_HEADER_LENGTH> header{};
    header[0] = type;
    const size_t len = std::min<size_t>(name.size(), K7_NAME_LENGTH);
    // The name is laid over the fresh buffer, so what follows its terminator shows through: "AB"
    // gives 'A', 'B', 0, 0, 1, 0.
    for (int i = 0; i < K7_NAME_LENGTH; ++i)
        header[1 + i] = FRESH_NAME[i];
    for (size_t i = 0; i < len; ++i)
        header[1 + i] = uint8_t(name[i]);
    // Needed for a four-letter name, where the buffer's 1 would otherwise be read as a fifth
    // character. A name that fills the field has no terminator.
    if (len < size_t(K7_NAME_LENGTH))
        header[1 + len] = 0;
    // A negative `run_line` leaves the field zero, which reads back as an empty string; 100 is
    // stored as the characters '1', '0', '0'.
    if (run_line >= 0) {
        const std::string digits = std::to_string(run_line);
        for (size_t i = 0; i < digits.size() && i < size_t(K7_RUN_LINE_LENGTH); ++i)
            header[size_t(K7_RUN_LINE_OFFSET) + i] = uint8_t(digits[i]);
    }
    const uint16_t length = uint16_t(data.size());
    const uint16_t sum = tape_checksum(data);
    header[16] = uint8_t(start);
    header[17] = uint8_t(start >> 8);
    header[18] = uint8_t(length);
    header[19] = uint8_t(length >> 8);
    header[20] = uint8_t(sum);
    header[21] = uint8_t(sum >> 8);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), K7_SYNC_LENGTH, K7_DATA_SYNC);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), K7_TRAILER_LENGTH, 0);
    return out;
}

// Returns a view into `tape`, not a copy, so the tape must outlive it. Empty when no data sync was
// found; truncated data is cut at the tape's end.
std::span<const uint8_t> recording_data(std::span<const uint8_t> tape, const TapeRecording& r) {
    if (r.data_offset < 0 || size_t(r.data_offset) >= tape.size())
        return {};
    const size_t avail = std::min<size_t>(r.length, tape.size() - size_t(r.data_offset));
    return tape.subspan(size_t(r.data_offset), avail);
}

std::vector<TapeListEntry> tape_list_entries(std::span<const uint8_t> tape) {
    std::vector<TapeListEntry> entries;
    const auto n = int32_t(tape.size());
    if (n <= 32)
        return entries;
    const uint8_t* d = tape.data();
    // The header's last tested byte is at i + 41: beyond the tape, no match.
    for (int32_t i = 0; i < n - 32 && i + 41 < n; ++i) {
        // Three cheap tests before the full sync comparison: the byte after the six name bytes,
        // then the first and last bytes of a data sync placed right behind the header. The zero at
        // i + 17 also ends the name loop below.
        if (d[i + 17] != 0x00 || d[i + 32] != K7_DATA_SYNC || d[i + 41] != K7_DATA_SYNC)
            continue;
        if (!std::all_of(d + i, d + i + K7_SYNC_LENGTH,
                         [](uint8_t b) { return b == K7_HEADER_SYNC; }))
            continue;
        std::string name;
        for (int32_t k = i + 11; k <= i + 18 && d[k] != 0; ++k)
            name += static_cast<char>(d[k]);
        // Shown and printed: no byte of the tape reaches a terminal as is.
        entries.push_back({i, machine_text(name), d[i + 10]});
    }
    return entries;
}

} // namespace quibel
