#include "frontend/printer_file.h"

#include <span>

namespace quibel {

std::string printer_file_path(const PrinterFile& printer, std::string_view startup_folder) {
    std::string folder = printer.folder.empty() ? std::string(startup_folder) : printer.folder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + PRINTER_FILE_NAME;
}

FileOutcome printer_file_write(PrinterFile& printer, std::string_view startup_folder, uint8_t value,
                               bool& stopped) {
    FileOutcome r;
    if (!printer.file)
        r = user_file_open_append(printer_file_path(printer, startup_folder), printer.file);
    // Bytes go out as they are, no line-end translation.
    if (r)
        r = user_file_append(printer.file, std::span<const uint8_t>(&value, 1));
    if (!r || value == 0x0D)
        printer.file
            .reset(); // each line reaches the disk at once; a failure retries at the next byte
    stopped = !r && printer.failure;
    printer.failure = r;
    return r;
}

} // namespace quibel
