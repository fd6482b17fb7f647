#include "frontend/sd_file.h"

#include <cerrno>

#include "frontend/path_field.h"
#include "frontend/user_file.h"
#include "machine/system.h"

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

} // namespace

FileOutcome sd_card_open(SdCard& card, const std::string& path) {
    UniqueFd file;
    int64_t size = 0;
    if (FileOutcome r = user_file_open_read(path, UserFileKind::sd_image, file, size); !r)
        return r;
    return sd_card_insert(card, std::make_unique<SdFile>(std::move(file)), size);
}

FileOutcome sd_card_save(SdCard& card, const std::string& path) {
    UniqueFd written;
    FileOutcome r = user_file_write(
        path, card.file_size,
        [&card](int64_t at, std::span<uint8_t> out) { return sd_card_file_part(card, at, out); },
        &written);
    if (!r)
        return r;
    // The file now holds every page: read from it from now on.
    if (written)
        sd_card_written_back(card, std::make_unique<SdFile>(std::move(written)));
    return {};
}

FileOutcome sd_save(System& sys) {
    SdController& sd = sys.sd;
    if (sd.path.empty())
        return file_outcome(FileError::missing);
    if (sd.capacity < SD_PREFIX)
        return file_outcome(FileError::bad_content);
    if (FileOutcome r = sd_card_save(sd.card, sd.path); !r)
        return r;
    sd.modified = false;
    return {};
}

namespace {

// Writes back a modified card before it leaves the controller. A failure is
// warned with its reason; the card then stays as it is.
FileOutcome sd_write_back(System& sys) {
    SdController& sd = sys.sd;
    if (sd.path.empty() || !sd.modified)
        return {};
    FileOutcome saved = sd_save(sys);
    if (!saved)
        sys.host->warning(Warning::sd_write_back_failed, sd.path, saved);
    return saved;
}

} // namespace

FileOutcome sd_load(System& sys) {
    SdController& sd = sys.sd;
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    if (FileOutcome r = sd_card_open(sd.card, sd.path); !r) {
        sd.path.clear();
        sys.host->status_changed();
        sys.host->media_changed(Media::sd);
        return r;
    }
    sd.capacity = static_cast<int32_t>(SD_PREFIX + sd.card.file_size);
    sys.host->status_changed();
    sd_reset_state(sd);
    sys.host->media_changed(Media::sd);
    return {};
}

FileOutcome sd_hard_reset(System& sys) {
    SdController& sd = sys.sd;
    if (FileOutcome saved = sd_write_back(sys); !saved) {
        // The card could not be written back: keep it rather than reload
        // the older file over it.
        bool modified = sd.modified;
        sd_reset_state(sd);
        sd.modified = modified;
        return saved;
    }
    // The settings' card not found before: it may be back.
    if (sd.path.empty())
        sd.path = sd.missing_path;
    const std::string name = sd.path;
    FileOutcome r = sd_load(sys);
    if (r) {
        sd.missing_path.clear();
    } else if (!name.empty()) {
        if (name != sd.missing_path)
            sys.host->warning(Warning::media_missing, name, r);
        path_store(*sys.host, sd.missing_path, name);
    }
    return r;
}

FileOutcome sd_unload(System& sys) {
    SdController& sd = sys.sd;
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    sd_card_release(sd.card);
    sd.path.clear();
    sd.address = 0;
    sd.capacity = 0;
    sd.modified = false;
    sys.host->status_changed();
    sys.host->media_changed(Media::sd);
    return {};
}

void sd_discard(System& sys) {
    SdController& sd = sys.sd;
    if (sd.path.empty() || !sd.modified) {
        sd.modified = false;
        return;
    }
    sd.modified = false;
    // The card reads its file again (the controller goes on where it is);
    // a file that cannot be read any more takes the card out.
    if (FileOutcome r = sd_card_open(sd.card, sd.path); !r) {
        sd_unload(sys);
        return;
    }
    sd.capacity = static_cast<int32_t>(SD_PREFIX + sd.card.file_size);
    sys.host->status_changed();
    sys.host->media_changed(Media::sd);
}

FileOutcome sd_save_as(System& sys, const std::string& path) {
    SdController& sd = sys.sd;
    std::string chosen;
    if (sd.path.empty() || !path_store(*sys.host, chosen, path))
        return file_outcome_from_errno(sd.path.empty() ? ENOENT : ENAMETOOLONG);
    const std::string own = sd.path;
    sd.path = chosen;
    FileOutcome saved = sd_save(sys);
    if (!saved)
        sd.path = own;
    sys.host->status_changed();
    sys.host->media_changed(Media::sd);
    return saved;
}

FileOutcome sd_load_file(System& sys, const std::string& path) {
    SdController& sd = sys.sd;
    // Changes that cannot be written back stay with the card in place.
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    sd.missing_path.clear(); // another card chosen
    std::string chosen;
    if (!path_store(*sys.host, chosen, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    sd.path = chosen;
    user_file_create_empty(sd.path);
    FileOutcome loaded = sd_load(sys);
    if (!loaded)
        sys.host->warning(Warning::sd_open_failed, path, loaded);
    return loaded;
}

FileOutcome sd_exit(System& sys) {
    if (!sys.sd.path.empty() && sys.sd.modified)
        return sd_save(sys);
    return {};
}

FileOutcome sd_mount(System& sys, const std::string& path) {
    SdController& sd = sys.sd;
    if (FileOutcome saved = sd_write_back(sys); !saved)
        return saved;
    if (!path_store(*sys.host, sd.path, path))
        return file_outcome_from_errno(ENAMETOOLONG);
    return sd_load(sys);
}

} // namespace quibel
