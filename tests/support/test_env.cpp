/*
 * Finds test data through environment variables, reads files whole and gives tests scratch folders
 * that last as long as their TempDir object.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace quibel::test {

std::optional<std::filesystem::path> data_dir(const char* variable, std::string& why) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        why = std::string(variable) + " is not set: this test needs files from outside the project";
        return std::nullopt;
    }
    std::filesystem::path dir(value);
    std::error_code ec;
    // With an error_code, a path that can't be examined counts as no folder instead of throwing.
    if (!std::filesystem::is_directory(dir, ec)) {
        why = std::string(variable) + "=" + value + " is not a folder";
        return std::nullopt;
    }
    return dir;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened and an empty one look the same to the caller.
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool strict_data() {
    const char* value = std::getenv("QUIBEL_STRICT_DATA");
    return value != nullptr && std::string(value) == "1";
}

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("quibel-test-" + std::to_string(rd()));
        // False means the name already exists, so another number is drawn; other failures throw.
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir() {
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace quibel::test
