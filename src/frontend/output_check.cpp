/*
 * Checks an output path before anything is written, by the identity of the file on disk and by its
 * first 12 bytes. An outcome left at its default means no objection.
 */
#include "frontend/output_check.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "frontend/user_file.h"

namespace quibel {

bool file_same(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    // An output that does not exist yet fails stat and so matches no input.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FileOutcome output_check_inputs(const std::filesystem::path& output,
                                std::span<const std::filesystem::path> inputs) {
    for (const std::filesystem::path& in : inputs)
        if (file_same(output, in))
            return file_outcome(FileError::same_as_input);
    return {};
}

FileOutcome output_check_k7(const std::filesystem::path& path) {
    std::vector<uint8_t> head;
    // Bytes 4 to 7 hold the RIFF size, which varies, and are not compared.
    if (user_file_read_prefix(path, 12, head) && head.size() == 12 &&
        std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0)
        return file_outcome(FileError::recording);
    return {};
}

} // namespace quibel
