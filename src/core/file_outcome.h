// Why a file operation failed: a value the host words in its language
// ("permission denied", "too large: 20000000 bytes, at most 16777216"...).
#pragma once

#include <cstdint>

namespace quibel {

// Why a file operation failed.
enum class FileError : uint8_t {
    none,
    missing,           // no such file or folder (a dangling link too)
    not_a_folder,      // a part of the path is not a folder
    permission_denied, // the user may not read, write or create it
    read_only_fs,      // read-only file system
    no_space,          // no space left on the device (or quota exceeded)
    is_folder,         // a folder stands at the path
    not_regular,       // a FIFO, a device or a socket stands at the path
    too_large,         // `size` bytes, above the kind's cap `limit`
    wrong_size,        // `size` bytes where the format needs `limit`
    link_loop,         // too many levels of symbolic links
    name_too_long,     // the path or a name in it is too long
    io_error,          // input/output error
    no_memory,         // the content does not fit in memory
    verify_failed,     // an in-place rewrite did not read back as written
    bad_content,       // the bytes are not a file of its kind (`size`: where)
    recording,         // a WAV recording, never written over
    same_as_input,     // the output is one of the files the command reads
    not_k7,            // not a K7 tape image (no recording in it)
    changed_since,     // the file no longer holds what the copy in memory came from
    other,             // another system error, in `sys_errno`
};

struct FileOutcome {
    FileError error = FileError::none;
    int sys_errno = 0; // the system's error number, when it gave one
    int64_t size = 0;  // too_large, wrong_size: the file's size; bad_content: offset
    int64_t limit = 0; // too_large: the cap; wrong_size: the size needed

    bool ok() const { return error == FileError::none; }
    explicit operator bool() const { return ok(); }
    bool operator==(const FileOutcome&) const = default;
};

// The result for a system error number.
FileOutcome file_outcome_from_errno(int error_number);
inline FileOutcome file_outcome(FileError error, int64_t size = 0, int64_t limit = 0) {
    return FileOutcome{error, 0, size, limit};
}

} // namespace quibel
