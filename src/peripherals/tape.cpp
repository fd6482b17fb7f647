#include "peripherals/tape.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>

#include "machine/system.h"
#include "peripherals/path_field.h"
#include "peripherals/tape_wav.h"
#include "state/output_check.h"
#include "state/user_file.h"
#include "video/charset_text.h"

namespace quibel {

namespace {

// Largest image: what a tape file may hold, so that every tape written can be
// read back.
const int64_t TAPE_MAX_SIZE = user_file_cap(UserFileKind::tape);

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
    if (index < t.capacity)
        return true;
    if (index >= TAPE_MAX_SIZE)
        return false;
    // Doubling, up to the largest image itself.
    int64_t want = std::max<int64_t>(t.capacity, 1);
    while (want <= index)
        want *= 2;
    want = std::min(want, TAPE_MAX_SIZE);
    try {
        t.data.resize(static_cast<size_t>(want), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    t.capacity = static_cast<int32_t>(want);
    return true;
}

// Bytes i.. start a recording header (the test of tape_list_files).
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

// Reads the file named by `path` into the deck: a K7 image, or a WAV
// recording decoded (read in pieces), or given already decoded as
// `decoded`. The deck is unchanged on failure.
FileOutcome tape_read_file(TapeDeck& t, DecodedTape* decoded) {
    const std::string path = path_text(t.path);
    std::vector<uint8_t> bytes;
    DecodedTape recording;
    const bool wav = tape_file_is_wav(path);
    if (wav && decoded != nullptr) {
        recording = std::move(*decoded);
    } else if (wav) {
        WavImport imp;
        FileOutcome why;
        const WavError e = tape_wav_decode_file(path, -1, imp, {}, &why);
        if (e == WavError::unreadable)
            return why.ok() ? file_outcome(FileError::io_error) : why;
        if (e == WavError::too_large)
            return why.ok() ? file_outcome(FileError::too_large) : why;
        if (e == WavError::no_memory)
            return file_outcome_from_errno(ENOMEM);
        if (e != WavError::none)
            return file_outcome(FileError::bad_content);
        recording.bytes = std::move(imp.decoded.bytes);
        recording.undecodable = static_cast<int32_t>(imp.decoded.bad.size());
    } else if (FileOutcome r = user_file_read(path, UserFileKind::tape, bytes, TAPE_LOAD_SPARE);
               !r) {
        return r;
    }
    if (wav) {
        // A WAV recording: the tape is what the ROM would have read from it.
        if (int64_t(recording.bytes.size()) > TAPE_MAX_SIZE)
            return file_outcome(FileError::too_large, int64_t(recording.bytes.size()),
                                TAPE_MAX_SIZE);
        bytes = std::move(recording.bytes);
        try {
            bytes.resize(bytes.size() + TAPE_LOAD_SPARE, 0);
        } catch (const std::bad_alloc&) {
            return file_outcome_from_errno(ENOMEM);
        }
        t.write_protected = true;
    }
    t.decoded = wav;
    t.undecodable = wav ? recording.undecodable : 0;
    t.length = static_cast<int32_t>(bytes.size() - TAPE_LOAD_SPARE);
    t.capacity = static_cast<int32_t>(bytes.size());
    t.data = std::move(bytes);
    t.modified = false;
    t.loaded = true;
    t.position = 0;
    t.reading = false;
    t.leader_position = -1;
    t.record_start = -1;
    return {};
}

} // namespace

void tape_motion_reset(TapeDeck& t) {
    t.stall_cycles = 0;
    t.reading = false;
    t.leader_position = -1;
    t.record_start = -1;
    t.decoded = false;
    t.undecodable = 0;
    t.file_refused = {};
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
    if (t.write_protected || t.decoded || !t.file_refused) {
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
        sys.host->warning(Warning::tape_full, path_text(t.path));
        return;
    }
    t.reading = false;
    if (t.position >= std::numeric_limits<int32_t>::max() || !tape_reserve(t, t.position)) {
        sys.host->warning(Warning::tape_full, path_text(t.path));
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

FileOutcome tape_save(System& sys) {
    TapeDeck& t = sys.tape;
    if (path_empty(t.path))
        return file_outcome(FileError::missing);
    if (!t.file_refused)
        return t.file_refused;
    // A WAV recording is never written over, whatever path led to it (a
    // decoded tape, a snapshot naming one).
    if (t.decoded || tape_file_is_wav(path_text(t.path)))
        return file_outcome(FileError::recording);
    if (t.length < 0 || t.length > t.capacity)
        return file_outcome(FileError::bad_content);
    std::span<const uint8_t> bytes(t.data.data(), static_cast<size_t>(t.length));
    if (FileOutcome r = user_file_write(path_text(t.path), bytes); !r)
        return r;
    t.modified = false;
    return {};
}

FileOutcome tape_write_back(System& sys) {
    TapeDeck& t = sys.tape;
    if (!t.loaded || !t.modified)
        return {};
    FileOutcome saved = tape_save(sys);
    if (!saved)
        sys.host->warning(Warning::tape_write_back_failed, path_text(t.path), saved);
    return saved;
}

FileOutcome tape_unload(System& sys) {
    TapeDeck& t = sys.tape;
    if (FileOutcome saved = tape_write_back(sys); !saved)
        return saved;
    t.loaded = false;
    t.write_protected = true;
    t.actual_speed = false;
    t.modified = false;
    t.data.clear();
    t.data.shrink_to_fit();
    t.position = t.length = t.capacity = 0;
    tape_motion_reset(t);
    path_clear(t.path);
    refresh_all(sys);
    return {};
}

void tape_discard(System& sys) {
    TapeDeck& t = sys.tape;
    if (!t.loaded || !t.modified) {
        t.modified = false;
        return;
    }
    t.modified = false;
    // The tape becomes its file again, at the same place when the file
    // reaches it. A tape its file cannot give back (a recording to decode,
    // a file the tape was refused, one that cannot be read) is unloaded.
    const int32_t position = t.position;
    if (t.decoded || !t.file_refused || tape_file_is_wav(path_text(t.path)) ||
        !tape_read_file(t, nullptr)) {
        tape_unload(sys);
        return;
    }
    t.position = std::min(position, t.length);
    t.stall_cycles = 0;
    refresh_all(sys);
}

FileOutcome tape_save_as(System& sys, const std::string& path) {
    TapeDeck& t = sys.tape;
    if (!t.loaded)
        return file_outcome(FileError::missing);
    if (t.length < 0 || t.length > t.capacity)
        return file_outcome(FileError::bad_content);
    // Not over a WAV recording, the one the tape was decoded from included.
    if (FileOutcome r = output_check_k7(path); !r)
        return r;
    std::string field;
    if (!path_store(*sys.host, field, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    std::span<const uint8_t> bytes(t.data.data(), static_cast<size_t>(t.length));
    if (FileOutcome r = user_file_write(path, bytes); !r)
        return r;
    t.path = field;
    t.decoded = false;
    t.undecodable = 0;
    t.file_refused = {};
    t.modified = false;
    refresh_all(sys);
    return {};
}

namespace {

// Reads the file named by `path` again, rewound; an unreadable one leaves
// the deck empty (and is warned when `warn`).
FileOutcome tape_read_again(System& sys, bool warn, DecodedTape* decoded = nullptr) {
    TapeDeck& t = sys.tape;
    std::string name = path_text(t.path);
    if (FileOutcome r = tape_read_file(t, decoded); !r) {
        t.loaded = false;
        t.data.clear();
        t.position = t.length = t.capacity = 0;
        t.modified = false;
        t.file_refused = {};
        path_clear(t.path);
        if (warn)
            sys.host->warning(Warning::tape_open_failed, name, r);
        refresh_all(sys);
        return r;
    }
    t.stall_cycles = 0;
    if (warn && t.undecodable > 0)
        sys.host->warning(Warning::tape_damaged, name + " (" + std::to_string(t.undecodable) + ")");
    refresh_all(sys);
    return {};
}

} // namespace

FileOutcome tape_load(System& sys, const std::string& path, DecodedTape* decoded) {
    TapeDeck& t = sys.tape;
    if (t.loaded) {
        if (FileOutcome unloaded = tape_unload(sys); !unloaded)
            return unloaded;
    }
    path_clear(t.missing_path); // another tape chosen
    t.file_refused = {};
    if (!path_store(*sys.host, t.path, path)) {
        refresh_all(sys);
        return file_outcome_from_errno(ENAMETOOLONG);
    }
    t.actual_speed = false;
    // A new name makes a new, empty tape, ready to record on (unless named
    // as a WAV recording); a tape that exists comes up write-protected.
    std::error_code ec;
    const bool existed =
        std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    t.write_protected =
        existed || !user_file_create_empty(path_text(t.path)) || extension == ".wav";
    return tape_read_again(sys, true, decoded);
}

FileOutcome tape_reload(System& sys) {
    TapeDeck& t = sys.tape;
    if (FileOutcome saved = tape_write_back(sys); !saved) {
        // The recording could not be written back: keep it in memory
        // (rewound) rather than replace it by the older file.
        t.position = 0;
        t.reading = false;
        t.leader_position = -1;
        refresh_all(sys);
        return saved;
    }
    // A decoded recording is rewound as it stands: its file is never
    // written, and decoding it again would hold the machine for seconds
    // when it is long.
    if (t.loaded && t.decoded) {
        t.position = 0;
        t.reading = false;
        t.leader_position = -1;
        t.record_start = -1;
        t.stall_cycles = 0;
        refresh_all(sys);
        return {};
    }
    // The settings' tape not found before: it may be back.
    if (!t.loaded && path_empty(t.path))
        t.path = t.missing_path;
    const std::string name = path_text(t.path);
    FileOutcome r = tape_read_again(sys, false);
    if (r) {
        path_clear(t.missing_path);
    } else if (!name.empty()) {
        if (name != path_text(t.missing_path))
            sys.host->warning(Warning::media_missing, name, r);
        path_store(*sys.host, t.missing_path, name);
    }
    return r;
}

void tape_seek(System& sys, int32_t position) {
    TapeDeck& t = sys.tape;
    t.position = std::min(std::max(position, 0), t.length);
    t.reading = false;
    t.leader_position = -1;
    sys.host->status_changed();
}

void tape_hard_reset(System& sys) {
    tape_reload(sys);
}

FileOutcome tape_exit(System& sys) {
    if (sys.tape.loaded && sys.tape.modified)
        return tape_save(sys);
    return {};
}

FileOutcome tape_mount(System& sys, const std::string& path, DecodedTape* decoded) {
    TapeDeck& t = sys.tape;
    if (FileOutcome saved = tape_write_back(sys); !saved)
        return saved;
    if (!path_store(*sys.host, t.path, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    t.loaded = false;
    t.file_refused = {};
    path_clear(t.missing_path);
    return tape_read_again(sys, false, decoded);
}

std::string tape_recording_defer(System& sys) {
    TapeDeck& t = sys.tape;
    if (t.loaded || path_empty(t.path) || !tape_file_is_wav(path_text(t.path)))
        return {};
    std::string path = path_text(t.path);
    path_clear(t.path);
    return path;
}

std::vector<std::string> tape_list_files(const System& sys) {
    const TapeDeck& t = sys.tape;
    std::vector<std::string> lines;
    if (!t.loaded || t.length <= 32)
        return lines;
    const uint8_t* d = t.data.data();
    const int32_t n = t.length;
    // The header's last tested byte is at i + 41: beyond the tape, no match.
    for (int32_t i = 0; i < n - 32 && i + 41 < n; ++i) {
        if (d[i + 17] != 0x00 || d[i + 32] != 0xD6 || d[i + 41] != 0xD6)
            continue;
        if (!std::all_of(d + i, d + i + 10, [](uint8_t b) { return b == 0xD3; }))
            continue;
        std::string name;
        for (int32_t k = i + 11; k <= i + 18 && d[k] != 0; ++k)
            name += static_cast<char>(d[k]);
        // Shown and printed: no byte of the tape reaches a terminal as is.
        name = machine_text(name);
        char line[64];
        std::snprintf(line, sizeof line, "%04d : %s\t%02x", i / 500, name.c_str(), d[i + 10]);
        lines.emplace_back(line);
    }
    return lines;
}

std::string tape_file_name(const System& sys) {
    if (!sys.tape.loaded)
        return {};
    return path_file_name(path_text(sys.tape.path));
}

std::string tape_status_text(const System& sys) {
    const TapeDeck& t = sys.tape;
    if (!t.loaded)
        return {};
    char head[32];
    std::snprintf(head, sizeof head, "%04d/%04d %s", t.position / TAPE_BLOCK, t.length / TAPE_BLOCK,
                  t.write_protected ? "(R) " : "(W) ");
    return head + path_file_name(path_text(t.path));
}

std::string tape_counter_text(const System& sys) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", sys.tape.position / TAPE_BLOCK);
    return text;
}

} // namespace quibel
