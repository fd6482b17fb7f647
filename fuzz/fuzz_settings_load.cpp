// The settings file "quibel.ini" as found in the start-up folder: loading
// any content must leave every setting in its range, and what is loaded
// must save and load back unchanged.
#include <cstdlib>

#include "frontend/settings_file.h"
#include "fuzz_support.h"

using namespace quibel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    fuzz::write_scratch(SETTINGS_FILE_NAME, data, size);
    FrontendSystem* sys = &fuzz::fresh_system();
    settings_load_from(*sys, fuzz::scratch_folder());
    const Settings& s = sys->settings;
    const MachineOptions& o = sys->core.options;
    const bool in_range = int(s.language) <= 1 && int(o.basic_rom) >= 0 && int(o.basic_rom) <= 2 &&
                          int(o.ram_expansion) >= 0 && int(o.ram_expansion) <= 2 &&
                          o.clock_khz >= 400 && o.clock_khz <= 40000 && s.zoom_width_pct >= 1 &&
                          s.zoom_width_pct <= 999 && s.zoom_height_pct >= 1 &&
                          s.zoom_height_pct <= 999 && s.sound_volume >= 0 && s.sound_volume <= 8;
    // Names come back whole or not at all: no NUL inside, none too long
    // for the file.
    auto whole = [](const std::string& p) {
        return p.find('\0') == std::string::npos && p.size() < size_t(PATH_SIZE);
    };
    const bool terminated =
        whole(sys->media.tape_path) && whole(sys->media.sd_path) && whole(s.text_file_path);
    if (!in_range || !terminated)
        std::abort();

    // Round trip through the file image.
    const std::vector<uint8_t> saved = settings_serialize(*sys);
    FrontendSystem* again = &fuzz::fresh_system(1);
    if (!settings_parse(*again, saved) || settings_serialize(*again) != saved)
        std::abort();
    return 0;
}
