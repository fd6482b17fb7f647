#include "frontend/tape_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <utility>

#include "core/host.h"
#include "core/tape_deck.h"
#include "frontend/frontend_system.h"
#include "frontend/output_check.h"
#include "frontend/path_field.h"
#include "frontend/tape_wav.h"
#include "frontend/user_file.h"

namespace quibel {

namespace {

// Largest image: what a tape file may hold, so that every tape written can be
// read back.
const int64_t TAPE_MAX_SIZE = TAPE_MAX_BYTES;

void refresh_all(FrontendSystem& sys) {
    host_of(sys).status_changed();
    host_of(sys).media_changed(Media::tape);
}

// Reads the file at `path` into the deck: a K7 image, or a WAV recording
// decoded (read in pieces), or given already decoded as `decoded`. The deck
// is unchanged on failure.
FileOutcome tape_read_file(System& core, const std::string& path, DecodedTape* decoded) {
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
    }
    TapeState state = tape_state(core);
    state.write_protected = state.write_protected || wav;
    state.decoded = wav;
    state.undecodable = wav ? recording.undecodable : 0;
    tape_state_set(core, state);
    tape_insert(core, std::move(bytes));
    return {};
}

} // namespace

void tape_refusal_set(FrontendSystem& sys, const FileOutcome& why) {
    sys.media.tape_refused = why;
    TapeState t = tape_state(sys.core);
    t.writes_refused = !why;
    tape_state_set(sys.core, t);
}

FileOutcome tape_save(FrontendSystem& sys) {
    TapeState t = tape_state(sys.core);
    const std::string& path = sys.media.tape_path;
    if (path.empty())
        return file_outcome(FileError::missing);
    if (!sys.media.tape_refused)
        return sys.media.tape_refused;
    // A WAV recording is never written over, whatever path led to it (a
    // decoded tape, a snapshot naming one).
    if (t.decoded || tape_file_is_wav(path))
        return file_outcome(FileError::recording);
    const std::span<const uint8_t> bytes = tape_image(sys.core);
    if (t.length < 0 || size_t(t.length) != bytes.size())
        return file_outcome(FileError::bad_content);
    if (FileOutcome r = user_file_write(path, bytes); !r)
        return r;
    t.modified = false;
    tape_state_set(sys.core, t);
    return {};
}

FileOutcome tape_write_back(FrontendSystem& sys) {
    const TapeState t = tape_state(sys.core);
    if (!t.loaded || !t.modified)
        return {};
    FileOutcome saved = tape_save(sys);
    if (!saved)
        host_of(sys).warning(Warning::tape_write_back_failed, sys.media.tape_path, saved);
    return saved;
}

FileOutcome tape_unload(FrontendSystem& sys) {
    if (FileOutcome saved = tape_write_back(sys); !saved)
        return saved;
    tape_image_clear(sys.core);
    TapeState t = tape_state(sys.core);
    t.write_protected = true;
    t.actual_speed = false;
    tape_state_set(sys.core, t);
    tape_motion_reset(sys.core);
    sys.media.tape_refused = {};
    sys.media.tape_path.clear();
    refresh_all(sys);
    return {};
}

void tape_discard(FrontendSystem& sys) {
    TapeState t = tape_state(sys.core);
    const bool changed = t.loaded && t.modified;
    t.modified = false;
    tape_state_set(sys.core, t);
    if (!changed)
        return;
    // The tape becomes its file again, at the same place when the file
    // reaches it. A tape its file cannot give back (a recording to decode,
    // a file the tape was refused, one that cannot be read) is unloaded.
    const int32_t position = t.position;
    const std::string& path = sys.media.tape_path;
    if (t.decoded || !sys.media.tape_refused || tape_file_is_wav(path) ||
        !tape_read_file(sys.core, path, nullptr)) {
        tape_unload(sys);
        return;
    }
    t = tape_state(sys.core);
    t.position = std::min(position, t.length);
    tape_state_set(sys.core, t);
    refresh_all(sys);
}

