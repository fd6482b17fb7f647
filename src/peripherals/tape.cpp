#include "peripherals/tape.h"

#include <algorithm>
#include <limits>
#include <new>

#include "machine/system.h"

namespace quibel {

namespace {

void refresh_all(System& sys) {
    sys.host->status_changed();
    sys.host->media_changed(Media::tape);
}

// A byte was transferred: stall with "Actual speed", refresh the counter at
// every block boundary.
void after_transfer(System& sys) {
    TapeDeck& t = sys.tape;
    if (t.actual_speed)
        t.stall_cycles = TAPE_STALL_CYCLES;
    if (t.position % TAPE_BLOCK == 0)
        sys.host->status_changed();
}

// Makes room for a byte at `index`; false when the tape is full (a byte
// there would make a file too large to read back) or memory runs out.
bool tape_reserve(TapeDeck& t, int32_t index) {
    // The room past a loaded image may reach beyond the largest size.
    if (index >= TAPE_MAX_BYTES)
        return false;
    if (index < t.capacity)
        return true;
    // Doubling, up to the largest image itself.
    int64_t want = std::max<int64_t>(t.capacity, 1);
    while (want <= index)
        want *= 2;
    want = std::min(want, TAPE_MAX_BYTES);
    try {
        t.data.resize(static_cast<size_t>(want), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    t.capacity = static_cast<int32_t>(want);
    return true;
}

// Bytes i.. start a recording header (the test of tape_list_entries).
bool header_at(const TapeDeck& t, int32_t i) {
    const uint8_t* d = t.data.data();
    if (i < 0 || i + 41 >= t.length || d[i + 17] != 0x00 || d[i + 32] != 0xD6 || d[i + 41] != 0xD6)
        return false;
    return std::all_of(d + i, d + i + 10, [](uint8_t b) { return b == 0xD3; });
}

bool data_sync_at(const TapeDeck& t, int32_t i) {
    if (i < 0 || i + 10 > t.length)
        return false;
    return std::all_of(t.data.begin() + i, t.data.begin() + i + 10,
                       [](uint8_t b) { return b == 0xD6; });
}

// The recording written from `record_start` ends at the position: its header
// sync, header, data sync, as many data bytes as the header says and the
// trailer are all there.
bool recording_complete(const TapeDeck& t) {
    const int32_t s = t.record_start;
    constexpr int32_t header = 10, fields = 22, sync = 10, length_at = header + 18;
    if (s < 0 || t.position - s < header + fields + sync + TAPE_TRAILER)
        return false;
    const uint8_t* d = t.data.data();
    const int32_t length = d[s + length_at] | d[s + length_at + 1] << 8;
    if (t.position != s + header + fields + sync + length + TAPE_TRAILER)
        return false;
    return std::all_of(d + s, d + s + header, [](uint8_t b) { return b == 0xD3; }) &&
           data_sync_at(t, s + header + fields) &&
           std::all_of(d + t.position - TAPE_TRAILER, d + t.position,
                       [](uint8_t b) { return b == 0; });
}

// Stores one byte at the position (room made already).
void tape_store(TapeDeck& t, uint8_t value) {
    // Past the end-of-tape marker the byte between the old end and this one
    // is blank tape.
    if (t.position > t.length)
        std::fill(t.data.begin() + t.length, t.data.begin() + t.position, uint8_t{0});
    t.data[static_cast<size_t>(t.position)] = value;
    ++t.position;
    if (t.position > t.length)
        t.length = t.position;
    t.modified = true;
}

// A write that follows a read starts a new recording: after the trailer of
// the recording just loaded, which the ROM leaves unread, so that a later
// skip over that recording stops before the new one. Missing trailer bytes
// are written as blank tape. False when the tape cannot grow.
bool tape_skip_trailer(TapeDeck& t) {
    int32_t zeros = 0;
    while (zeros < TAPE_TRAILER && t.position < t.length && t.data[size_t(t.position)] == 0) {
        ++t.position;
        ++zeros;
    }
    for (; zeros < TAPE_TRAILER; ++zeros) {
        if (t.position >= std::numeric_limits<int32_t>::max() || !tape_reserve(t, t.position))
            return false;
        tape_store(t, 0);
    }
    return true;
}

} // namespace

TapeState tape_state(const System& sys) {
    const TapeDeck& t = sys.tape;
    TapeState s;
    s.loaded = t.loaded;
    s.length = t.length;
    s.capacity = t.capacity;
    s.position = t.position;
    s.modified = t.modified;
    s.write_protected = t.write_protected;
    s.actual_speed = t.actual_speed;
    s.sound_audible = t.sound_audible;
    s.decoded = t.decoded;
    s.writes_refused = t.writes_refused;
    s.undecodable = t.undecodable;
    return s;
}

void tape_state_set(System& sys, const TapeState& s) {
    TapeDeck& t = sys.tape;
    t.position = std::clamp(s.position, 0, t.length + 1); // length < TAPE_MAX_BYTES + spare
    t.modified = s.modified;
    t.write_protected = s.write_protected;
    t.actual_speed = s.actual_speed;
    t.sound_audible = s.sound_audible;
    t.decoded = s.decoded;
    t.writes_refused = s.writes_refused;
    t.undecodable = s.undecodable;
}

std::span<const uint8_t> tape_image(const System& sys) {
    const TapeDeck& t = sys.tape;
    if (!t.loaded || t.length <= 0 || t.length > t.capacity)
        return {};
    return std::span<const uint8_t>(t.data.data(), static_cast<size_t>(t.length));
}

void tape_insert(System& sys, std::vector<uint8_t> image) {
    TapeDeck& t = sys.tape;
    t.length = static_cast<int32_t>(image.size() - TAPE_LOAD_SPARE);
    t.capacity = static_cast<int32_t>(image.size());
    t.data = std::move(image);
    t.modified = false;
    t.loaded = true;
    t.position = 0;
    t.reading = false;
    t.leader_position = -1;
    t.record_start = -1;
    t.stall_cycles = 0;
}

void tape_image_clear(System& sys) {
    TapeDeck& t = sys.tape;
    t.loaded = false;
    std::vector<uint8_t>().swap(t.data);
    t.position = t.length = t.capacity = 0;
    t.modified = false;
}

void tape_rewind(System& sys) {
    TapeDeck& t = sys.tape;
    t.position = 0;
    t.reading = false;
    t.leader_position = -1;
}

void tape_stall_clear(System& sys) {
    sys.tape.stall_cycles = 0;
}

void tape_motion_reset(System& sys) {
    TapeDeck& t = sys.tape;
    t.stall_cycles = 0;
    t.reading = false;
    t.leader_position = -1;
    t.record_start = -1;
    t.decoded = false;
    t.undecodable = 0;
    t.writes_refused = false;
}

void tape_trap_leader(System& sys) {
    TapeDeck& t = sys.tape;
    // Tapes written before recordings kept their trailer hold a header right
    // after the previous recording's data; skipping that recording, the ROM
    // reads through the header looking for the trailer. When the bytes read
    // since a data block's leader hold a header, the search finds it there.
    if (t.loaded && data_sync_at(t, t.leader_position) && t.position <= t.length) {
        for (int32_t i = t.leader_position + 10; i < t.position; ++i)
            if (header_at(t, i)) {
                t.position = i;
                break;
            }
    }
    t.leader_position = t.loaded ? t.position : -1;
    CpuRegs& r = sys.cpu;
    r.a = 0;
    r.f = 0;
    r.pc = TAPE_RESUME_LEADER;
}

void tape_trap_read(System& sys) {
    TapeDeck& t = sys.tape;
    if (!t.loaded)
        return;
    if (t.position == t.length) {
        t.position = t.length + 1;
        sys.host->warning(Warning::tape_end);
    }
    if (t.position > t.length)
        return;
    CpuRegs& r = sys.cpu;
    r.a = t.data[static_cast<size_t>(t.position)];
    r.f = 0;
    ++t.position;
    t.reading = true;
    r.pc = TAPE_RESUME_READ;
    after_transfer(sys);
}

void tape_trap_write(System& sys) {
    TapeDeck& t = sys.tape;
    const bool new_recording = t.write_quiet >= TAPE_WRITE_PAUSE;
    t.write_quiet = 0;
    if (!t.loaded) {
        if (new_recording)
            sys.host->warning(Warning::tape_none);
        return;
    }
    if (t.write_protected || t.decoded || t.writes_refused) {
        if (new_recording)
            sys.host->warning(Warning::tape_write_protected);
        return;
    }
    if (t.position < 0)
        return;
    // No room: the byte is lost, which is said; the ROM's routine goes on.
    // (Past the end-of-tape marker the whole tape has been read: no trailer
    // is left to skip.)
    if (t.reading && t.position <= t.length && !tape_skip_trailer(t)) {
        sys.host->warning(Warning::tape_full);
        return;
    }
    t.reading = false;
    if (t.position >= std::numeric_limits<int32_t>::max() || !tape_reserve(t, t.position)) {
        sys.host->warning(Warning::tape_full);
        return;
    }
    if (new_recording || t.record_start < 0)
        t.record_start = t.position;
    tape_store(t, sys.cpu.a);
    if (!t.sound_audible)
        sys.cpu.pc = TAPE_RESUME_WRITE;
    after_transfer(sys);
    if (recording_complete(t))
        tape_record_end(sys);
}

void tape_tick(System& sys, int32_t samples) {
    TapeDeck& t = sys.tape;
    const int32_t before = t.write_quiet;
    t.write_quiet = std::min(TAPE_WRITE_PAUSE, t.write_quiet + std::max(samples, 0));
    if (before < TAPE_WRITE_PAUSE && t.write_quiet >= TAPE_WRITE_PAUSE && t.record_start >= 0)
        tape_record_end(sys);
}

void tape_record_end(System& sys) {
    TapeDeck& t = sys.tape;
    t.record_start = -1;
    if (!t.loaded || !t.modified)
        return;
    refresh_all(sys);
    sys.host->tape_recorded();
}

void tape_seek(System& sys, int32_t position) {
    TapeDeck& t = sys.tape;
    t.position = std::min(std::max(position, 0), t.length);
    t.reading = false;
    t.leader_position = -1;
    sys.host->status_changed();
}

} // namespace quibel
