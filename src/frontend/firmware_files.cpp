#include "frontend/firmware_files.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/machine.h"
#include "frontend/user_file.h"

#ifndef QUIBEL_INSTALL_DATADIR
#define QUIBEL_INSTALL_DATADIR "/usr/local/share/quibel"
#endif

namespace quibel {

namespace {

namespace fs = std::filesystem;

struct Image {
    const char* names[2]; // preferred name, then the common alternative (or null)
    FirmwareImage image;
};

// Reads `path` into `out` when it is a regular file of exactly out.size()
// bytes. Sets `wrong_size` when the file exists with another size.
bool read_exact(const fs::path& path, std::span<uint8_t> out, bool& wrong_size) {
    FileOutcome r = firmware_read_image(path, out);
    if (r.error == FileError::too_large || r.error == FileError::wrong_size)
        wrong_size = true;
    return r.ok();
}

// "basic10.rom (vg5k10.bin), 16384 - /a/roms, /b/roms": the names, the size
// and the folders searched, in no particular language.
std::string describe_missing(const Image& img, size_t size, std::span<const fs::path> folders) {
    std::string d = img.names[0];
    if (img.names[1]) {
        d += " (";
        d += img.names[1];
        d += ')';
    }
    d += ", ";
    d += std::to_string(size);
    d += " -";
    const char* sep = " ";
    for (const auto& f : folders) {
        d += sep;
        d += f.string();
        sep = ", ";
    }
    return d;
}

} // namespace

FileOutcome firmware_read_image(const fs::path& path, std::span<uint8_t> out) {
    std::vector<uint8_t> bytes;
    if (FileOutcome r = user_file_read(path, UserFileKind::firmware, bytes); !r)
        return r;
    if (bytes.size() != out.size())
        return file_outcome(FileError::wrong_size, int64_t(bytes.size()), int64_t(out.size()));
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return {};
}

std::vector<fs::path> firmware_default_folders(const fs::path& startup) {
    std::vector<fs::path> folders;
    folders.push_back(startup / "roms");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Relative XDG paths are to be ignored.
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        folders.push_back(fs::path(xdg) / "quibel" / "roms");
    else if (home && *home)
        folders.push_back(fs::path(home) / ".local" / "share" / "quibel" / "roms");
    // The installed share/quibel/roms: beside the running program first, so
    // that a copy installed under another prefix (or DESTDIR) finds its own.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path().parent_path() / "share" / "quibel" / "roms";
        if (fs::is_directory(beside, ec) && beside != fs::path(QUIBEL_INSTALL_DATADIR) / "roms")
            folders.push_back(beside);
    }
    folders.push_back(fs::path(QUIBEL_INSTALL_DATADIR) / "roms");
    return folders;
}

bool firmware_load(System& sys, std::span<const fs::path> folders) {
    const Image images[FIRMWARE_IMAGES] = {
        {{"basic10.rom", "vg5k10.bin"}, FirmwareImage::basic10},
        {{"basic11.rom", "vg5k11.bin"}, FirmwareImage::basic11},
        {{"ef9345-charset.rom", "charset.rom"}, FirmwareImage::charset},
        {{"vxdos.rom", nullptr}, FirmwareImage::vxdos},
    };
    bool all = true;
    for (const Image& img : images) {
        std::vector<uint8_t> bytes(firmware_image_size(img.image));
        bool found = false, wrong_size = false;
        for (const auto& folder : folders) {
            for (const char* name : img.names) {
                if (name && read_exact(folder / name, bytes, wrong_size)) {
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        // Each image given anew is warned again when missing.
        if (found) {
            firmware_image_set(sys, img.image, bytes);
        } else {
            firmware_image_set(sys, img.image, {}, describe_missing(img, bytes.size(), folders));
            all = false;
        }
    }
    return all;
}

bool firmware_load_default(System& sys) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    auto folders = firmware_default_folders(ec ? fs::path(".") : cwd);
    return firmware_load(sys, folders);
}

} // namespace quibel
