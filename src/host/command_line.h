// The command line of the desktop program:
//
//     quibel [OPTIONS] [FILE]
//
// FILE is opened as File > Open would open it (a tape, a snapshot, an SD
// card image, or a BASIC listing to type). --rom, --ram and --language set
// the options as the Options dialog would (and are kept in the settings).
#pragma once

#include <string>
#include <vector>

namespace quibel {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    int language = -1;      // 0 French, 1 English; -1: from the settings
    int basic_rom = -1;     // 0 BASIC 1.0, 1 BASIC 1.1, 2 quibel.rom; -1: from the settings
    int ram_expansion = -1; // 0 16K, 1 16K + 16K, 2 16K + 32K; -1: from the settings
    std::string file;       // empty: none
    std::string error;      // not empty: the command line is wrong (one line)
};

// Reads the arguments after the program name. Options take their value as
// the next argument or after '='; "--" ends the options.
CommandLine command_line_parse(const std::vector<std::string>& args);

// The --help text, ending with a newline.
std::string command_line_help();

} // namespace quibel
