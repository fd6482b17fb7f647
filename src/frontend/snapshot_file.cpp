#include "frontend/snapshot_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>

#include "core/host.h"
#include "core/machine_snapshot.h"
#include "core/tape_deck.h"
#include "frontend/frontend_system.h"
#include "frontend/machine_files.h"
#include "frontend/path_field.h"
#include "frontend/quick_names.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"
#include "frontend/user_file.h"

namespace quibel {

namespace {

// A snapshot holds at most one tape file's worth of tape.
const int64_t SNAPSHOT_MAX_TAPE = user_file_cap(UserFileKind::tape);

void put32(std::vector<uint8_t>& out, int offset, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t get32(std::span<const uint8_t> in, int offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(in[static_cast<size_t>(offset + i)]) << (8 * i);
    return static_cast<int32_t>(v);
}

void put_path(std::vector<uint8_t>& out, int offset, std::string_view text) {
    // A name the 260-byte field cannot hold whole is not stored at all: cut,
    // it would name another file.
    if (text.size() < size_t(PATH_SIZE))
        std::memcpy(out.data() + offset, text.data(), text.size());
}

bool terminated(std::span<const uint8_t> in, int offset) {
    return std::memchr(in.data() + offset, 0, PATH_SIZE) != nullptr;
}

std::string get_path(std::span<const uint8_t> in, int offset) {
    const auto* field = reinterpret_cast<const char*>(in.data() + offset);
    return std::string(field, strnlen(field, PATH_SIZE - 1));
}

// The restored tape path names the tape mounted now (same string, or the
// same file under another name).
bool same_tape(const std::string& stored, const FrontendSystem& sys) {
    if (!tape_state(sys.core).loaded || stored.empty())
        return false;
    const std::string& current = sys.media.tape_path;
    if (stored == current)
        return true;
    std::error_code ec;
    return std::filesystem::equivalent(stored, current, ec) && !ec;
}

std::string folder_of(const FrontendSystem& sys) {
    return sys.settings.quick_folder;
}

std::string stored_path_of(std::span<const uint8_t> in) {
    return get_path(in, SNAP_TAPE_PATH);
}

// Whether the snapshot's tape may be written back over the file it names:
// ok when that file is the tape mounted now or a K7, and the snapshot's tape
// begins with its whole content (writing it back loses nothing), with
// `same` when they are equal; otherwise why not.
FileOutcome tape_file_match(const std::string& path, std::span<const uint8_t> tape, bool mounted,
                            bool& same) {
    same = false;
    if (path.empty())
        return file_outcome(FileError::missing);
    if (tape_file_is_wav(path))
        return file_outcome(FileError::recording);
    std::vector<uint8_t> file;
    if (FileOutcome r = user_file_read(path, UserFileKind::tape, file); !r)
        return r;
    if (!mounted && !file.empty() && tape_recordings(file).empty())
        return file_outcome(FileError::not_k7);
    if (file.size() > tape.size() || !std::equal(file.begin(), file.end(), tape.begin()))
        return file_outcome(FileError::changed_since);
    same = file.size() == tape.size();
    return {};
}

// The snapshot's tape. Its path decides where a later write-back goes, so
// it is written back only over a K7 that loses nothing by it. The stored
// write protection holds for the tape mounted now; any other comes back
// write-protected, so that nothing is written there unless the user enables
// writing. A file that cannot take the tape leaves it read only, kept in
// memory with its changes, and is warned with the reason.
void snapshot_tape_apply(FrontendSystem& sys, std::span<const uint8_t> in, bool mounted) {
    const int32_t length = get32(in, SNAP_TAPE_LENGTH);
    if (get32(in, SNAP_TAPE_LOADED) != 0) {
        std::vector<uint8_t> image(size_t(length) + TAPE_LOAD_SPARE, 0);
        std::memcpy(image.data(), in.data() + SNAPSHOT_FIXED_SIZE, size_t(length));
        tape_insert(sys.core, std::move(image));
    } else {
        tape_image_clear(sys.core);
    }
    sys.media.tape_path = stored_path_of(in);
    tape_motion_reset(sys.core);
    tape_refusal_set(sys, {});
    TapeState t = tape_state(sys.core);
    t.position = get32(in, SNAP_TAPE_POSITION);
    t.sound_audible = get32(in, SNAP_TAPE_SOUND_AUDIBLE) != 0;
    const bool stored_protected = get32(in, SNAP_TAPE_WRITE_PROTECTED) != 0;
    const bool stored_modified = get32(in, SNAP_TAPE_MODIFIED) != 0;
    bool same = false;
    const FileOutcome match =
        t.loaded ? tape_file_match(sys.media.tape_path, tape_image(sys.core), mounted, same)
                 : FileOutcome{};
    if (match) {
        t.write_protected = mounted ? stored_protected : true;
        t.modified = t.loaded && stored_modified && !same;
        tape_state_set(sys.core, t);
        return;
    }
    t.write_protected = true;
    t.modified = stored_modified;
    tape_state_set(sys.core, t);
    tape_refusal_set(sys, match);
    host_of(sys).warning(stored_modified ? Warning::snapshot_tape_kept
                                         : Warning::snapshot_tape_read_only,
                         sys.media.tape_path, match);
}

} // namespace

std::vector<uint8_t> snapshot_serialize(const FrontendSystem& sys) {
    const TapeState t = tape_state(sys.core);
    const std::span<const uint8_t> tape = tape_image(sys.core);
    const auto tape_length = static_cast<int32_t>(tape.size());
    std::vector<uint8_t> out(static_cast<size_t>(SNAPSHOT_FIXED_SIZE + tape_length), 0);
    const Settings& s = sys.settings;
    put32(out, SNAP_STAMP, sys.snapshot.format_stamp);
    put32(out, SNAP_LANGUAGE, int32_t(s.language));
    auto m = std::make_unique<MachineSnapshot>();
    machine_snapshot_get(sys.core, *m);
    put32(out, SNAP_BASIC_ROM, int32_t(m->basic_rom));
    put32(out, SNAP_CLOCK, m->clock_khz);
    put32(out, SNAP_ZOOM_WIDTH, s.zoom_width_pct);
    put32(out, SNAP_ZOOM_HEIGHT, s.zoom_height_pct);
    put32(out, SNAP_RAM_TOP, m->ram_top);
    std::memcpy(out.data() + SNAP_RAM, m->ram.data(), m->ram.size());
    std::memcpy(out.data() + SNAP_VRAM, m->vram.data(), m->vram.size());
    std::memcpy(out.data() + SNAP_CPU, m->cpu.data(), m->cpu.size());
    std::memcpy(out.data() + SNAP_EF9345, m->ef9345.data(), m->ef9345.size());
    out[SNAP_EF9345_STATUS] = m->ef9345_status;
    for (int i = 0; i < 16; ++i)
        put32(out, SNAP_PALETTE + 4 * i, static_cast<int32_t>(m->palette[size_t(i)]));
    put32(out, SNAP_DISPLAY_MODE, s.full_screen ? 1 : 0);
    put32(out, SNAP_RESERVED, 0);
    put32(out, SNAP_TAPE_WRITE_PROTECTED, t.write_protected);
    put32(out, SNAP_TAPE_SOUND_AUDIBLE, t.sound_audible);
    put32(out, SNAP_TAPE_POSITION, std::min(std::max(t.position, 0), tape_length + 1));
    put32(out, SNAP_TAPE_LENGTH, tape_length);
    put32(out, SNAP_TAPE_LOADED, t.loaded);
    put32(out, SNAP_TAPE_MODIFIED, t.modified);
    put_path(out, SNAP_TAPE_PATH, sys.media.tape_path);
    put_path(out, SNAP_TEXT_PATH, s.text_file_path);
    if (tape_length > 0)
        std::memcpy(out.data() + SNAPSHOT_FIXED_SIZE, tape.data(), tape.size());
    return out;
}

FileOutcome snapshot_check(std::span<const uint8_t> in) {
    if (in.size() < size_t(SNAPSHOT_FIXED_SIZE))
        return file_outcome(FileError::wrong_size, int64_t(in.size()), SNAPSHOT_FIXED_SIZE);
    auto in_range = [&in](int offset, int32_t low, int32_t high) {
        int32_t v = get32(in, offset);
        return v >= low && v <= high;
    };
    // The first field out of its range, by its offset.
    const auto bad_at = [](int offset) { return file_outcome(FileError::bad_content, offset); };
    struct Range {
        int offset;
        int32_t low, high;
    };
    static constexpr Range ranges[] = {
        {SNAP_LANGUAGE, 0, 1},     {SNAP_BASIC_ROM, 0, 2},     {SNAP_CLOCK, 400, 40000},
        {SNAP_ZOOM_WIDTH, 1, 999}, {SNAP_ZOOM_HEIGHT, 1, 999},
    };
    for (const Range& r : ranges)
        if (!in_range(r.offset, r.low, r.high))
            return bad_at(r.offset);
    int32_t ram_top = get32(in, SNAP_RAM_TOP);
    if (ram_top != 0x7FFF && ram_top != 0xBFFF && ram_top != 0xFFFF)
        return bad_at(SNAP_RAM_TOP);
    for (int offset : {SNAP_DISPLAY_MODE, SNAP_TAPE_WRITE_PROTECTED, SNAP_TAPE_SOUND_AUDIBLE,
                       SNAP_TAPE_LOADED, SNAP_TAPE_MODIFIED})
        if (!in_range(offset, 0, 1))
            return bad_at(offset);
    int32_t length = get32(in, SNAP_TAPE_LENGTH);
    const size_t remaining = in.size() - size_t(SNAPSHOT_FIXED_SIZE);
    if (length < 0 || length > SNAPSHOT_MAX_TAPE || size_t(length) > remaining)
        return bad_at(SNAP_TAPE_LENGTH);
    if (!in_range(SNAP_TAPE_POSITION, 0, length + 1))
        return bad_at(SNAP_TAPE_POSITION);
    for (int offset : {SNAP_TAPE_PATH, SNAP_TEXT_PATH})
        if (!terminated(in, offset))
            return bad_at(offset);
    return {};
}

void snapshot_apply(FrontendSystem& sys, std::span<const uint8_t> in) {
    // Configuration, then a hard reset with it.
    sys.snapshot.format_stamp = get32(in, SNAP_STAMP);
    Settings& s = sys.settings;
    // snapshot_check has refused values out of the enumerations' ranges.
    s.language = Language(get32(in, SNAP_LANGUAGE));
    s.zoom_width_pct = get32(in, SNAP_ZOOM_WIDTH);
    s.zoom_height_pct = get32(in, SNAP_ZOOM_HEIGHT);
    auto m = std::make_unique<MachineSnapshot>();
    m->basic_rom = BasicRom(get32(in, SNAP_BASIC_ROM));
    m->clock_khz = get32(in, SNAP_CLOCK);
    m->ram_top = get32(in, SNAP_RAM_TOP);
    std::memcpy(m->ram.data(), in.data() + SNAP_RAM, m->ram.size());
    std::memcpy(m->vram.data(), in.data() + SNAP_VRAM, m->vram.size());
    std::memcpy(m->cpu.data(), in.data() + SNAP_CPU, m->cpu.size());
    std::memcpy(m->ef9345.data(), in.data() + SNAP_EF9345, m->ef9345.size());
    m->ef9345_status = in[SNAP_EF9345_STATUS];
    for (int i = 0; i < 16; ++i)
        m->palette[size_t(i)] = static_cast<uint32_t>(get32(in, SNAP_PALETTE + 4 * i));
    machine_snapshot_configure(sys.core, *m);
    hard_reset_with_files(sys);
    machine_snapshot_put(sys.core, *m);
    s.full_screen = get32(in, SNAP_DISPLAY_MODE) != 0;
    s.text_file_path = get_path(in, SNAP_TEXT_PATH);

    snapshot_tape_apply(sys, in, same_tape(stored_path_of(in), sys));
    host_of(sys).media_changed(Media::tape);
    host_of(sys).status_changed();
}

FileOutcome snapshot_write(FrontendSystem& sys, const std::string& path, bool replace) {
    std::vector<uint8_t> bytes;
    try {
        bytes = snapshot_serialize(sys);
    } catch (const std::bad_alloc&) {
        return file_outcome(FileError::no_memory);
    }
    return replace ? user_file_write(path, bytes) : user_file_write_new(path, bytes);
}

FileOutcome snapshot_read(FrontendSystem& sys, const std::string& path) {
    std::vector<uint8_t> bytes;
    FileOutcome r = user_file_read(path, UserFileKind::snapshot, bytes);
    if (r)
        r = snapshot_check(bytes);
    if (!r) {
        host_of(sys).warning(Warning::snapshot_unreadable, path, r);
        return r;
    }
    // The snapshot replaces the tape: its changes go to its file first, and
    // when they cannot, the tape stays and nothing is restored (warned).
    if (FileOutcome saved = tape_write_back(sys); !saved)
        return saved;
    snapshot_apply(sys, bytes);
    return {};
}

SnapshotResult snapshot_quick_save(FrontendSystem& sys) {
    SnapshotResult result;
    // Another program saving in the folder may take the free name first:
    // never written over, the next free one is tried.
    do {
        if (first_free_number(folder_of(sys), ".mrx", result.path) == 0) {
            result.status = SnapshotStatus::no_free_number;
            return result;
        }
        result.file = snapshot_write(sys, result.path, false);
    } while (result.file.sys_errno == EEXIST);
    if (result.file) {
        path_store(host_of(sys), sys.snapshot.quick_restore_path, result.path);
        result.status = SnapshotStatus::saved;
    } else {
        result.status = SnapshotStatus::write_failed;
    }
    return result;
}

std::string snapshot_quick_restore_path(const FrontendSystem& sys) {
    const std::string& quick = sys.snapshot.quick_restore_path;
    if (!quick.empty())
        return quick;
    // No F11 yet: the highest-numbered quick snapshot present.
    for (int n = QUICK_NUMBER_MAX; n >= 1; --n) {
        std::string name = quick_name(folder_of(sys), n, ".mrx");
        if (::access(name.c_str(), R_OK) == 0)
            return name;
    }
    return {};
}

SnapshotResult snapshot_quick_restore(FrontendSystem& sys) {
    SnapshotResult result;
    std::string& quick = sys.snapshot.quick_restore_path;
    if (quick.empty()) {
        const std::string found = snapshot_quick_restore_path(sys);
        if (found.empty())
            return result;
        path_store(host_of(sys), quick, found);
    }
    result.path = quick;
    result.file = snapshot_read(sys, result.path);
    result.status = result.file ? SnapshotStatus::restored : SnapshotStatus::read_failed;
    return result;
}

} // namespace quibel
