// Opening a file by its kind, as File > Open, the Recent files, a file
// dropped on the main window and the command line all do. The kinds are
// the frontend library's (open_kind_of, frontend/media_open.h): adding a
// kind is adding a row to its table, then its case here.
#pragma once

#include <QString>

#include <filesystem>

#include "frontend/media_open.h"

namespace quibel {

class MainWindow;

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
