/*
 * Reports which firmware image file would serve each slot of the machine, and copies a firmware
 * file chosen by the user into the roms folder under the right name. Both rest on the SHA-1 of the
 * contents, looked up in a table of known images; an image the table lacks is still usable and is
 * only marked unknown. The survey fills one entry per slot, and the completeness test and the text
 * report read nothing but those entries. Adding a file runs the same survey to learn what is
 * already in use, and writes only once that is settled.
 */
#include "frontend/firmware_id.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/machine_options.h"
#include "frontend/sha1.h"
#include "frontend/user_file.h"

namespace quibel {

namespace fs = std::filesystem;

namespace {

// The enum value is the index, so the order of firmware_slots must follow the order of
// FirmwareSlot.
const FirmwareSlotInfo& info(FirmwareSlot slot) {
    return firmware_slots[size_t(slot)];
}

// The whole file when it is a regular file of at most `limit` bytes.
bool read_small(const fs::path& path, uint64_t limit, std::vector<uint8_t>& out,
                FileOutcome* why = nullptr) {
    // Reading goes through a local buffer so that `out` keeps its old contents on failure.
    std::vector<uint8_t> bytes;
    FileOutcome r = user_file_read(path, UserFileKind::firmware, bytes);
    if (r && bytes.size() > limit)
        r = file_outcome(FileError::too_large, int64_t(bytes.size()), int64_t(limit));
    // `why` is written on success too, so the caller's outcome never keeps a stale error.
    if (why)
        *why = r;
    if (!r)
        return false;
    out = std::move(bytes);
    return true;
}

// The words go into a column ten characters wide in firmware_report_text; "wrong-size" fills it
// exactly, so a longer word would push its line out of step.
const char* state_word(FirmwareState s) {
    switch (s) {
    case FirmwareState::found:
        return "found";
    case FirmwareState::unknown:
        return "unknown";
    case FirmwareState::missing:
        return "missing";
    case FirmwareState::wrong_size:
        return "wrong-size";
    }
    return "";
}

// `lower` must already be in lower case and the marks too, since the search is exact.
bool name_says(const std::string& lower, std::initializer_list<const char*> marks) {
    for (const char* m : marks)
        if (lower.find(m) != std::string::npos)
            return true;
    return false;
}

} // namespace

// The BASIC slots depend on which ROM the options select, so the one not selected may be absent
// without making the set incomplete. The charset is needed under all options.
bool firmware_needed(const MachineOptions& s, FirmwareSlot slot) {
    switch (slot) {
    case FirmwareSlot::basic10:
        return s.basic_rom == BasicRom::basic_10;
    case FirmwareSlot::basic11:
        return s.basic_rom == BasicRom::basic_11;
    case FirmwareSlot::charset:
        return true;
    case FirmwareSlot::vxdos:
        return s.vy5040_enabled != 0;
    }
    return false;
}

// The slot must match as well as the hash, so an image known for one slot is not identified in
// another. `hex` is compared exactly and has to be in the form sha1_hex gives. The result points
// into the table and must not be freed; null means not known.
const KnownFirmware* firmware_identify(FirmwareSlot slot, std::string_view hex) {
    for (const KnownFirmware& k : known_firmware)
        if (k.slot == slot && hex == k.sha1)
            return &k;
    return nullptr;
}

// Folders are the outer loop and names the inner one, so the alternative name in an earlier folder
// beats the preferred name in a later one. Entry i describes slot i, which firmware_add relies on
// when it indexes the report by slot.
FirmwareReport firmware_survey(const MachineOptions& options, std::span<const fs::path> folders) {
    FirmwareReport report;
    for (int i = 0; i < FIRMWARE_SLOTS; ++i) {
        FirmwareEntry& e = report[size_t(i)];
        e.slot = FirmwareSlot(i);
        e.needed = firmware_needed(options, e.slot);
        const FirmwareSlotInfo& slot = info(e.slot);
        bool done = false;
        for (const fs::path& folder : folders) {
            for (const char* name : slot.names) {
                if (name == nullptr)
                    continue;
                const fs::path p = folder / name;
                // The error_code overloads keep an unreachable folder from throwing; such a path
                // is passed over like an absent one.
                std::error_code ec;
                if (!fs::is_regular_file(p, ec))
                    continue;
                const uint64_t size = fs::file_size(p, ec);
                if (ec)
                    continue;
                if (size != slot.size) {
                    // Only the first file of a wrong size is remembered, and the search goes on.
                    // With a 100-byte file in the first folder and a full-size one in the second,
                    // the entry first says wrong_size, then is overwritten with the second file.
                    if (e.state == FirmwareState::missing) {
                        e.state = FirmwareState::wrong_size;
                        e.file = p;
                        e.size = size;
                    }
                    continue;
                }
                std::vector<uint8_t> bytes;
                if (!read_small(p, slot.size, bytes))
                    continue;
                e.file = p;
                e.size = size;
                e.sha1 = sha1_hex(sha1(bytes));
                const KnownFirmware* k = firmware_identify(e.slot, e.sha1);
                e.identified = k != nullptr ? k->name : nullptr;
                e.state = k != nullptr ? FirmwareState::found : FirmwareState::unknown;
                // Leaves both loops: the first readable file of the right size wins, even if its
                // hash is unknown and a later folder holds a known image.
                done = true;
                break;
            }
            if (done)
                break;
        }
    }
    return report;
}

// An unknown image counts as present; only a missing or wrong-size image in a needed slot makes
// the set incomplete.
bool firmware_complete(const FirmwareReport& report) {
    for (const FirmwareEntry& e : report)
        if (e.needed && (e.state == FirmwareState::missing || e.state == FirmwareState::wrong_size))
            return false;
    return true;
}

std::string firmware_report_text(const FirmwareReport& report, std::span<const fs::path> folders) {
    std::string out;
    for (const FirmwareEntry& e : report) {
        const FirmwareSlotInfo& slot = info(e.slot);
        // The three padded columns and their spaces take 35 characters; snprintf cuts an overlong
        // label at the buffer's end instead of overrunning it.
        char head[64];
        std::snprintf(head, sizeof head, "%-15s %-7s %-10s ", slot.label, e.needed ? "needed" : "-",
                      state_word(e.state));
        out += head;
        switch (e.state) {
        case FirmwareState::found:
        case FirmwareState::unknown:
            out += e.file.string() + "  " + e.sha1 + "  " +
                   (e.identified != nullptr ? e.identified : "unknown, used as is");
            break;
        case FirmwareState::wrong_size:
            out += e.file.string() + "  " + std::to_string(e.size) + " bytes, not " +
                   std::to_string(slot.size);
            break;
        case FirmwareState::missing: {
            out += slot.names[0];
            if (slot.names[1] != nullptr)
                out += std::string(" or ") + slot.names[1];
            out += ", " + std::to_string(slot.size) + " bytes, in";
            // The separator starts as a space and becomes a comma after the first folder, giving
            // "in /a/roms, /b/roms".
            const char* sep = " ";
            for (const fs::path& f : folders) {
                out += sep + f.string();
                sep = ", ";
            }
            break;
        }
        }
        out += '\n';
    }
    return out;
}

namespace {

// The first name beside `target` that no file has: "<name>.old", then
// "<name>.old2" to "<name>.old99"; empty when all are taken.
fs::path aside_name(const fs::path& target) {
    for (int n = 1; n <= 99; ++n) {
        fs::path p = target;
        p += n == 1 ? std::string(".old") : ".old" + std::to_string(n);
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (!fs::exists(fs::symlink_status(p, ec)))
            return p;
    }
    return {};
}

} // namespace

// The steps run from checks to slot choice to comparison with the image in use, and nothing is
// written before all of them pass. A replace_asked result therefore leaves the disk untouched, and
// the caller can repeat the call with FirmwareReplace::replace.
FirmwareAddResult firmware_add(const fs::path& file, const fs::path& roms_folder,
                               const MachineOptions& options, FirmwareReplace mode,
                               std::span<const fs::path> folders) {
    FirmwareAddResult r;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) {
        r.status = FirmwareAddStatus::unreadable;
        r.file = ec                                          ? file_outcome_from_errno(ec.value())
                 : status.type() == fs::file_type::not_found ? file_outcome(FileError::missing)
                 : fs::is_directory(status)                  ? file_outcome(FileError::is_folder)
                                                             : file_outcome(FileError::not_regular);
        return r;
    }
    const uint64_t size = fs::file_size(file, ec);
    if (ec) {
        r.status = FirmwareAddStatus::unreadable;
        r.file = file_outcome_from_errno(ec.value());
        return r;
    }
    // The size alone settles two slots: 8192 is the charset and 4096 is vxdos. 16384 fits either
    // BASIC, which needs the further tests below.
    if (size != 16384 && size != 8192 && size != 4096) {
        r.status = FirmwareAddStatus::wrong_size;
        return r;
    }
    std::vector<uint8_t> bytes;
    // The second size test catches a file that became shorter after its size was taken.
    if (!read_small(file, size, bytes, &r.file) || bytes.size() != size) {
        r.status = FirmwareAddStatus::unreadable;
        return r;
    }
    const std::string hex = sha1_hex(sha1(bytes));
    if (size == 8192) {
        r.slot = FirmwareSlot::charset;
    } else if (size == 4096) {
        // For a BASIC image the contents come before the name, so a known image is put in its
        // proper slot even when its file is misnamed.
        r.slot = FirmwareSlot::vxdos;
    } else if (firmware_identify(FirmwareSlot::basic11, hex) != nullptr) {
        r.slot = FirmwareSlot::basic11;
    } else if (firmware_identify(FirmwareSlot::basic10, hex) != nullptr) {
        r.slot = FirmwareSlot::basic10;
    } else {
        std::string lower = file.filename().string();
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The marks for 10 are tried first, so a name with both, such as "rom110.bin", goes to
        // basic10. A name with neither follows the BASIC selected in the options.
        if (name_says(lower, {"10", "1.0", "1_0"}))
            r.slot = FirmwareSlot::basic10;
        else if (name_says(lower, {"11", "1.1", "1_1"}))
            r.slot = FirmwareSlot::basic11;
        else
            r.slot = options.basic_rom == BasicRom::basic_10 ? FirmwareSlot::basic10
                                                             : FirmwareSlot::basic11;
    }
    const KnownFirmware* known = firmware_identify(r.slot, hex);
    r.state = known != nullptr ? FirmwareState::found : FirmwareState::unknown;
    r.identified = known != nullptr ? known->name : nullptr;
    r.target = roms_folder / info(r.slot).names[0];

