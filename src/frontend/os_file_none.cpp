/*
 * Both calls fail at once with ENOSYS and touch no file, for builds where neither operation is
 * provided.
 */
#include "frontend/os_file.h"

#include <cerrno>

namespace quibel {

int os_space_reserve(int, int64_t) {
    errno = ENOSYS;
    return -1;
}

int os_rename_noreplace(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

} // namespace quibel
