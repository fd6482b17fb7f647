#include "machine/firmware.h"

#include <algorithm>

#include "machine/system.h"

namespace quibel {

namespace {

bool& firmware_present(Firmware& fw, FirmwareImage image) {
    switch (image) {
    case FirmwareImage::basic10:
        return fw.has_basic10;
    case FirmwareImage::basic11:
        return fw.has_basic11;
    case FirmwareImage::charset:
        return fw.has_charset;
    case FirmwareImage::vxdos:
        break;
    }
    return fw.has_vxdos;
}

} // namespace

std::span<uint8_t> firmware_image(Firmware& fw, FirmwareImage image) {
    switch (image) {
    case FirmwareImage::basic10:
        return fw.basic10;
    case FirmwareImage::basic11:
        return fw.basic11;
    case FirmwareImage::charset:
        return fw.charset;
    case FirmwareImage::vxdos:
        break;
    }
    return fw.vxdos;
}

bool firmware_image_set(Firmware& fw, FirmwareImage image, std::span<const uint8_t> bytes) {
    const std::span<uint8_t> to = firmware_image(fw, image);
    if (bytes.empty()) {
        std::fill(to.begin(), to.end(), uint8_t(0));
        firmware_present(fw, image) = false;
        return true;
    }
    if (bytes.size() != to.size())
        return false;
    std::copy(bytes.begin(), bytes.end(), to.begin());
    firmware_present(fw, image) = true;
    return true;
}

bool firmware_report_missing(System& sys) {
    Firmware& fw = sys.firmware;
    const MachineOptions& st = sys.options;
    const bool needed[FIRMWARE_IMAGES] = {st.basic_rom == BasicRom::basic_10,
                                          st.basic_rom == BasicRom::basic_11, true,
                                          st.vy5040_enabled != 0};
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
