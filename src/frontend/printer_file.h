// The printer file: every byte the machine sends to its printer port is
// appended unchanged to "quibel-printer.txt". The file is closed after each
// carriage return so that every printed line reaches the disk at once.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_outcome.h"
#include "frontend/user_file.h"

namespace quibel {

inline constexpr const char* PRINTER_FILE_NAME = "quibel-printer.txt";

struct PrinterFile {
    UniqueFd file; // open between two carriage returns
    // Folder of the printer file; empty: the start-up folder.
    std::string folder;
    // Why the last byte could not be written (ok once one is written again).
    FileOutcome failure;
};

// The printer file's full name, in `startup_folder` unless a folder is set.
std::string printer_file_path(const PrinterFile& printer, std::string_view startup_folder);

// Appends the byte; a byte that cannot be written is lost and the next one
// tries again. Returns the result of this byte; `stopped` tells that it is
// the first to fail after one that was written (to be warned once:
// Warning::printer_failed).
FileOutcome printer_file_write(PrinterFile& printer, std::string_view startup_folder, uint8_t value,
                               bool& stopped);

} // namespace quibel
