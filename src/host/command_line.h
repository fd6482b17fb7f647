// The command line of the desktop program:
//
//     quibel [OPTIONS] [FILE]
//
// FILE is opened as File > Open would open it (a tape, a snapshot, an SD
// card image, or a BASIC listing to type). --rom, --ram and --language set
// the options as the Options dialog would (and are kept in the settings).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/machine_options.h"
#include "frontend/settings.h"

namespace quibel {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    // Each none: from the settings.
    std::optional<Language> language;
    std::optional<BasicRom> basic_rom; // user: quibel.rom
    std::optional<RamExpansion> ram_expansion;
    std::string file;  // empty: none
    std::string error; // not empty: the command line is wrong (one line)
};

// Reads the arguments after the program name. Options take their value as
// the next argument or after '='; "--" ends the options.
CommandLine command_line_parse(const std::vector<std::string>& args);

// The --help text, ending with a newline.
std::string command_line_help();

} // namespace quibel
