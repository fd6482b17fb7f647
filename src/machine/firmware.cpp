#include "machine/firmware.h"

#include "machine/system.h"

namespace quibel {

bool firmware_report_missing(System& sys) {
    Firmware& fw = sys.firmware;
    const MachineOptions& st = sys.options;
    const bool needed[FIRMWARE_IMAGES] = {
        st.basic_rom == BASIC_ROM_10, st.basic_rom == BASIC_ROM_11, true, st.vy5040_enabled != 0};
    const bool present[FIRMWARE_IMAGES] = {fw.has_basic10, fw.has_basic11, fw.has_charset,
                                           fw.has_vxdos};
    bool all = true;
    for (int i = 0; i < FIRMWARE_IMAGES; ++i) {
        if (!needed[i] || present[i])
            continue;
        all = false;
        const uint8_t bit = uint8_t(1u << i);
        if (fw.reported & bit)
            continue;
        fw.reported |= bit;
        sys.host->warning(Warning::firmware_missing, fw.missing_detail[size_t(i)]);
    }
    return all;
}

} // namespace quibel
