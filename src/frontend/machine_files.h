// The files the machine reads: at power-on the user ROM, the key map, the
// tape and the SD card, around the hard reset of the machine itself; the
// keyboard simulation's text file.
#pragma once

#include "frontend/library.h"

#include <string>

#include "core/file_outcome.h"

namespace quibel {

struct FrontendSystem;
struct Settings;

inline constexpr const char* CUSTOM_ROM_FILE = "quibel.rom";

// The user ROM file the hard reset reads when BASIC choice 2 is chosen.
std::string custom_rom_path(const Settings& settings);

// Reads the user ROM file into the machine (custom_rom_set). A file that
// cannot be read leaves the image as it was, without trap words, and says
// why.
FileOutcome custom_rom_read(FrontendSystem& sys);

// The keyboard simulation's "Simulate with the text file": reads `Settings::text_file_path` whole
// (an empty file loads nothing). A file that cannot be read (too large, not a
// regular file...) loads nothing and says why. The caller starts typing
// afterwards (sim_start).
FileOutcome sim_load_file(FrontendSystem& sys);

// Power off and on: the user ROM read when it is chosen (a file there that
// cannot be read is warned, Warning::user_rom_unreadable; a missing one is
// the firmware report's), the machine reset, then the key map (a refused
// one warned: Warning::key_map_refused, the default map used), the tape and
// the card mounted again, rewound; then machine_configured.
void hard_reset_with_files(FrontendSystem& sys);

} // namespace quibel
