// The printer: every byte sent to port 0x11 is appended unchanged to
// "quibel-printer.txt". The file is closed after each carriage return so
// that every printed line reaches the disk at once.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <string>

#include "state/settings.h"
#include "state/user_file.h"

namespace quibel {

struct System;

inline constexpr const char* PRINTER_FILE_NAME = "quibel-printer.txt";

struct Printer {
    UniqueFd file; // open between two carriage returns
    // Folder of the printer file; empty: Settings::quick_folder.
    std::string folder;
    // Why the last byte could not be written (ok once one is written again);
    // a failure after a success is warned (Warning::printer_failed).
    FileOutcome failure;
};

// Appends the byte; a byte that cannot be written is lost and the next one
// tries again. Returns the result of this byte.
FileOutcome printer_write(System& sys, uint8_t value);
// The printer file's full name.
std::string printer_path(const System& sys);

} // namespace quibel
