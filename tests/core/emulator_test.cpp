// The facade as a host sees it: what it reports through events.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "frontend/paths.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

std::vector<Event> drained(Emulator& emu) {
    std::vector<Event> events;
    Event e;
    while (emu.event_next(e))
        events.push_back(e);
    return events;
}

std::vector<Event> warnings_of(const std::vector<Event>& events) {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.kind == EventKind::warning)
            out.push_back(e);
    return out;
}

// A settings file that is there but cannot be read is warned with why
// (the defaults stand, and saving would replace it); a missing one is a
// first run, not a fault.
TEST(EmulatorSettings, AnUnreadableFileIsWarnedAMissingOneIsNot) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& ini);
        FileError why;
        Warning warning;
        const char* detail_suffix; // after the file's name
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, FileError::none, Warning::settings_unreadable, ""},
        {"a folder", [](const fs::path& ini) { fs::create_directory(ini); }, FileError::is_folder,
         Warning::settings_unreadable, ""},
        // Replaced by the save: kept aside first.
        {"too large",
         [](const fs::path& ini) {
             std::ofstream(ini, std::ios::binary) << std::string(1 << 16, 'x');
         },
         FileError::too_large, Warning::settings_kept_aside, ".bad"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        AppPaths paths;
        paths.config = dir / "config";
        paths.data = dir / "data";
        paths.pictures = dir / "pictures";
        paths.roms = dir / "roms";
        ASSERT_TRUE(paths_create(paths));
        c.make(paths.config / "quibel.ini");

        Emulator emu;
        EXPECT_FALSE(emu.settings_load_paths(paths)) << c.what;
        const std::vector<Event> warnings = warnings_of(drained(emu));
        if (c.why == FileError::none) {
            EXPECT_TRUE(warnings.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        EXPECT_EQ(warnings[0].warning, c.warning) << c.what;
        EXPECT_EQ(warnings[0].detail, (paths.config / "quibel.ini").string() + c.detail_suffix)
            << c.what;
        EXPECT_EQ(warnings[0].file.error, c.why) << c.what;
    }
}

} // namespace
} // namespace quibel
