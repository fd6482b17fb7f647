/*
 * Reads files from the paths the settings give and hands their bytes to the core. The hard reset
 * places these reads around the reset of the core itself. There a refused user ROM or key map
 * becomes a warning to the host and the power-on carries on; the single reads return their outcome
 * to the caller instead.
 */
#include "frontend/machine_files.h"

#include <vector>

#include "core/host.h"
#include "core/keysim.h"
#include "core/machine.h"
#include "frontend/frontend_system.h"
#include "frontend/key_map_file.h"
#include "frontend/sd_file.h"
#include "frontend/tape_file.h"
#include "frontend/user_file.h"

namespace quibel {

std::string custom_rom_path(const Settings& settings) {
    return settings.custom_rom_file.empty() ? std::string(CUSTOM_ROM_FILE)
                                            : settings.custom_rom_file;
}

FileOutcome custom_rom_read(FrontendSystem& sys) {
    std::vector<uint8_t> bytes;
    const FileOutcome r =
        user_file_read(custom_rom_path(sys.settings), UserFileKind::user_rom, bytes);
    // After a failed read the core is given an empty span, whatever the buffer holds.
    custom_rom_set(sys.core, r ? std::span<const uint8_t>(bytes) : std::span<const uint8_t>());
    return r;
}

FileOutcome sim_load_file(FrontendSystem& sys) {
    std::vector<uint8_t> content;
    if (FileOutcome r =
            user_file_read(sys.settings.text_file_path, UserFileKind::keysim_text, content);
        !r) {
        sim_stop(sys.core); // the text being typed is given up all the same
        return r;
    }
    sim_set_text(sys.core,
                 std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    return {};
}

void hard_reset_with_files(FrontendSystem& sys) {
    Host& host = host_of(sys);
    // Read ahead of the reset, so that the machine starts on the new image.
    if (machine_options(sys.core).basic_rom == BasicRom::user) {
        if (FileOutcome rom = custom_rom_read(sys); !rom && rom.error != FileError::missing)
            host.warning(Warning::user_rom_unreadable, custom_rom_path(sys.settings), rom);
    }
    hard_reset_machine(sys.core);
    if (FileOutcome keys = key_map_load(sys); !keys)
        host.warning(Warning::key_map_refused, key_map_path(sys), keys);
    tape_hard_reset(sys);
    sd_hard_reset(sys);
    // Told last, once the machine, the key map, the tape and the card have all been dealt with.
    host.machine_configured();
}

} // namespace quibel
