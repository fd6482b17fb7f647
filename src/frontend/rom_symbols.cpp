/*
 * Leads from a ROM's SHA-1 to its symbol file and on to the debugger. rom_symbols_load identifies
 * the configured BASIC ROM through the firmware survey, rom_symbols_find looks the hash up in the
 * known table and searches the data folders, and the first file found is loaded.
 */
#include "frontend/rom_symbols.h"

#include "frontend/debug_files.h"
#include "frontend/emulator.h"

#include <system_error>

#ifndef QUIBEL_INSTALL_DATADIR
#define QUIBEL_INSTALL_DATADIR "/usr/local/share/quibel"
#endif

namespace quibel {

namespace fs = std::filesystem;

namespace {

// Folds `a` alone to lower case, so `b` must already be lower case, as the table's hashes are.
bool same_hex(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'F' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<fs::path> rom_symbols_folders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Two levels up from the program: /opt/q/bin/quibel gives /opt/q/share/quibel. When the link
    // cannot be read, this folder is left out.
    if (!ec)
        folders.push_back(exe.parent_path().parent_path() / "share" / "quibel");
    folders.push_back(QUIBEL_INSTALL_DATADIR);
#ifdef QUIBEL_SOURCE_DATADIR
    folders.push_back(QUIBEL_SOURCE_DATADIR);
#endif
    return folders;
}

fs::path rom_symbols_find(std::string_view rom_sha1, std::span<const fs::path> folders) {
    const RomSymbols* known = nullptr;
    for (const RomSymbols& r : rom_symbols_known)
        if (same_hex(rom_sha1, r.sha1))
            known = &r;
    if (!known)
        return {};
    // Declared outside the branch because `folders` may come to point into it and is used until
    // the end.
    std::vector<fs::path> defaults;
    if (folders.empty()) {
        defaults = rom_symbols_folders();
        folders = defaults;
    }
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path file = folder / known->file;
        if (fs::is_regular_file(file, ec))
            return file;
    }
    return {};
}

bool rom_symbols_load(Emulator& emu, std::span<const fs::path> firmware_folders) {
    const BasicRom rom = emu.config().basic_rom;
    if (rom == BasicRom::user)
        return false; // the user's own ROM: no shipped symbols
    const FirmwareReport report = emu.firmware_survey(firmware_folders);
    const FirmwareEntry& basic =
        report[size_t(rom == BasicRom::basic_10 ? FirmwareSlot::basic10 : FirmwareSlot::basic11)];
    // The firmware folders serve to identify the ROM; the symbol file is sought in the default
    // data folders.
    const fs::path file = rom_symbols_find(basic.sha1);
    return !file.empty() && debugger_symbols_load_file(emu.debugger(), file.string()).ok();
}

} // namespace quibel