FileOutcome tape_save_as(FrontendSystem& sys, const std::string& path) {
    TapeState t = tape_state(sys.core);
    if (!t.loaded)
        return file_outcome(FileError::missing);
    const std::span<const uint8_t> bytes = tape_image(sys.core);
    if (t.length < 0 || size_t(t.length) != bytes.size())
        return file_outcome(FileError::bad_content);
    // Not over a WAV recording, the one the tape was decoded from included.
    if (FileOutcome r = output_check_k7(path); !r)
        return r;
    std::string field;
    if (!path_store(host_of(sys), field, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    if (FileOutcome r = user_file_write(path, bytes); !r)
        return r;
    sys.media.tape_path = field;
    t.decoded = false;
    t.undecodable = 0;
    t.modified = false;
    tape_state_set(sys.core, t);
    tape_refusal_set(sys, {});
    refresh_all(sys);
    return {};
}

namespace {

// Reads the tape's file again, rewound; an unreadable one leaves the deck
// empty (and is warned when `warn`).
FileOutcome tape_read_again(FrontendSystem& sys, bool warn, DecodedTape* decoded = nullptr) {
    std::string name = sys.media.tape_path;
    if (FileOutcome r = tape_read_file(sys.core, name, decoded); !r) {
        tape_image_clear(sys.core);
        tape_refusal_set(sys, {});
        sys.media.tape_path.clear();
        if (warn)
            host_of(sys).warning(Warning::tape_open_failed, name, r);
        refresh_all(sys);
        return r;
    }
    const int32_t undecodable = tape_state(sys.core).undecodable;
    if (warn && undecodable > 0)
        host_of(sys).warning(Warning::tape_damaged,
                             name + " (" + std::to_string(undecodable) + ")");
    refresh_all(sys);
    return {};
}

} // namespace

FileOutcome tape_load(FrontendSystem& sys, const std::string& path, DecodedTape* decoded) {
    if (tape_state(sys.core).loaded) {
        if (FileOutcome unloaded = tape_unload(sys); !unloaded)
            return unloaded;
    }
    sys.media.tape_missing_path.clear(); // another tape chosen
    tape_refusal_set(sys, {});
    if (!path_store(host_of(sys), sys.media.tape_path, path)) {
        refresh_all(sys);
        return file_outcome_from_errno(ENAMETOOLONG);
    }
    TapeState t = tape_state(sys.core);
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
        existed || !user_file_create_empty(sys.media.tape_path) || extension == ".wav";
    tape_state_set(sys.core, t);
    return tape_read_again(sys, true, decoded);
}

FileOutcome tape_reload(FrontendSystem& sys) {
    if (FileOutcome saved = tape_write_back(sys); !saved) {
        // The recording could not be written back: keep it in memory
        // (rewound) rather than replace it by the older file.
        tape_rewind(sys.core);
        refresh_all(sys);
        return saved;
    }
    const TapeState t = tape_state(sys.core);
    // A decoded recording is rewound as it stands: its file is never
    // written, and decoding it again would hold the machine for seconds
    // when it is long.
    if (t.loaded && t.decoded) {
        tape_rewind(sys.core);
        tape_stall_clear(sys.core);
        refresh_all(sys);
        return {};
    }
    // The settings' tape not found before: it may be back.
    MediaFiles& files = sys.media;
    if (!t.loaded && files.tape_path.empty())
        files.tape_path = files.tape_missing_path;
    const std::string name = files.tape_path;
    const FileOutcome r = tape_read_again(sys, false);
    media_missing_note(host_of(sys), files.tape_missing_path, name, r);
    return r;
}

void tape_hard_reset(FrontendSystem& sys) {
    tape_reload(sys);
}

FileOutcome tape_exit(FrontendSystem& sys) {
    const TapeState t = tape_state(sys.core);
    if (t.loaded && t.modified)
        return tape_save(sys);
    return {};
}

FileOutcome tape_mount(FrontendSystem& sys, const std::string& path, DecodedTape* decoded) {
    if (FileOutcome saved = tape_write_back(sys); !saved)
        return saved;
    if (!path_store(host_of(sys), sys.media.tape_path, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    tape_refusal_set(sys, {});
    sys.media.tape_missing_path.clear();
    return tape_read_again(sys, false, decoded);
}

std::string tape_recording_defer(FrontendSystem& sys) {
    std::string& path = sys.media.tape_path;
    if (tape_state(sys.core).loaded || path.empty() || !tape_file_is_wav(path))
        return {};
    return std::exchange(path, std::string());
}

std::string tape_file_name(const FrontendSystem& sys) {
    if (!tape_state(sys.core).loaded)
        return {};
    return path_file_name(sys.media.tape_path);
}

} // namespace quibel
