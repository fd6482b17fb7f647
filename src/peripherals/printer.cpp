#include "peripherals/printer.h"

#include "machine/system.h"
#include "peripherals/path_field.h"

namespace quibel {

std::string printer_path(const System& sys) {
    std::string folder = path_text(sys.printer.folder);
    if (folder.empty())
        folder = path_text(sys.settings.quick_folder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + PRINTER_FILE_NAME;
}

FileOutcome printer_write(System& sys, uint8_t value) {
    Printer& p = sys.printer;
    FileOutcome r;
    if (!p.file)
        r = user_file_open_append(printer_path(sys), p.file);
    // Bytes go out as they are, no line-end translation.
    if (r)
        r = user_file_append(p.file, std::span<const uint8_t>(&value, 1));
    if (!r || value == 0x0D)
        p.file.reset(); // each line reaches the disk at once; a failure retries at the next byte
    // Told once, when the printer stops working.
    if (!r && p.failure)
        sys.host->warning(Warning::printer_failed, printer_path(sys), r);
    p.failure = r;
    return r;
}

} // namespace quibel
