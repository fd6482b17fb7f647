/*
 * Stores the firmware images, tells which are present and which the options call for, and warns
 * about needed ones that are absent. The overload taking a Firmware only changes the record; the
 * one taking a System also resets the warning state and maps the memory again. Each image has its
 * bit in `reported`, which firmware_report_missing sets and a successful load clears.
 */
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
        // VxDOS leaves the switch for the return below it, so every path yields a reference.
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
    // Removal succeeds whatever the image, and is tested before the size check, which would
    // otherwise refuse empty bytes.
    if (bytes.empty()) {
        std::fill(to.begin(), to.end(), uint8_t(0));
        firmware_present(fw, image) = false;
        return true;
    }
    // Checked before anything is written, so a refused image leaves both the old bytes and the
    // presence flag.
    if (bytes.size() != to.size())
        return false;
    std::copy(bytes.begin(), bytes.end(), to.begin());
    firmware_present(fw, image) = true;
    return true;
}

size_t firmware_image_size(FirmwareImage image) {
    switch (image) {
    case FirmwareImage::basic10:
    case FirmwareImage::basic11:
        return sizeof(Firmware::basic10);
    case FirmwareImage::charset:
        return sizeof(Firmware::charset);
    case FirmwareImage::vxdos:
        break;
    }
    return sizeof(Firmware::vxdos);
}

bool firmware_image_set(System& sys, FirmwareImage image, std::span<const uint8_t> bytes,
                        std::string_view missing_detail) {
    Firmware& fw = sys.firmware;
    if (!firmware_image_set(fw, image, bytes))
        return false;
    const size_t i = size_t(image);
    fw.missing_detail[i] = std::string(missing_detail);
    // Lets the next firmware_report_missing warn about this image again. For i = 2 the mask clears
    // bit 4, so 6 becomes 2 and the other images keep their state.
    fw.reported = uint8_t(fw.reported & ~(1u << i));
    // The images in force are seen through the memory image.
    machine_map_memory(sys);
    return true;
}

bool firmware_present(const System& sys, FirmwareImage image) {
    // The cast only allows the accessor above to be shared; the flag is read, not changed.
    return firmware_present(const_cast<Firmware&>(sys.firmware), image);
}

// With the user ROM chosen neither BASIC image is needed.
bool firmware_needed(const System& sys, FirmwareImage image) {
    const MachineOptions& o = sys.options;
    switch (image) {
    case FirmwareImage::basic10:
        return o.basic_rom == BasicRom::basic_10;
    case FirmwareImage::basic11:
        return o.basic_rom == BasicRom::basic_11;
    case FirmwareImage::charset:
        return true;
    case FirmwareImage::vxdos:
        break;
    }
    return o.vy5040_enabled != 0;
}

std::string_view firmware_missing_detail(const System& sys, FirmwareImage image) {
    return sys.firmware.missing_detail[size_t(image)];
}

bool firmware_report_missing(System& sys) {
    Firmware& fw = sys.firmware;
    bool all = true;
    for (int i = 0; i < FIRMWARE_IMAGES; ++i) {
        const FirmwareImage image = FirmwareImage(i);
        if (!firmware_needed(sys, image) || firmware_present(sys, image))
            continue;
        // Set before the test of `reported`, so an image already warned about still makes the
        // result false.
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
