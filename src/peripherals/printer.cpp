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

void printer_write(System& sys, uint8_t value) {
    Printer& p = sys.printer;
    if (!p.file) {
        // Binary append: bytes go out as they are, no line-end translation.
        p.file.reset(std::fopen(printer_path(sys).c_str(), "ab"));
        if (!p.file)
            return; // the byte is lost; the next one tries again
    }
    std::fputc(value, p.file.get());
    if (value == 0x0D)
        p.file.reset(); // each line reaches the disk at once
}

} // namespace quibel
