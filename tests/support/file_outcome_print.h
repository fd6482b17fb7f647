// FileOutcome in test failure messages: "too_large (errno 0, size 310, limit 300)".
#pragma once

#include <ostream>

#include "frontend/user_file.h"

namespace quibel {

inline const char* file_error_name(FileError e) {
    // Indexed by the enum's numeric value, so the order here must follow FileError: value 8 prints
    // "too_large".
    constexpr const char* names[] = {
        "none",        "missing",       "not_a_folder", "permission_denied", "read_only_fs",
        "no_space",    "is_folder",     "not_regular",  "too_large",         "wrong_size",
        "link_loop",   "name_too_long", "io_error",     "no_memory",         "verify_failed",
        "bad_content", "recording",     "other"};
    const auto i = size_t(e);
    // A value of 18 or more, past the last name, prints "?" instead of reading beyond the array.
    return i < std::size(names) ? names[i] : "?";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in FileOutcome's namespace.
inline void PrintTo(const FileOutcome& r, std::ostream* os) {
    *os << file_error_name(r.error) << " (errno " << r.sys_errno << ", size " << r.size
        << ", limit " << r.limit << ")";
}

} // namespace quibel
