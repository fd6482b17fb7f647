// Opening a file by its kind, as File > Open, the Recent files, a file
// dropped on the main window and the command line all do. Each kind of
// file has one entry in the table of open_file.cpp: adding a kind is adding
// a row there.
#pragma once

#include <QString>

#include <filesystem>

namespace quibel {

class MainWindow;

enum class OpenKind : uint8_t {
    tape, // .k7, .wav (decoded, read only): mounted, and started when "Start tapes automatically"
          // is on
    snapshot, // .mrx: restored
    sd,       // .sd: mounted as the VY5040's card
    listing,  // .bas, .txt: typed through the keyboard simulation
    unknown,
};

// The kind of a file by its extension (any case).
OpenKind open_kind_of(const std::filesystem::path& path);

// The file dialog's filters: every kind together, then all files.
QString open_file_filters();

// Opens the file as its kind asks and puts it first in the recent files.
// A file that does not exist, cannot be read or is of no known kind is
// warned; false then.
bool host_file_open(MainWindow& main, const std::filesystem::path& path);

// File > Open...: chooses a file of any kind (starting in the folder of
// the most recent one), then host_file_open.
void host_file_open_dialog(MainWindow& main);

} // namespace quibel
