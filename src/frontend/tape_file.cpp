#include "frontend/tape_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>

#include "frontend/output_check.h"
#include "frontend/path_field.h"
#include "frontend/tape_wav.h"
#include "frontend/user_file.h"
#include "machine/system.h"

namespace quibel {

namespace {

// Largest image: what a tape file may hold, so that every tape written can be
// read back.
const int64_t TAPE_MAX_SIZE = TAPE_MAX_BYTES;

void refresh_all(System& sys) {
    sys.host->status_changed();
    sys.host->media_changed(Media::tape);
}

// Reads the file named by `path` into the deck: a K7 image, or a WAV
// recording decoded (read in pieces), or given already decoded as
// `decoded`. The deck is unchanged on failure.
FileOutcome tape_read_file(TapeDeck& t, DecodedTape* decoded) {
    const std::string path = t.path;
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
    tape_insert(t, std::move(bytes));
    return {};
}

} // namespace

FileOutcome tape_save(System& sys) {
    TapeDeck& t = sys.tape;
    if (t.path.empty())
        return file_outcome(FileError::missing);
    if (!t.file_refused)
        return t.file_refused;
    // A WAV recording is never written over, whatever path led to it (a
    // decoded tape, a snapshot naming one).
    if (t.decoded || tape_file_is_wav(t.path))
        return file_outcome(FileError::recording);
    if (t.length < 0 || t.length > t.capacity)
        return file_outcome(FileError::bad_content);
    std::span<const uint8_t> bytes(t.data.data(), static_cast<size_t>(t.length));
    if (FileOutcome r = user_file_write(t.path, bytes); !r)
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
        sys.host->warning(Warning::tape_write_back_failed, t.path, saved);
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
    t.path.clear();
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
    if (t.decoded || !t.file_refused || tape_file_is_wav(t.path) || !tape_read_file(t, nullptr)) {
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
    std::string name = t.path;
    if (FileOutcome r = tape_read_file(t, decoded); !r) {
        t.loaded = false;
        t.data.clear();
        t.position = t.length = t.capacity = 0;
        t.modified = false;
        t.file_refused = {};
        t.path.clear();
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
    t.missing_path.clear(); // another tape chosen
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
    t.write_protected = existed || !user_file_create_empty(t.path) || extension == ".wav";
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
    if (!t.loaded && t.path.empty())
        t.path = t.missing_path;
    const std::string name = t.path;
    FileOutcome r = tape_read_again(sys, false);
    if (r) {
        t.missing_path.clear();
    } else if (!name.empty()) {
        if (name != t.missing_path)
            sys.host->warning(Warning::media_missing, name, r);
        path_store(*sys.host, t.missing_path, name);
    }
    return r;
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
    t.missing_path.clear();
    return tape_read_again(sys, false, decoded);
}

std::string tape_recording_defer(System& sys) {
    TapeDeck& t = sys.tape;
    if (t.loaded || t.path.empty() || !tape_file_is_wav(t.path))
        return {};
    std::string path = t.path;
    t.path.clear();
    return path;
}

std::string tape_file_name(const System& sys) {
    if (!sys.tape.loaded)
        return {};
    return path_file_name(sys.tape.path);
}

} // namespace quibel
