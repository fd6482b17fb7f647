#include "peripherals/tape.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "machine/system.h"
#include "peripherals/file_io.h"
#include "peripherals/path_field.h"
#include "peripherals/tape_wav.h"
#include "state/atomic_file.h"

namespace quibel {

namespace {

// Largest image accepted: its length and capacity must fit the 32-bit fields.
constexpr int64_t TAPE_MAX_SIZE = std::numeric_limits<int32_t>::max() / 2;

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

// Makes room for a byte at `index`; false when the buffer cannot grow.
bool tape_reserve(TapeDeck& t, int32_t index) {
    if (index < t.capacity)
        return true;
    int64_t want = std::max<int64_t>(t.capacity, 1);
    while (want <= index)
        want *= 2;
    if (want > TAPE_MAX_SIZE)
        return false;
    try {
        t.data.resize(static_cast<size_t>(want), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    t.capacity = static_cast<int32_t>(want);
    return true;
}

// Reads the file named by `path` into the deck; the deck is unchanged on
// failure.
bool tape_read_file(TapeDeck& t) {
    std::vector<uint8_t> bytes;
    if (read_whole_file(path_text(t.path), bytes, TAPE_MAX_SIZE, TAPE_LOAD_SPARE) != ReadResult::ok)
        return false;
    t.decoded = false;
    t.undecodable = 0;
    if (bytes.size() >= 4 + TAPE_LOAD_SPARE &&
        std::equal(bytes.begin(), bytes.begin() + 4, "RIFF")) {
        // A WAV recording: the tape is what the ROM would have read from it.
        WavImport imp;
        const std::span<const uint8_t> file(bytes.data(), bytes.size() - TAPE_LOAD_SPARE);
        if (tape_wav_decode(file, -1, imp) != WavError::none ||
            int64_t(imp.decoded.bytes.size()) > TAPE_MAX_SIZE)
            return false;
        bytes = std::move(imp.decoded.bytes);
        bytes.resize(bytes.size() + TAPE_LOAD_SPARE, 0);
        t.decoded = true;
        t.undecodable = static_cast<int32_t>(imp.decoded.bad.size());
        t.write_protected = true;
    }
    t.length = static_cast<int32_t>(bytes.size() - TAPE_LOAD_SPARE);
    t.capacity = static_cast<int32_t>(bytes.size());
    t.data = std::move(bytes);
    t.modified = false;
    t.loaded = true;
    t.position = 0;
    return true;
}

} // namespace

void tape_trap_leader(System& sys) {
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
    r.pc = TAPE_RESUME_READ;
    after_transfer(sys);
}

void tape_trap_write(System& sys) {
    TapeDeck& t = sys.tape;
    if (!t.loaded)
        return;
    if (t.write_protected || t.decoded) {
        sys.host->warning(Warning::tape_write_protected);
        return;
    }
    if (t.position < 0 || t.position >= std::numeric_limits<int32_t>::max() ||
        !tape_reserve(t, t.position))
        return; // no room: the byte is lost, the ROM's routine goes on
    // Past the end-of-tape marker the byte between the old end and this one
    // is blank tape.
    if (t.position > t.length)
        std::fill(t.data.begin() + t.length, t.data.begin() + t.position, uint8_t{0});
    t.data[static_cast<size_t>(t.position)] = sys.cpu.a;
    ++t.position;
    if (t.position > t.length)
        t.length = t.position;
    t.modified = true;
    if (!t.sound_audible)
        sys.cpu.pc = TAPE_RESUME_WRITE;
    after_transfer(sys);
}

bool tape_save(System& sys) {
    TapeDeck& t = sys.tape;
    // A WAV recording is never written over, whatever path led to it (a
    // decoded tape, a snapshot naming one).
    if (path_empty(t.path) || t.length < 0 || t.length > t.capacity || t.decoded ||
        tape_file_is_wav(path_text(t.path)))
        return false;
    std::span<const uint8_t> bytes(t.data.data(), static_cast<size_t>(t.length));
    if (!write_file_atomic(path_text(t.path), bytes, /*regular_only=*/true))
        return false;
    t.modified = false;
    return true;
}

void tape_unload(System& sys) {
    TapeDeck& t = sys.tape;
    // The recording is about to be dropped: a failed write-back must not
    // pass unnoticed.
    if (t.loaded && t.modified && !tape_save(sys))
        sys.host->warning(Warning::tape_write_back_failed, path_text(t.path));
    t.loaded = false;
    t.write_protected = true;
    t.actual_speed = false;
    t.modified = false;
    t.data.clear();
    t.data.shrink_to_fit();
    t.position = t.length = t.capacity = 0;
    t.stall_cycles = 0;
    t.decoded = false;
    t.undecodable = 0;
    path_clear(t.path);
    refresh_all(sys);
}

bool tape_save_as(System& sys, const std::string& path) {
    TapeDeck& t = sys.tape;
    if (!t.loaded || t.length < 0 || t.length > t.capacity)
        return false;
    std::string field;
    if (!path_store(*sys.host, field, path))
        return false;
    std::span<const uint8_t> bytes(t.data.data(), static_cast<size_t>(t.length));
    if (!write_file_atomic(path, bytes, /*regular_only=*/true))
        return false;
    t.path = field;
    t.decoded = false;
    t.undecodable = 0;
    t.modified = false;
    refresh_all(sys);
    return true;
}

namespace {

// Reads the file named by `path` again, rewound; an unreadable one leaves
// the deck empty (and is warned when `warn`).
void tape_read_again(System& sys, bool warn) {
    TapeDeck& t = sys.tape;
    std::string name = path_text(t.path);
    if (!tape_read_file(t)) {
        t.loaded = false;
        t.data.clear();
        t.position = t.length = t.capacity = 0;
        t.modified = false;
        path_clear(t.path);
        if (warn)
            sys.host->warning(Warning::tape_open_failed, name);
        refresh_all(sys);
        return;
    }
    t.stall_cycles = 0;
    if (warn && t.undecodable > 0)
        sys.host->warning(Warning::tape_damaged, name + " (" + std::to_string(t.undecodable) + ")");
    refresh_all(sys);
}

} // namespace

bool tape_load(System& sys, const std::string& path) {
    TapeDeck& t = sys.tape;
    if (t.loaded)
        tape_unload(sys);
    if (!path_store(*sys.host, t.path, path)) {
        refresh_all(sys);
        return false;
    }
    t.write_protected = true;
    t.actual_speed = false;
    // A new name makes a new, empty tape.
    create_empty_file(path_text(t.path));
    tape_read_again(sys, true);
    return t.loaded;
}

void tape_reload(System& sys) {
    TapeDeck& t = sys.tape;
    if (t.loaded && t.modified && !tape_save(sys)) {
        // The recording could not be written back: keep it in memory
        // (rewound) rather than replace it by the older file.
        t.position = 0;
        refresh_all(sys);
        return;
    }
    tape_read_again(sys, false);
}

void tape_seek(System& sys, int32_t position) {
    TapeDeck& t = sys.tape;
    t.position = std::min(std::max(position, 0), t.length);
    sys.host->status_changed();
}

void tape_hard_reset(System& sys) {
    tape_reload(sys);
}

void tape_exit(System& sys) {
    if (sys.tape.loaded && sys.tape.modified)
        tape_save(sys);
}

bool tape_mount(System& sys, const std::string& path) {
    TapeDeck& t = sys.tape;
    if (t.loaded && t.modified)
        tape_save(sys);
    if (!path_store(*sys.host, t.path, path))
        return false;
    t.loaded = false;
    tape_reload(sys);
    return t.loaded;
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
