// The printer: every byte sent to port 0x11 is appended unchanged to
// "quibel-printer.txt". The file is closed after each carriage return so
// that every printed line reaches the disk at once.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "peripherals/c_file.h"
#include "state/settings.h"

namespace quibel {

struct System;

inline constexpr const char* PRINTER_FILE_NAME = "quibel-printer.txt";

struct Printer {
    File file; // open between two carriage returns
    // Folder of the printer file; empty: Settings::quick_folder.
    std::array<char, PATH_SIZE> folder{};
};

void printer_write(System& sys, uint8_t value);
// The printer file's full name.
std::string printer_path(const System& sys);

} // namespace quibel
