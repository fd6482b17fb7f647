/*
 * Passes both calls straight to Linux, whose -1 and errno reach the caller unchanged.
 */
#include "frontend/os_file.h"

#include <cstdio>
#include <fcntl.h>

namespace quibel {

int os_space_reserve(int fd, int64_t size) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
}

int os_rename_noreplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

} // namespace quibel
