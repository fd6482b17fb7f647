// Locating firmware and test data for tests.
//
// Tests that need files from outside the project find them through the
// environment: QUIBEL_FIRMWARE_DIR (ROM images) and QUIBEL_TESTDATA_DIR
// (CPU test vectors and exercisers). When a variable is unset the test is
// skipped with a message saying so. When QUIBEL_STRICT_DATA=1 (set by the CI
// script whenever the folders exist) a missing file is a failure instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quibel::test {

// Folder named by the variable, or nullopt with `why` set to the reason.
std::optional<std::filesystem::path> data_dir(const char* variable, std::string& why);

// Reads a whole file; empty on failure.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// True when missing data must fail rather than skip.
bool strict_data();

// A fresh, empty temporary folder, removed when the object dies.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

} // namespace quibel::test

// Declares `var` as the folder named by the environment variable `envname`,
// or skips (fails, in strict mode) the current test with the reason.
#define QUIBEL_REQUIRE_DIR(var, envname)                                                           \
    std::filesystem::path var;                                                                     \
    do {                                                                                           \
        std::string why_;                                                                          \
        auto dir_ = ::quibel::test::data_dir(envname, why_);                                       \
        if (!dir_) {                                                                               \
            if (::quibel::test::strict_data())                                                     \
                FAIL() << why_;                                                                    \
            else                                                                                   \
                GTEST_SKIP() << why_;                                                              \
        }                                                                                          \
        var = *dir_;                                                                               \
    } while (0)

#define QUIBEL_REQUIRE_FIRMWARE(var) QUIBEL_REQUIRE_DIR(var, "QUIBEL_FIRMWARE_DIR")
#define QUIBEL_REQUIRE_TESTDATA(var) QUIBEL_REQUIRE_DIR(var, "QUIBEL_TESTDATA_DIR")
