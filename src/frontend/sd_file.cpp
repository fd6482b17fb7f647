#include "frontend/sd_file.h"

#include <cerrno>

#include "core/host.h"
#include "core/sd_controller.h"
#include "frontend/frontend_system.h"
#include "frontend/path_field.h"
#include "frontend/user_file.h"

namespace quibel {

namespace {

// The .sd file kept open from the load on, read a piece at a time.
class SdFile final : public SdStorage {
  public:
    explicit SdFile(UniqueFd file) : file_(std::move(file)) {}
    FileOutcome read(int64_t offset, std::span<uint8_t> out, size_t& got) override {
        return user_file_read_at(file_, offset, out, got);
    }

  private:
    UniqueFd file_;
};

// Opens `path` as the card's file part after a new volume; the card in
// place is released. On failure the card is left as it was.
FileOutcome sd_card_open(System& core, const std::string& path) {
    UniqueFd file;
    int64_t size = 0;
    if (FileOutcome r = user_file_open_read(path, UserFileKind::sd_image, file, size); !r)
        return r;
    return sd_insert(core, std::make_unique<SdFile>(std::move(file)), size);
}

} // namespace

FileOutcome sd_save(FrontendSystem& sys) {
    const std::string& path = sys.media.sd_path;
    if (path.empty())
        return file_outcome(FileError::missing);
    const SdState sd = sd_state(sys.core);
    if (sd.capacity < SD_PREFIX)
        return file_outcome(FileError::bad_content);
    const System& core = sys.core;
    UniqueFd written;
    FileOutcome r = user_file_write(
        path, sd.capacity - SD_PREFIX,
        [&core](int64_t at, std::span<uint8_t> out) { return sd_file_part(core, at, out); },
        &written);
    if (!r)
        return r;
    // The file now holds every page: read from it from now on.
    sd_written_back(sys.core, written ? std::make_unique<SdFile>(std::move(written)) : nullptr);
    return {};
}

namespace {

// Writes back a modified card before it leaves the controller. A failure is
// warned with its reason; the card then stays as it is.
FileOutcome sd_write_back(FrontendSystem& sys) {
    MediaFiles& files = sys.media;
    if (files.sd_path.empty() || !sd_state(sys.core).modified)
        return {};
    FileOutcome saved = sd_save(sys);
    if (!saved)
        host_of(sys).warning(Warning::sd_write_back_failed, files.sd_path, saved);
    return saved;
}

} // namespace

FileOutcome sd_load(FrontendSystem& sys) {
    MediaFiles& files = sys.media;
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    if (FileOutcome r = sd_card_open(sys.core, files.sd_path); !r) {
        files.sd_path.clear();
        sd_eject(sys.core);
        host_of(sys).status_changed();
        host_of(sys).media_changed(Media::sd);
        return r;
    }
    host_of(sys).status_changed();
    sd_link_reset(sys.core);
    host_of(sys).media_changed(Media::sd);
    return {};
}

FileOutcome sd_hard_reset(FrontendSystem& sys) {
    MediaFiles& files = sys.media;
    if (FileOutcome saved = sd_write_back(sys); !saved) {
        // The card could not be written back: keep it rather than reload
        // the older file over it.
        sd_link_reset(sys.core);
        return saved;
    }
    // The settings' card not found before: it may be back.
    if (files.sd_path.empty())
        files.sd_path = files.sd_missing_path;
    const std::string name = files.sd_path;
    const FileOutcome r = sd_load(sys);
    media_missing_note(host_of(sys), files.sd_missing_path, name, r);
    return r;
}

FileOutcome sd_unload(FrontendSystem& sys) {
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    sd_eject(sys.core);
    sys.media.sd_path.clear();
    host_of(sys).status_changed();
    host_of(sys).media_changed(Media::sd);
    return {};
}

void sd_discard(FrontendSystem& sys) {
    if (!sd_state(sys.core).modified)
        return;
    // The card reads its file again (the controller goes on where it is);
    // a file that cannot be read any more takes the card out, its changes
    // given up.
    const std::string& path = sys.media.sd_path;
    if (path.empty() || !sd_card_open(sys.core, path)) {
        sd_eject(sys.core);
        sd_unload(sys);
        return;
    }
    host_of(sys).status_changed();
    host_of(sys).media_changed(Media::sd);
}

FileOutcome sd_save_as(FrontendSystem& sys, const std::string& path) {
    MediaFiles& files = sys.media;
    std::string chosen;
    if (files.sd_path.empty() || !path_store(host_of(sys), chosen, path))
        return file_outcome_from_errno(files.sd_path.empty() ? ENOENT : ENAMETOOLONG);
    const std::string own = files.sd_path;
    files.sd_path = chosen;
    FileOutcome saved = sd_save(sys);
    if (!saved)
        files.sd_path = own;
    host_of(sys).status_changed();
    host_of(sys).media_changed(Media::sd);
    return saved;
}

FileOutcome sd_load_file(FrontendSystem& sys, const std::string& path) {
    MediaFiles& files = sys.media;
    // Changes that cannot be written back stay with the card in place.
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    files.sd_missing_path.clear(); // another card chosen
    std::string chosen;
    if (!path_store(host_of(sys), chosen, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    files.sd_path = chosen;
    user_file_create_empty(files.sd_path);
    FileOutcome loaded = sd_load(sys);
    if (!loaded)
        host_of(sys).warning(Warning::sd_open_failed, path, loaded);
    return loaded;
}

FileOutcome sd_exit(FrontendSystem& sys) {
    if (!sys.media.sd_path.empty() && sd_state(sys.core).modified)
        return sd_save(sys);
    return {};
}

FileOutcome sd_mount(FrontendSystem& sys, const std::string& path) {
    MediaFiles& files = sys.media;
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    if (!path_store(host_of(sys), files.sd_path, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    return sd_load(sys);
}

} // namespace quibel
