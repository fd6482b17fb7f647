/*
 * Hands the request to fallocate, whose result and errno reach the caller unchanged.
 */
#include "state/file_space.h"

#include <fcntl.h>

namespace quibel {

int file_space_reserve(int fd, int64_t size) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
}

} // namespace quibel