    // The image in use for the slot, searched as firmware_load searches.
    std::vector<fs::path> search(folders.begin(), folders.end());
    // Adding the destination last makes an image already there count as in use, without putting it
    // ahead of the caller's folders.
    if (std::find(search.begin(), search.end(), roms_folder) == search.end())
        search.push_back(roms_folder);
    // The entry is copied because the report is a temporary that ends with this statement.
    const FirmwareEntry in_use = firmware_survey(options, search)[size_t(r.slot)];
    r.existing = in_use.file;
    r.existing_state = in_use.state;
    r.existing_identified = in_use.identified;
    const bool usable =
        in_use.state == FirmwareState::found || in_use.state == FirmwareState::unknown;
    // Tested before the replace question, so adding the same image again neither asks nor writes,
    // whatever the mode.
    if (usable && in_use.sha1 == hex) {
        r.status = FirmwareAddStatus::already_there;
        return r;
    }
    if (usable && mode != FirmwareReplace::replace) {
        r.status = FirmwareAddStatus::replace_asked;
        return r;
    }

    // Whatever lies at the target is kept beside it first.
    if (fs::exists(fs::symlink_status(r.target, ec))) {
        std::vector<uint8_t> old;
        r.file = user_file_read(r.target, UserFileKind::firmware, old);
        // If the old file cannot be read, no copy can be made, and the target is left alone.
        if (r.file) {
            r.kept = aside_name(r.target);
            if (r.kept.empty()) {
                r.file = file_outcome(FileError::other);
                r.file.sys_errno = EEXIST; // every aside name is taken
            } else {
                r.file = user_file_write(r.kept, old);
            }
        }
        if (!r.file) {
            // Cleared so that `kept` names a file only when the copy was really written.
            r.kept.clear();
            r.status = FirmwareAddStatus::write_failed;
            return r;
        }
    }
    // The error code is not examined here; the outcome of the write that follows decides the
    // status.
    fs::create_directories(roms_folder, ec);
    r.file = user_file_write(r.target, bytes);
    r.status = r.file ? FirmwareAddStatus::added : FirmwareAddStatus::write_failed;
    return r;
}

} // namespace quibel
