// The symbol files shipped for the ROMs QUIBEL knows (data/basic11.sym for
// BASIC 1.1), found by the ROM's identity, for the debugger to load when
// that ROM runs (debugger_symbols_load_file).
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace quibel {

struct RomSymbols {
    const char* sha1; // the ROM image's SHA-1, lower-case hex
    const char* file; // the symbol file's name in the data folder
};

inline constexpr std::array<RomSymbols, 1> rom_symbols_known{{
    {"58eccce33cc21fc17bc83921018f531b8001eda3", "basic11.sym"}, // VG5000 BASIC 1.1
}};

// Where the program's data may be, in search order: share/quibel beside
// the running program, the installed share/quibel, and the source tree's
// data folder when the program runs from its build folder.
std::vector<std::filesystem::path> rom_symbols_folders();

// The symbol file for the ROM with this SHA-1 (hex, either case): the
// first regular file of its name in `folders` (empty: rom_symbols_folders()).
// Empty when the ROM has no symbol file or no folder holds it.
std::filesystem::path rom_symbols_find(std::string_view rom_sha1,
                                       std::span<const std::filesystem::path> folders = {});

class Emulator;

// Loads into the emulator's debugger the symbol file shipped for the BASIC
// ROM its configuration runs, as found in `firmware_folders` (nothing for
// the user's own ROM, an unknown dump or a missing file). Loading it again
// adds nothing. True when a file was loaded.
bool rom_symbols_load(Emulator& emu, std::span<const std::filesystem::path> firmware_folders);

} // namespace quibel
