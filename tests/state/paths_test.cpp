/*
 * Checks how the program's folders are worked out from a start-up folder and an environment, and
 * that settings, key map and quick files then land in them. The environment is a table handed to
 * paths_resolve as a lookup function, so a test chooses the variables without touching the
 * process's own. Each test builds a small tree in a temporary folder, resolves or fills in an
 * AppPaths and compares its members. Resolving looks at the disk as well as at the variables, so
 * folders and marker files have to exist before the call.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frontend/frontend_system.h"
#include "frontend/key_map_file.h"
#include "frontend/paths.h"
#include "frontend/settings_file.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

// An environment made of a table.
struct FakeEnv {
    std::map<std::string, std::string> vars;
    // The function captures this and returns pointers into vars, so the FakeEnv must outlive it,
    // and a pointer holds only until its entry changes.
    EnvLookup lookup() const {
        return [this](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    // The unnamed stream is closed at the semicolon, so the file is complete on disk when touch
    // returns.
    std::ofstream(p) << "x";
}

TEST(Paths, XdgFoldersFollowTheVariablesAndTheirDefaults) {
    test::TempDir dir;
    const fs::path startup = dir / "start", home = dir / "home";
    fs::create_directories(startup);
    struct Case {
        std::map<std::string, std::string> vars;
        fs::path config, data;
    } cases[] = {
        {{{"HOME", home.string()}}, home / ".config/quibel", home / ".local/share/quibel"},
        {{{"HOME", home.string()},
          {"XDG_CONFIG_HOME", (dir / "c").string()},
          {"XDG_DATA_HOME", (dir / "d").string()}},
         dir / "c/quibel",
         dir / "d/quibel"},
        // Relative and empty values are ignored.
        {{{"HOME", home.string()}, {"XDG_CONFIG_HOME", "rel/c"}, {"XDG_DATA_HOME", ""}},
         home / ".config/quibel",
         home / ".local/share/quibel"},
        // No HOME at all: the start-up folder stands in.
        {{}, startup / ".config/quibel", startup / ".local/share/quibel"},
    };
    for (const Case& c : cases) {
        FakeEnv env{c.vars};
        const AppPaths p = paths_resolve(startup, env.lookup());
        EXPECT_FALSE(p.portable);
        EXPECT_EQ(p.config, c.config);
        EXPECT_EQ(p.data, c.data);
        EXPECT_EQ(p.roms, c.data / "roms");
        EXPECT_EQ(p.pictures, c.data) << "no pictures folder exists";
    }
}

TEST(Paths, QuickScreenshotsGoToAnExistingPicturesFolder) {
    test::TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "Bilder");
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    FakeEnv env{{{"HOME", home.string()}}};
    EXPECT_EQ(paths_resolve(dir.path(), env.lookup()).pictures, home / "Bilder/QUIBEL");

    // The variable wins over the file; a folder that does not exist is not used.
    env.vars["XDG_PICTURES_DIR"] = (dir / "pics").string();
    // pics is still missing, so the result is the data folder and not Bilder, which exists: a set
    // variable hides the file even when it leads nowhere.
    EXPECT_EQ(paths_resolve(dir.path(), env.lookup()).pictures, home / ".local/share/quibel");
    fs::create_directories(dir / "pics");
    const AppPaths p = paths_resolve(dir.path(), env.lookup());
    EXPECT_EQ(p.pictures, dir / "pics/QUIBEL");
    ASSERT_TRUE(paths_create(p));
    EXPECT_TRUE(fs::is_directory(p.config));
    EXPECT_TRUE(fs::is_directory(p.data));
    EXPECT_TRUE(fs::is_directory(p.pictures));
}

TEST(Paths, EitherMarkerKeepsEverythingInTheStartupFolder) {
    for (const char* marker : {"quibel.ini", "portable.txt"}) {
        test::TempDir dir;
        touch(dir / marker);
        // The pictures variable names a folder that exists, which without a marker would give a
        // QUIBEL folder inside it; the plain start-up folder below shows that the marker wins.
        FakeEnv env{{{"HOME", (dir / "home").string()},
                     {"XDG_CONFIG_HOME", (dir / "c").string()},
                     {"XDG_PICTURES_DIR", dir.path().string()}}};
        const AppPaths p = paths_resolve(dir.path(), env.lookup());
        EXPECT_TRUE(p.portable) << marker;
        EXPECT_EQ(p.config, dir.path());
        EXPECT_EQ(p.data, dir.path());
        EXPECT_EQ(p.pictures, dir.path());
        EXPECT_EQ(p.roms, dir / "roms");
    }
}

TEST(Paths, SettingsAndKeyMapLiveInTheConfigFolderQuickFilesInTheData) {
    test::TempDir dir;
    AppPaths p;
    p.config = dir / "config";
    p.data = dir / "data";
    p.pictures = dir / "pictures";
    ASSERT_TRUE(paths_create(p));
    auto sys = std::make_unique<FrontendSystem>();
    // No file exists yet, so the load reports false, but it still stores the folders, which the
    // saves below depend on.
    EXPECT_FALSE(settings_load_paths(*sys, p).file_valid);
    EXPECT_EQ(std::string(sys->settings.quick_folder.data()), (dir / "data/").string());
    EXPECT_EQ(sys->settings.pictures_folder, (dir / "pictures/").string());

    sys->core.options.clock_khz = 8000;
    ASSERT_TRUE(settings_save(*sys));
    EXPECT_TRUE(fs::exists(dir / "config/quibel.ini"));
    EXPECT_FALSE(fs::exists(dir / "data/quibel.ini"));
    sys->core.keymap.code[1] = 0x1E;
    ASSERT_TRUE(key_map_save(*sys));
    EXPECT_TRUE(fs::exists(dir / "config/quibel.key"));

    // A fresh system shares nothing with the first, so the 8000 kHz below, against a default of
    // 4000, must come from the saved file.
    auto again = std::make_unique<FrontendSystem>();
    EXPECT_TRUE(settings_load_paths(*again, p).file_valid);
    EXPECT_EQ(again->core.options.clock_khz, 8000);
    key_map_load(*again);
    EXPECT_EQ(again->core.keymap.code[1], 0x1E);
}

} // namespace
} // namespace quibel
