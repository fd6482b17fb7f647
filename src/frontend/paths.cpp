/*
 * Works out the program's folders from the start-up folder and an environment lookup, reading the
 * disk but creating nothing until paths_create is called. A portable start-up folder settles every
 * path at once. Otherwise an absolute XDG variable wins, then a default under the home folder. The
 * lookup is a parameter, so the same rules run on the process environment or on a substitute.
 */
#include "frontend/paths.h"

#include <cstdlib>
#include <sstream>
#include <system_error>
#include <vector>

#include "frontend/settings_file.h"
#include "frontend/user_file.h"

namespace quibel {

namespace fs = std::filesystem;

namespace {

// An absolute folder from a variable, or empty.
fs::path absolute_var(const EnvLookup& env, const char* name) {
    const char* value = env(name);
    if (value == nullptr || *value == '\0')
        return {};
    fs::path p(value);
    return p.is_absolute() ? p : fs::path();
}

fs::path home_folder(const EnvLookup& env, const fs::path& startup) {
    fs::path home = absolute_var(env, "HOME");
    return home.empty() ? startup : home;
}

fs::path xdg_folder(const EnvLookup& env, const char* name, const fs::path& home,
                    const char* fallback) {
    fs::path p = absolute_var(env, name);
    return p.empty() ? home / fallback : p;
}

bool exists_dir(const fs::path& p) {
    std::error_code ec;
    // The error_code overload makes a folder that cannot be examined count as absent instead of
    // throwing.
    return !p.empty() && fs::is_directory(p, ec);
}

} // namespace

bool paths_portable(const fs::path& startup) {
    std::error_code ec;
    return fs::exists(startup / SETTINGS_FILE_NAME, ec) ||
           fs::exists(startup / PORTABLE_MARKER, ec);
}

fs::path paths_xdg_pictures(const EnvLookup& env) {
    if (fs::path p = absolute_var(env, "XDG_PICTURES_DIR"); !p.empty())
        return p;
    // Unlike paths_resolve, no start-up folder stands in here: without HOME the default becomes
    // the relative ".config", which the test below turns away.
    const fs::path home = absolute_var(env, "HOME");
    const fs::path config = xdg_folder(env, "XDG_CONFIG_HOME", home, ".config");
    if (!config.is_absolute())
        return {};
    std::vector<uint8_t> bytes;
    if (!user_file_read(config / "user-dirs.dirs", UserFileKind::desktop_config, bytes))
        return {};
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    constexpr std::string_view KEY = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // A commented line begins with '#' and fails this compare. The first line that matches
        // decides the result, even when its value turns out unusable.
        if (start == std::string::npos || line.compare(start, KEY.size(), KEY) != 0)
            continue;
        std::string value = line.substr(start + KEY.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        constexpr std::string_view HOME_VAR = "$HOME";
        fs::path p;
        if (value.compare(0, HOME_VAR.size(), HOME_VAR) == 0) {
            if (home.empty())
                return {};
            std::string rest = value.substr(HOME_VAR.size());
            // The slashes must go because joining an absolute path replaces the left side: home /
            // "/Images" would give "/Images", not a folder under home.
            while (!rest.empty() && rest.front() == '/')
                rest.erase(0, 1);
            p = rest.empty() ? home : home / rest;
        } else {
            p = value;
        }
        return p.is_absolute() ? p : fs::path();
    }
    return {};
}

AppPaths paths_resolve(const fs::path& startup, const EnvLookup& env) {
    AppPaths paths;
    if (paths_portable(startup)) {
        paths.portable = true;
        paths.config = paths.data = paths.pictures = startup;
        paths.roms = startup / "roms";
        return paths;
    }
    const fs::path home = home_folder(env, startup);
    paths.config = xdg_folder(env, "XDG_CONFIG_HOME", home, ".config") / APP_FOLDER_NAME;
    paths.data = xdg_folder(env, "XDG_DATA_HOME", home, ".local/share") / APP_FOLDER_NAME;
    paths.roms = paths.data / "roms";
    const fs::path pictures = paths_xdg_pictures(env);
    // The pictures folder itself must already exist; just the subfolder in it is left for
    // paths_create to make.
    paths.pictures = exists_dir(pictures) ? pictures / PICTURES_FOLDER_NAME : paths.data;
    return paths;
}

AppPaths paths_resolve(const fs::path& startup) {
    return paths_resolve(startup, [](const char* name) { return std::getenv(name); });
}

bool paths_create(const AppPaths& paths) {
    bool ok = true;
    for (const fs::path& p : {paths.config, paths.data, paths.pictures}) {
        if (p.empty())
            continue;
        std::error_code ec;
        fs::create_directories(p, ec);
        // Success is judged by the folder being there afterwards, not by ec. One failure keeps the
        // result false, yet the remaining folders are still tried.
        ok = ok && exists_dir(p);
    }
    return ok;
}

std::string paths_folder_text(const fs::path& folder) {
    std::string text = folder.string();
    // An empty folder stays empty, since adding a slash would turn it into the root.
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

} // namespace quibel
