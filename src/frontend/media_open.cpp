/*
 * Picks a file's kind from its extension and runs the matching emulator calls. Tapes take the
 * longest path: one that cannot be written may first be turned into a K7 copy, then the tape is
 * mounted, made writable and started as the options ask. Each kind ends in one bool, false as soon
 * as a step it depends on fails.
 */
#include "frontend/media_open.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quibel {

namespace {

struct OpenKindDef {
    const char* extension; // lower case, with the dot
    OpenKind kind;
};

constexpr OpenKindDef OPEN_KINDS[] = {
    {".k7", OpenKind::tape}, {".wav", OpenKind::tape},    {".mrx", OpenKind::snapshot},
    {".sd", OpenKind::sd},   {".bas", OpenKind::listing}, {".txt", OpenKind::listing},
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string extension_lower(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Asks for write access to the folder as well as to the file.
bool writable(const fs::path& path) {
    return access(path.c_str(), W_OK) == 0 && access(path.parent_path().c_str(), W_OK) == 0;
}

bool tape_open(Emulator& emu, const fs::path& path, const OpenOptions& options) {
    fs::path tape = path;
    const bool recording = extension_lower(path) == ".wav";
    if (!options.tape_copy_folder.empty() && (recording || !writable(path))) {
        std::error_code ec;
        fs::create_directories(options.tape_copy_folder, ec);
        tape = options.tape_copy_folder / path.filename();
        tape.replace_extension(".k7");
        // "game.wav" becomes "game.k7" in the copy folder. A copy already there is used without
        // opening the original, so what was saved on it is kept.
        if (!fs::exists(tape, ec) && !(emu.tape_load(path) && emu.tape_save_as(tape)))
            return false;
    }
    if (!emu.tape_load(tape))
        return false;
    if (options.tape_writable)
        emu.tape_write_enable(true);
    if (options.autostart) {
        // An empty command leaves the tape mounted and the machine running as it was; that still
        // counts as opened.
        const std::string command = emu.tape_autostart_command();
        if (!command.empty()) {
            // As a user would: switch on, then type the loading command.
            emu.hard_reset();
            emu.type_text(command);
        }
    }
    return true;
}

} // namespace

OpenKind open_kind_of(const fs::path& path) {
    const std::string ext = extension_lower(path);
    for (const OpenKindDef& k : OPEN_KINDS)
        if (ext == k.extension)
            return k.kind;
    return OpenKind::unknown;
}

bool media_open(Emulator& emu, const fs::path& path, const OpenOptions& options) {
    switch (open_kind_of(path)) {
    case OpenKind::tape:
        return tape_open(emu, path, options);
    case OpenKind::snapshot:
        return emu.snapshot_restore(path).ok();
    case OpenKind::sd:
        return emu.sd_load(path).ok();
    case OpenKind::listing:
        // Typing starts only when the file was accepted.
        return emu.type_file_set(path) && emu.type_file_start().ok();
    case OpenKind::unknown:
        break;
    }
    return false;
}

} // namespace quibel
