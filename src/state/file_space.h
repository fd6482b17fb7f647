// Reserving disk space for a file about to grow, so that a full disk shows
// before any byte of the old content is touched. Linux does it with
// fallocate (file_space_linux.cpp); the web build's in-memory file system
// cannot (file_space_none.cpp).
#pragma once

#include "core/internal.h"

#include <cstdint>

namespace quibel {

// Space for `size` bytes of the file open as `fd`, its size unchanged. 0 on
// success; -1 with errno set (EOPNOTSUPP or ENOSYS where the system cannot).
int file_space_reserve(int fd, int64_t size);

} // namespace quibel
