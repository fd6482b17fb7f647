// The file calls that only Linux has, behind one seam: Linux builds use
// them (os_file_linux.cpp); the web build's in-memory file system has none
// (os_file_none.cpp), and the callers take their portable way instead.
#pragma once

#include "frontend/library.h"

#include <cstdint>

namespace quibel {

// Space for `size` bytes of the file open as `fd`, its size unchanged, so
// that a full disk shows before any byte of the old content is touched. 0
// on success; -1 with errno set (EOPNOTSUPP or ENOSYS where the system
// cannot).
int os_space_reserve(int fd, int64_t size);

// Renames `from` to `to` unless a file has that name (-1, EEXIST). -1 with
// EINVAL or ENOSYS where the system has no such rename.
int os_rename_noreplace(const char* from, const char* to);

} // namespace quibel
