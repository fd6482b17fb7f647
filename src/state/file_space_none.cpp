/*
 * Refuses each reservation with ENOSYS, whatever the arguments, touching no file.
 */
#include "state/file_space.h"

#include <cerrno>

namespace quibel {

int file_space_reserve(int, int64_t) {
    errno = ENOSYS;
    return -1;
}

} // namespace quibel
