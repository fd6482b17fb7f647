#include "frontend/quick_names.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace quibel {

std::string quick_name(std::string_view folder, int n, std::string_view extension) {
    std::string name(folder);
    if (!name.empty() && name.back() != '/')
        name += '/';
    char number[16];
    std::snprintf(number, sizeof number, "quibel%02i", n);
    name += number;
    name += extension;
    return name;
}

int first_free_number(std::string_view folder, std::string_view extension, std::string& path) {
    for (int n = 1; n <= QUICK_NUMBER_MAX; ++n) {
        std::string name = quick_name(folder, n, extension);
        struct stat st {};
        // Only a name that surely does not exist is free: any other failure
        // (no permission to look) leaves it taken.
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) {
            path = std::move(name);
            return n;
        }
    }
    return 0;
}

} // namespace quibel
